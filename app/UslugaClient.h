#pragma once
// The other side of the text service: what spinacz-usluga does with a text.
#include <QString>

#include <optional>

namespace usluga {

// Sends the text through ConvertText on the bus at address (the session bus
// when empty) and answers the converted text, or nothing when the program
// could not be reached or refused (the reason in error). Starts the program
// through the bus when it is not running. The event loop runs meanwhile.
std::optional<QString> convert(const QString &address, const QString &text, QString *error = nullptr,
                               int timeoutMs = 120000);

} // namespace usluga

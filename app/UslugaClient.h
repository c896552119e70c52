#pragma once
// The other side of the text service: what spinacz-usluga does with a text.
#include <QDBusConnection>
#include <QString>

#include <optional>

namespace usluga {

// Sends the text through ConvertText and answers the converted text, or
// nothing when the program could not be reached (the reason in error).
// Starts the program through the bus when it is not running.
std::optional<QString> convert(const QDBusConnection &bus, const QString &text, QString *error = nullptr,
                               int timeoutMs = 120000);

} // namespace usluga

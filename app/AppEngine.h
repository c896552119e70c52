#pragma once
// The text engine as the shell uses it: texts between the toolkit's strings
// and the engine's UTF-8, the engine's options from the settings, and a
// conversion that tells the user of runaway replacement pairs. Callable from
// any thread; the alert is shown in the event loop.
#include "engine/Engine.h"
#include "settings/prefs.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace appengine {

// The text as the engine takes it: UTF-8, with every character kept, a
// leading U+FEFF included. A UTF-16 unit that is half of no pair is written
// in the three-byte pattern of its value, which the engine keeps as it is and
// qtText() reads back, so the text comes back whole.
std::string engineText(QStringView text);
// Reads what engineText() writes, the engine's results included. A byte that
// begins no UTF-8 sequence becomes U+FFFD.
QString qtText(std::string_view text);

// The engine's options from these settings.
engine::Options optionsOf(const prefs::Model &settings);

// The engine's result, or nothing when the replacement pairs would make the
// text grow without end: the user is then told which pair did it, from the
// event loop, so a caller's answer goes out first. A result longer than
// mostBytes raises engine::ResultTooLarge.
std::optional<std::string> converted(std::string_view text, const engine::Options &options, engine::State &state,
                                     std::size_t mostBytes = std::size_t(-1));

} // namespace appengine

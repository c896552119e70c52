#pragma once
// The client reads both selections with the program's own reader
// (platform/X11SelectionReader.h), within the deadline it tells its users
// and the size the program takes over the bus.
#include "platform/X11SelectionReader.h"
#include "service/BusNames.h"

namespace x11 {

std::optional<Selections> readSelections(int timeoutMs = 5000, long long maxBytes = busnames::kMaxStringBytes);

} // namespace x11

#pragma once
#include <QString>
#include <cstdint>

namespace platform {

// n letters a..z, each drawn uniformly from one process-wide generator seeded
// by the system, so calls in quick succession never repeat each other.
// n <= 0 gives the empty string.
QString randomLetters(std::int64_t n);

} // namespace platform

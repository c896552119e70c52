#pragma once
// For the engine's tests only.
#include "engine/ListJoin.h"

namespace engine::detail {

// joinListEntries, with the hits settled in stretches of at least minStretch
// bytes of text (64 KiB in the program).
void joinListEntries(std::string &text, const std::vector<std::string> &list, bool takeListCase, ListKind kind,
                     bool entitiesAreHardSpaces, std::size_t minStretch);

} // namespace engine::detail

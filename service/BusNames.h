#pragma once
// The names under which the program offers itself on the session bus. Other
// programs and the installed activation file rely on them: never change them.
// Plain constants, so the program and the command-line client share them
// without linking each other.
namespace busnames {
inline constexpr char kBusName[] = "pl.riraza.Spinacz";
inline constexpr char kObjectPath[] = "/pl/riraza/Spinacz";
inline constexpr char kServicesInterface[] = "pl.riraza.Spinacz.Services";
} // namespace busnames

// What one bus message carries: the largest message, its header included,
// and the longest string (in UTF-8 bytes) of a message of one string, which
// is the largest text ConvertText takes or answers.
namespace busnames {
inline constexpr long long kMaxMessageBytes = 1LL << 27;
inline constexpr long long kMaxStringBytes = kMaxMessageBytes - 4096;
} // namespace busnames

#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace engine {

// A source of n letters a..z (the empty string for n <= 0).
using RandomLetters = std::function<std::string(std::int64_t n)>;

// The default source: one process-wide generator, seeded once from
// std::random_device; every letter is drawn uniformly. Safe to call from
// several threads.
std::string randomLetters(std::int64_t n);

// Writes n letters of the default source to out, all under one lock.
void fillRandomLetters(char *out, std::size_t n);

// Writes n letters that depend on key alone to out: the same key gives the
// same letters, and letters of different keys look unrelated. Every letter is
// as likely as any other.
void fillKeyedLetters(std::uint64_t key, char *out, std::size_t n);

} // namespace engine

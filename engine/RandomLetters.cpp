#include "engine/RandomLetters.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <random>

namespace engine {

namespace {

constexpr std::uint64_t power26(std::size_t k)
{
    std::uint64_t p = 1;
    while (k--)
        p *= 26;
    return p;
}

// The base-26 digits of value as letters; each digit on its own, so the
// divisions by constants run side by side.
template <std::size_t... K>
void spell(std::uint64_t value, char *out, std::index_sequence<K...>)
{
    ((out[K] = static_cast<char>('a' + value / power26(K) % 26)), ...);
}

} // namespace

std::string randomLetters(std::int64_t n)
{
    if (n <= 0)
        return {};
    // 26^13 < 2^64: a draw below 26^13 gives 13 independent, uniform letters.
    // Draws are taken below the largest multiple of 26^13 that fits, so that
    // the remainder is uniform.
    constexpr std::size_t kLettersPerDraw = 13;
    constexpr std::uint64_t kRange = 2481152873203736576ULL; // 26^13
    constexpr std::uint64_t kLimit = kRange * 7;             // floor(2^64 / 26^13) = 7
    static std::mutex mutex;
    static std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};

    std::string letters(static_cast<std::size_t>(n), 'a');
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < letters.size(); i += kLettersPerDraw) {
        std::uint64_t value;
        do
            value = generator();
        while (value >= kLimit);
        char drawn[kLettersPerDraw];
        spell(value % kRange, drawn, std::make_index_sequence<kLettersPerDraw>{});
        std::memcpy(letters.data() + i, drawn, std::min(kLettersPerDraw, letters.size() - i));
    }
    return letters;
}

} // namespace engine

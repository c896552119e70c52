#include "engine/RandomLetters.h"

#include <array>
#include <cstring>
#include <mutex>
#include <random>

namespace engine {

namespace {

// The 676 two-letter strings, by their value in base 26.
constexpr auto kPairs = [] {
    std::array<std::array<char, 2>, 26 * 26> pairs{};
    for (int v = 0; v < 26 * 26; ++v)
        pairs[v] = {static_cast<char>('a' + v % 26), static_cast<char>('a' + v / 26)};
    return pairs;
}();

constexpr std::uint32_t k26To6 = 308915776; // 26^6 = 676^3

// The six base-26 digits of value (below 26^6) as letters.
void spell6(std::uint32_t value, char *out)
{
    const std::uint32_t high = value / 676;
    std::memcpy(out, kPairs[value % 676].data(), 2);
    std::memcpy(out + 2, kPairs[high % 676].data(), 2);
    std::memcpy(out + 4, kPairs[high / 676].data(), 2);
}

// The 13 base-26 digits of value (below 26^13) as letters.
void spell13(std::uint64_t value, char *out)
{
    constexpr std::uint64_t k26To12 = std::uint64_t{k26To6} * k26To6;
    const std::uint64_t low = value % k26To12;
    spell6(static_cast<std::uint32_t>(low % k26To6), out);
    spell6(static_cast<std::uint32_t>(low / k26To6), out + 6);
    out[12] = static_cast<char>('a' + value / k26To12);
}

// 26^13 < 2^64: a draw below 26^13 gives 13 independent, uniform letters.
// Draws are taken below the largest multiple of 26^13 that fits, so that the
// remainder is uniform.
constexpr std::size_t kLettersPerDraw = 13;
constexpr std::uint64_t kRange = 2481152873203736576ULL; // 26^13
constexpr std::uint64_t kLimit = kRange * 7;             // floor(2^64 / 26^13) = 7

// Spells the letters of uniform 64-bit draws, n of them in all.
template <class Draw>
void spellDraws(Draw &&draw, char *out, std::size_t n)
{
    for (std::size_t i = 0; i < n; i += kLettersPerDraw) {
        std::uint64_t value;
        do
            value = draw();
        while (value >= kLimit);
        if (n - i >= kLettersPerDraw) {
            spell13(value % kRange, out + i);
        } else {
            char drawn[kLettersPerDraw];
            spell13(value % kRange, drawn);
            std::memcpy(out + i, drawn, n - i);
        }
    }
}

// The finaliser of the SplitMix64 generator: a bijection of 64-bit values
// whose every output bit hangs on every input bit.
std::uint64_t mix(std::uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

void fillRandomLetters(char *out, std::size_t n)
{
    static std::mutex mutex;
    static std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};

    std::lock_guard lock(mutex);
    spellDraws(generator, out, n);
}

void fillKeyedLetters(std::uint64_t key, char *out, std::size_t n)
{
    // A SplitMix64 stream that starts from the mixed key.
    std::uint64_t state = mix(key);
    spellDraws([&] { return mix(state += 0x9E3779B97F4A7C15ULL); }, out, n);
}

std::string randomLetters(std::int64_t n)
{
    if (n <= 0)
        return {};
    std::string letters(static_cast<std::size_t>(n), 'a');
    fillRandomLetters(letters.data(), letters.size());
    return letters;
}

} // namespace engine

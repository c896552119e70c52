#include "engine/RandomLetters.h"

#include <mutex>
#include <random>

namespace engine {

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
        value %= kRange;
        for (std::size_t k = i; k < letters.size() && k < i + kLettersPerDraw; ++k) {
            letters[k] = static_cast<char>('a' + value % 26);
            value /= 26;
        }
    }
    return letters;
}

} // namespace engine

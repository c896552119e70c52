#include "engine/RandomLetters.h"

#include <mutex>
#include <random>

namespace engine {

std::string randomLetters(std::int64_t n)
{
    if (n <= 0)
        return {};
    // 26^13 < 2^64: one uniform draw below 26^13 gives 13 independent,
    // uniform letters.
    constexpr std::uint64_t kLettersPerDraw = 13;
    constexpr std::uint64_t kRange = 2481152873203736576ULL; // 26^13
    static std::mutex mutex;
    static std::mt19937_64 generator{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    std::uniform_int_distribution<std::uint64_t> draw(0, kRange - 1);

    std::string letters(static_cast<std::size_t>(n), 'a');
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < letters.size(); i += kLettersPerDraw) {
        std::uint64_t value = draw(generator);
        for (std::size_t k = i; k < letters.size() && k < i + kLettersPerDraw; ++k) {
            letters[k] = static_cast<char>('a' + value % 26);
            value /= 26;
        }
    }
    return letters;
}

} // namespace engine

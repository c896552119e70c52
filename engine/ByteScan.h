#pragma once
// Tests on 64 bytes at a time. A test takes 16 bytes as a vector and answers,
// lane by lane, all ones where it holds; mask64 gathers its answers for the
// 64 bytes from p on into one word, bit k for byte p[k].
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::bytescan {

using Bytes = unsigned char __attribute__((vector_size(16)));

inline Bytes splat(unsigned char b)
{
    return Bytes{} + b;
}

// Bit k set when lane k of v has its top bit set.
template <class Vector>
std::uint32_t topBits(Vector v)
{
    static_assert(sizeof(Vector) == 16);
#if defined(__SSE2__)
    __m128i m;
    std::memcpy(&m, &v, 16);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(m));
#else
    Bytes b;
    std::memcpy(&b, &v, 16);
    std::uint32_t m = 0;
    for (int k = 0; k < 16; ++k)
        m |= static_cast<std::uint32_t>(b[k] >> 7) << k;
    return m;
#endif
}

template <class Test>
std::uint64_t mask64(const char *p, Test &&test)
{
    std::uint64_t m = 0;
#pragma GCC unroll 4
    for (int part = 0; part < 4; ++part) {
        Bytes v;
        std::memcpy(&v, p + 16 * part, 16);
        m |= std::uint64_t{topBits(test(v))} << (16 * part);
    }
    return m;
}

} // namespace engine::bytescan

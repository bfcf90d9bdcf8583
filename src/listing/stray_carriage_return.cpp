#include "stray_carriage_return.h"

#include <cstdint>

#include "speed_tricks.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RELABEL_HAS_AVX2_PATH 1
#endif

namespace {

constexpr unsigned char kCarriageReturn = '\r';
constexpr unsigned char kLineFeed = '\n';

#if defined(__SSE2__)
// 16 pairs of bytes at a time: the CRs of [i, i + 16) whose next byte is no LF.
bool has_stray_in_sse2(const char* from, std::size_t pairs, std::size_t& done) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i stray = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= pairs; i += 16) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 1));
        stray = _mm_or_si128(stray,
                             _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr)));
    }
    done = i;
    return _mm_movemask_epi8(stray) != 0;
}
#endif

#if defined(RELABEL_HAS_AVX2_PATH)
// The same, 32 pairs at a time, for processors that have AVX2.
[[gnu::target("avx2")]] bool has_stray_in_avx2(const char* from, std::size_t pairs,
                                               std::size_t& done) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    __m256i stray = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= pairs; i += 32) {
        __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i + 1));
        stray = _mm256_or_si256(
            stray, _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(here, cr)));
    }
    done = i;
    return _mm256_movemask_epi8(stray) != 0;
}

// Asked once: whether this processor runs AVX2 code.
bool processor_has_avx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The pairs [from, pairs) byte by byte.
bool has_stray_in_pairs(const unsigned char* bytes, std::size_t from, std::size_t pairs) {
    unsigned char stray = 0;
    for (std::size_t i = from; i < pairs; ++i)
        stray |= (bytes[i] == kCarriageReturn) & (bytes[i + 1] != kLineFeed);
    return stray != 0;
}

}  // namespace

bool has_stray_carriage_return_in_bytes(const char* from, const char* to) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(from);
    auto size = static_cast<std::size_t>(to - from);
    if (size == 0) return false;
    return bytes[size - 1] == kCarriageReturn || has_stray_in_pairs(bytes, 0, size - 1);
}

bool has_stray_carriage_return(const char* from, const char* to) {
    auto size = static_cast<std::size_t>(to - from);
    if (size == 0) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(from);
    if (bytes[size - 1] == kCarriageReturn) return true;
    // Each byte but the last with the byte after it; the vectors read no byte past the last.
    const std::size_t pairs = size - 1;
    std::size_t done = 0;
#if defined(RELABEL_HAS_AVX2_PATH)
    if (kWideVectors && processor_has_avx2()) {
        if (has_stray_in_avx2(from, pairs, done)) return true;
    }
#endif
#if defined(__SSE2__)
    std::size_t more = 0;
    if (has_stray_in_sse2(from + done, pairs - done, more)) return true;
    done += more;
#endif
    return has_stray_in_pairs(bytes, done, pairs);
}

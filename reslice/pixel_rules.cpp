#include "reslice/pixel_rules.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

#if defined(__SSE2__)
static_assert(sizeof(depth_pair) == 2 * sizeof(float), "depth pairs are loaded as packed floats");

// Four bytes widened to four floats, and the integers they hold.
__m128i widened(const std::uint8_t* bytes)
{
    std::int32_t four;
    std::memcpy(&four, bytes, sizeof four);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
}

// blended_grey_pixel of four neighbouring pixels: the same float operations, four at a time
// (the division dominates a pixel's blend).
void blend_four_grey(std::uint8_t* image, const std::uint8_t* behind, const depth_pair* depths)
{
    const __m128 low = _mm_loadu_ps(&depths[0].front);
    const __m128 high = _mm_loadu_ps(&depths[2].front);
    const __m128 a = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i front = widened(image);
    const __m128i back = widened(behind);
    const __m128 numerator = _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(back), a), _mm_mul_ps(_mm_cvtepi32_ps(front), b));
    // Lanes that keep a sample rather than blend may divide by zero; their quotient is dropped.
    const __m128i blend = _mm_cvttps_epi32(_mm_div_ps(numerator, _mm_sub_ps(a, b)));
    const __m128 none_in_front = _mm_cmpeq_ps(a, _mm_set1_ps(no_sample_in_front));
    const __m128 keep_front = _mm_or_ps(_mm_cmpeq_ps(a, b),
                                        _mm_andnot_ps(none_in_front, _mm_cmpeq_ps(b, _mm_set1_ps(no_sample_behind))));
    const __m128i take_behind = _mm_castps_si128(none_in_front);
    const __m128i keep = _mm_castps_si128(keep_front);
    __m128i v = _mm_or_si128(_mm_andnot_si128(take_behind, blend), _mm_and_si128(take_behind, back));
    v = _mm_or_si128(_mm_andnot_si128(keep, v), _mm_and_si128(keep, front));
    // The low byte of each, as the scalar rule's conversion keeps it.
    v = _mm_and_si128(v, _mm_set1_epi32(0xff));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
    const std::int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(image, &four, sizeof four);
}
#endif

} // namespace

void blend_grey_row(std::uint8_t* image, const std::uint8_t* behind, const depth_pair* depths, int count, int step)
{
    int c = 0;
#if defined(__SSE2__)
    if (step == 1)
        for (; c + 4 <= count; c += 4)
            blend_four_grey(image + c, behind + c, depths + c);
#endif
    for (; c < count; c += step)
        image[c] = blended_grey_pixel(image[c], behind[c], depths[c]);
}

void fill_subsampled(std::uint8_t* image, int width, int height, int sub)
{
    if (sub <= 1)
        return;
    const int half = sub / 2;
    for (int r = 0; r < height; r += sub) {
        std::uint8_t* row = image + std::size_t(r) * width;
        for (int left = 0; left < width; left += sub) {
            // Columns left + 1 .. left + half copy the left computed pixel, the rest of the
            // block the right one (or the left one where the right lies beyond the width).
            const int right = left + sub;
            const int block_end = std::min(right, width);
            const int near_left_end = right < width ? std::min(left + half + 1, block_end) : block_end;
            std::memset(row + left + 1, row[left], std::max(0, near_left_end - left - 1));
            if (near_left_end < block_end)
                std::memset(row + near_left_end, row[right], block_end - near_left_end);
        }
    }
    for (int r = 0; r < height; ++r) {
        const int m = r % sub;
        if (m == 0)
            continue;
        const int previous = r - m;
        const int next = previous + sub;
        const int source = (m <= half || next >= height) ? previous : next;
        std::memcpy(image + std::size_t(r) * width, image + std::size_t(source) * width, width);
    }
}

// The emulation's own additions and corrections, against their documented
// definitions on random and chosen inputs, and against the instructions
// themselves where this processor has them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "tests/emulation/intrinsics.h"
#include "tests/emulation/native_testz.h"

namespace {

// Reads sizeof(Vector) bytes, so words must hold at least two entries for a 128-bit vector and
// four for a 256-bit one. The memcpy lets the array have any alignment.
template <typename Vector>
Vector vectorOf(const uint64_t* words) {
    Vector v;
    std::memcpy(&v, words, sizeof v);
    return v;
}

// ZF of ptest and vptest, as documented: set when a & b is all zero.
int testzDefinition(const uint64_t* a, const uint64_t* b, int words) {
    // Gathers the common bits of every word before the one comparison, so a bit in any word makes
    // the answer 0. With words = 2 only the low half of a four-word array counts.
    uint64_t any = 0;
    for (int i = 0; i < words; ++i) any |= a[i] & b[i];
    return any == 0;
}

// Words with few bits, so that a & b is often zero in one half and not the other.
uint64_t sparseWord(std::mt19937_64& random) {
    // Case 1 leaves a single bit at position w % 64. Case 2 ANDs three random words, so each bit
    // survives about one time in eight.
    const uint64_t w = random();
    switch (random() % 4) {
        case 0: return 0;
        case 1: return uint64_t{1} << (w % 64);
        case 2: return w & random() & random();
        default: return w;
    }
}

TEST(EmulatedIntrinsics, TestzIsSetOnlyWhenEveryBitOfTheAndIsClear) {
    // The fixed seed gives the same inputs on each run, so the trial number in a failure message
    // is enough to find the case again.
    std::mt19937_64 random(0x7E572);
    __builtin_cpu_init();
    // A processor without these instructions skips only the native comparison; the check against
    // the definition runs regardless.
    const bool nativeSse41 = __builtin_cpu_supports("sse4.1");
    const bool nativeAvx = __builtin_cpu_supports("avx");
    int setSeen = 0, clearSeen = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        uint64_t a[4], b[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = sparseWord(random);
            b[i] = sparseWord(random);
        }
        // The 128-bit call sees a[0], a[1], b[0] and b[1] only, which is why its expected value
        // below is computed over two words and the 256-bit one over four.
        const int z128 = _mm_testz_si128(vectorOf<simde__m128i>(a), vectorOf<simde__m128i>(b));
        const int z256 = _mm256_testz_si256(vectorOf<simde__m256i>(a), vectorOf<simde__m256i>(b));
        ASSERT_EQ(z128, testzDefinition(a, b, 2)) << "trial " << trial;
        ASSERT_EQ(z256, testzDefinition(a, b, 4)) << "trial " << trial;
        if (nativeSse41) {
            ASSERT_EQ(z128, emulation::nativeTestz128(a, b)) << "trial " << trial;
        }
        if (nativeAvx) {
            ASSERT_EQ(z256, emulation::nativeTestz256(a, b)) << "trial " << trial;
        }
        (z256 ? setSeen : clearSeen) += 1;
    }
    // Guards the loop itself: if the random words nearly always gave the same answer, the
    // comparisons above would prove little.
    EXPECT_GT(setSeen, 1000);
    EXPECT_GT(clearSeen, 1000);
    // One half clear, the other not: the case a per-half test gets wrong.
    const uint64_t half[4] = {0, 1, 0, 0};
    // The AND here is {0, 1}: the low word is clear but bit 64 is set, so the answer must be 0.
    EXPECT_EQ(_mm_testz_si128(vectorOf<simde__m128i>(half), vectorOf<simde__m128i>(half)), 0);
    EXPECT_EQ(_mm256_testz_si256(vectorOf<simde__m256i>(half), vectorOf<simde__m256i>(half)), 0);
}

TEST(EmulatedIntrinsics, MaskedComparisonClearsTheLanesOutsideItsMask) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double a[8] = {1.0, 2.0, nan, -0.0, 5.0, 6.0, 7.0, 8.0};
    const double b[8] = {1.0, 3.0, nan, 0.0, 5.0, 6.0, 7.0, 8.0};
    const simde__m512d va = simde_mm512_loadu_pd(a), vb = simde_mm512_loadu_pd(b);
    // Equal in lanes 0, 3 (-0.0 == 0.0) and 4-7; NaN is unordered.
    EXPECT_EQ(_mm512_mask_cmp_pd_mask(static_cast<simde__mmask8>(0xFF), va, vb, _CMP_EQ_OQ), 0xF9);
    EXPECT_EQ(_mm512_mask_cmp_pd_mask(static_cast<simde__mmask8>(0x3C), va, vb, _CMP_EQ_OQ), 0x38);
    EXPECT_EQ(_mm512_mask_cmp_pd_mask(static_cast<simde__mmask8>(0), va, vb, _CMP_EQ_OQ), 0);
}

TEST(EmulatedIntrinsics, ConversionsAndMaskJoinsKeepTheirLanes) {
    const int64_t ints[8] = {0, -1, 7, INT64_MIN, INT64_MAX, 0x1234, -3, 255};
    uint8_t bytes[16];
    simde_mm_storeu_si128(bytes, _mm512_cvtepi64_epi8(simde_mm512_loadu_si512(ints)));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(bytes[i], static_cast<uint8_t>(ints[i])) << "lane " << i;
        EXPECT_EQ(bytes[8 + i], 0) << "upper byte " << i;
    }
    const uint64_t big[8] = {0, 1, (uint64_t{1} << 53) + 1, ~uint64_t{0}, 12345, uint64_t{1} << 63, 3, 4};
    double fromBig[8];
    simde_mm512_storeu_pd(fromBig, _mm512_cvtepu64_pd(simde_mm512_loadu_si512(big)));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fromBig[i], static_cast<double>(big[i])) << "lane " << i;
    EXPECT_EQ(_mm512_kunpackb(0x12AB, 0x34CD), 0xABCD);
    EXPECT_EQ(_mm512_kunpackw(0x1234ABCDu, 0x5678EF01u), 0xABCDEF01u);
    EXPECT_EQ(_mm512_kunpackd(0x11111111AAAAAAAAull, 0x22222222BBBBBBBBull), 0xAAAAAAAABBBBBBBBull);
    EXPECT_EQ(_cvtmask8_u32(static_cast<simde__mmask8>(0xA5)), 0xA5u);
    EXPECT_EQ(_cvtmask64_u64(0x8000000000000001ull), 0x8000000000000001ull);
    // vptestmb on 256 bits: bit i for byte i of a & b, the top byte included.
    uint8_t byteA[32], byteB[32];
    uint32_t tested = 0;
    for (int i = 0; i < 32; ++i) {
        byteA[i] = static_cast<uint8_t>(37 * i + 1);
        byteB[i] = static_cast<uint8_t>(1u << (i % 8));
        if ((byteA[i] & byteB[i]) != 0) tested |= uint32_t{1} << i;
    }
    ASSERT_NE(tested, 0u);
    ASSERT_NE(tested, ~0u);
    EXPECT_EQ(_mm256_test_epi8_mask(simde_mm256_loadu_si256(byteA), simde_mm256_loadu_si256(byteB)), tested);
}

// vpermilpd with a vector control: bit 1 of each lane's control, and no
// other bit, picks the low or high double of that lane's own 128-bit pair.
TEST(EmulatedIntrinsics, VariablePermuteTakesBitOneWithinEachPair) {
    const double a[8] = {10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0};
    const uint64_t control[8] = {2, 1, ~uint64_t{2}, 2, 3, 0, (uint64_t{1} << 63) | 2, ~uint64_t{2}};
    const double expected[8] = {11.0, 10.0, 12.0, 13.0, 15.0, 14.0, 17.0, 16.0};
    double picked[8];
    simde_mm512_storeu_pd(picked, _mm512_permutevar_pd(simde_mm512_loadu_pd(a), vectorOf<simde__m512i>(control)));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(picked[i], expected[i]) << "lane " << i;
}

}  // namespace

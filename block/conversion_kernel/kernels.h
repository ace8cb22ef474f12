// Inside the conversion kernel: the shape every kernel has, and the families
// of kernels the instruction-set sources define (rows.h names them and says
// what each hands its leftovers to). selection.cpp chooses among them;
// nothing else does.
//
// A kernel is compiled for one number of bits N, so that its loops and shifts
// are resolved at compile time. A family holds one kernel per N it serves,
// from firstBits to lastBits. Every kernel keeps the contract of
// block/conversion_kernel.h.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_KERNELS_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_KERNELS_H

#include <array>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "block/conversion_kernel.h"
#include "block/conversion_kernel/rows.h"
#include "block/conversion_kernel/targets.h"

namespace conversion {

using Kernel = std::ptrdiff_t (*)(const double* in, std::ptrdiff_t count, double* out);

// What the vector kernels add to test integers without a conversion:
// y = x + 2^52 has 2^52's exponent and x in its low mantissa bits when x is
// a whole number from 0 to 2^52 - 1, so x is accepted when y's bits but
// 2^52's lie in the low N bits and y - 2^52, then exact, equals x (ordered,
// so NaN fails; -0.0 passes as 0).
inline constexpr double TWO_TO_THE_52 = 4503599627370496.0;

// From this many elements of input on (1 MiB, past the second-level cache
// of the processors measured), a kernel may prefetch the lines ahead of its
// loads.
inline constexpr std::ptrdiff_t FAR_INPUT_ELEMENTS = (std::ptrdiff_t{1} << 20) / sizeof(double);

// The kernels of one family, for N = FIRST to LAST.
template <int FIRST, int LAST>
struct Family {
    static_assert(1 <= FIRST && FIRST <= LAST && LAST <= MAX_NUM_BITS, "a family serves some of N = 1 to 31");
    static constexpr int firstBits = FIRST;
    static constexpr int lastBits = LAST;
    std::array<Kernel, LAST - FIRST + 1> kernels;
};

// The family of `kernelFor(std::integral_constant<int, N>)` for N = FIRST to LAST.
template <int FIRST, int LAST, class KernelFor, int... I>
constexpr Family<FIRST, LAST> familyOf(KernelFor kernelFor, std::integer_sequence<int, I...>) {
    return {{kernelFor(std::integral_constant<int, FIRST + I>{})...}};
}
template <int FIRST, int LAST, class KernelFor>
constexpr Family<FIRST, LAST> familyOf(KernelFor kernelFor) {
    return familyOf<FIRST, LAST>(kernelFor, std::make_integer_sequence<int, LAST - FIRST + 1>{});
}

// baseline.cpp: x86-64, and SSE2 on 32-bit Windows; portable C++ elsewhere.
extern const Family<1, 1> INTEGERS_IN_ONE_BIT_CHUNKS;            // N = 1: eight integers to a test (SSE2)
extern const Family<2, MAX_NUM_BITS> INTEGERS_IN_NIBBLE_BLOCKS;  // N = 2-31: four integers make N 32-byte pattern copies
#if defined(QUARVELMONDE_KERNELS_SSE2)
extern const Family<8, MAX_NUM_BITS> BITS_IN_SSE2_BY_BYTES;    // N = 8-31: a group at a time, eight elements per byte
extern const Family<1, 7> BITS_IN_SSE2_FOUR_GROUPS;  // N = 1-7: four groups to a block
#endif

// portable.cpp: bits in without SSE2, N = 1-31, a group at a time. In the
// module only where the target has no SSE2; the tests always link it.
extern const Family<1, MAX_NUM_BITS> BITS_IN_ONE_AT_A_TIME;

#if defined(QUARVELMONDE_KERNELS_AVX)
// avx.cpp: 256-bit floating-point operations (AVX), chosen at run time.
extern const Family<2, MAX_NUM_BITS> INTEGERS_IN_AVX_NIBBLE_BLOCKS;  // N = 2-31: as the baseline's, one comparison a block
extern const Family<8, MAX_NUM_BITS> BITS_IN_AVX_BY_BYTES;             // N = 8-31: a group at a time, eight elements per byte
extern const Family<1, 7> BITS_IN_AVX_FOUR_GROUPS;  // N = 1-7: four groups to a block, two blocks a test

// avx2.cpp: 256-bit integer operations (AVX2), chosen at run time.
extern const Family<1, 10> INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK;         // N = 1-10: four integers make N stores
extern const Family<11, MAX_NUM_BITS> INTEGERS_IN_AVX2_SHIFT_BLEND;  // N = 11-31: bits made in registers, a group at a time
extern const Family<8, MAX_NUM_BITS> BITS_IN_AVX2_EIGHT_GROUPS;     // N = 8-31: eight groups to a block, one test
#endif

#if defined(QUARVELMONDE_KERNELS_AVX512)
// avx512.cpp: 512-bit operations (AVX-512 F, BW, DQ and VL), chosen at run time.
extern const Family<1, 1> BOTH_WAYS_AVX512_ONE_BIT;            // N = 1, either direction: the input, sign cleared
extern const Family<2, MAX_NUM_BITS>
    INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS;                        // N = 2-31: a turned word a store, or byte tests
extern const Family<2, 2> BITS_IN_AVX512_TWO_BITS;                     // N = 2: the integers by arithmetic, no comparison
extern const Family<3, MAX_NUM_BITS> BITS_IN_AVX512_EIGHT_GROUPS;        // N = 3-31: eight groups to a block, one test
#endif

// A family's kernels as the table takes them: the first for firstBits; null
// for a family this build does not compile.
struct FamilyKernels {
    const Kernel* kernels;
    int firstBits;
    bool built;  // false, with no kernels, for a family this build leaves out
};

template <int F, int L>
constexpr FamilyKernels kernelsOfFamily(const Family<F, L>& family) {
    return {family.kernels.data(), F, true};
}

constexpr FamilyKernels kernelsOf(FamilyId id) {
    switch (id) {
        case FamilyId::INTEGERS_IN_ONE_BIT_CHUNKS: return kernelsOfFamily(INTEGERS_IN_ONE_BIT_CHUNKS);
        case FamilyId::INTEGERS_IN_NIBBLE_BLOCKS: return kernelsOfFamily(INTEGERS_IN_NIBBLE_BLOCKS);
        case FamilyId::BITS_IN_ONE_AT_A_TIME: return kernelsOfFamily(BITS_IN_ONE_AT_A_TIME);
#if defined(QUARVELMONDE_KERNELS_SSE2)
        case FamilyId::BITS_IN_SSE2_FOUR_GROUPS: return kernelsOfFamily(BITS_IN_SSE2_FOUR_GROUPS);
        case FamilyId::BITS_IN_SSE2_BY_BYTES: return kernelsOfFamily(BITS_IN_SSE2_BY_BYTES);
#endif
#if defined(QUARVELMONDE_KERNELS_AVX)
        case FamilyId::INTEGERS_IN_AVX_NIBBLE_BLOCKS: return kernelsOfFamily(INTEGERS_IN_AVX_NIBBLE_BLOCKS);
        case FamilyId::BITS_IN_AVX_FOUR_GROUPS: return kernelsOfFamily(BITS_IN_AVX_FOUR_GROUPS);
        case FamilyId::BITS_IN_AVX_BY_BYTES: return kernelsOfFamily(BITS_IN_AVX_BY_BYTES);
        case FamilyId::INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK: return kernelsOfFamily(INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK);
        case FamilyId::INTEGERS_IN_AVX2_SHIFT_BLEND: return kernelsOfFamily(INTEGERS_IN_AVX2_SHIFT_BLEND);
        case FamilyId::BITS_IN_AVX2_EIGHT_GROUPS: return kernelsOfFamily(BITS_IN_AVX2_EIGHT_GROUPS);
#endif
#if defined(QUARVELMONDE_KERNELS_AVX512)
        case FamilyId::BOTH_WAYS_AVX512_ONE_BIT: return kernelsOfFamily(BOTH_WAYS_AVX512_ONE_BIT);
        case FamilyId::INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS:
            return kernelsOfFamily(INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS);
        case FamilyId::BITS_IN_AVX512_TWO_BITS: return kernelsOfFamily(BITS_IN_AVX512_TWO_BITS);
        case FamilyId::BITS_IN_AVX512_EIGHT_GROUPS: return kernelsOfFamily(BITS_IN_AVX512_EIGHT_GROUPS);
#endif
        default: return {nullptr, 0, false};
    }
}

// The kernel for N that family ID's kernel hands what its blocks leave to,
// as rows.h names it: through that family's table, not inlined, for the
// tail runs once a call and a copy in every kernel would cost the module
// its size.
template <FamilyId ID, int N>
inline Kernel tailKernel() {
    constexpr FamilyId tail = tailFamily(ID, N);
    static_assert(tail != FamilyId::NONE, "rows.h names a tail for this family and N");
    constexpr FamilyKernels family = kernelsOf(tail);
    static_assert(family.built, "the tail's family is built here");
    return family.kernels[N - family.firstBits];
}

}  // namespace conversion

#endif

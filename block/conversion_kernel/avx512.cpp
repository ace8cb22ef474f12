// The kernels with 512-bit operations (AVX-512 F, BW, DQ and VL), for both
// directions. Every function keeps its own target attribute, so this source
// builds for the baseline and selection.cpp decides at run time whether any
// of it runs. What a block leaves over, and a block that holds a bad element,
// go to the AVX2 and AVX kernels, which stop exactly where the reference
// does.
#include "block/conversion_kernel.h"
#include "block/conversion_kernel/kernels.h"

#if defined(QUARVELMONDE_KERNELS_AVX512)

#include "block/conversion_kernel/vector_intrinsics.h"

#include <cstdint>
#include <utility>

#define AVX512_TARGET KERNEL_TARGET(AVX512_FEATURES)
#define AVX512_INLINE KERNEL_INLINE(AVX512_FEATURES)

namespace conversion {

namespace {

constexpr int LANES = 8;  // doubles to a 512-bit register

// The build's target: x86-64, with sixteen vector registers and 64-bit
// general ones, or 32-bit x86, with eight of each.
#if defined(QUARVELMONDE_TARGET_X86_64)
constexpr bool TARGET_X86_64 = true;
#else
constexpr bool TARGET_X86_64 = false;
#endif

// Eight integers tested by TWO_TO_THE_52 (kernels.h), in one test:
// *integers, the eight integers, one to a qword. No conversion either way:
// on an EPYC Zen 5, where the stores wait on the vector units, a clamp and
// two conversions took 1.08-1.16 x the time at W = 4096, N = 2-22.
template <int N>
AVX512_INLINE bool isAcceptedBlock(const double* in, __m512i* integers) {
    const __m512d magic = _mm512_set1_pd(TWO_TO_THE_52);
    const __m512d x = _mm512_loadu_pd(in);
    const __m512d y = _mm512_add_pd(x, magic);
    *integers = _mm512_xor_si512(_mm512_castpd_si512(y), _mm512_castpd_si512(magic));
    const __mmask8 inRange = _mm512_testn_epi64_mask(*integers, _mm512_set1_epi64(~((int64_t{1} << N) - 1)));
    return _mm512_mask_cmp_pd_mask(inRange, _mm512_sub_pd(y, magic), x, _CMP_EQ_OQ) == 0xFF;
}

// ---- N = 1, both directions: each element is its own value ----
//
// A block is valid when no element other than 1.0 has a bit besides the
// sign; the output is then the input, stored as it is when no sign is set
// either, else with the signs cleared (-0.0 becomes +0.0). Four registers to
// a block, tested once. Returns how many elements were converted; a block
// holding a bad element is left to the caller.
AVX512_INLINE std::ptrdiff_t convertOneBitBlocks(const double* in, std::ptrdiff_t count, double* out) {
    constexpr int BLOCK = 4 * LANES;
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i magnitude = _mm512_set1_epi64(INT64_MAX);
    std::ptrdiff_t i = 0;
    for (; i + BLOCK <= count; i += BLOCK) {
        __m512i x[4];
        __m512i stray = _mm512_setzero_si512();
        for (int k = 0; k < 4; ++k) {
            x[k] = _mm512_loadu_si512(in + i + LANES * k);
            const __mmask8 notOne = _mm512_cmp_pd_mask(_mm512_castsi512_pd(x[k]), one, _CMP_NEQ_UQ);
            stray = _mm512_mask_or_epi64(stray, notOne, stray, x[k]);
        }
        if (_mm512_test_epi64_mask(stray, magnitude) != 0) break;
        if (_mm512_test_epi64_mask(stray, stray) == 0) {
            for (int k = 0; k < 4; ++k) _mm512_storeu_si512(out + i + LANES * k, x[k]);
        } else {
            for (int k = 0; k < 4; ++k) _mm512_storeu_si512(out + i + LANES * k, _mm512_and_si512(x[k], magnitude));
        }
    }
    return i;
}

// ---- Integers in, N = 2 to 31: two operations a store, or masks for eight ----
//
// A block of eight integers makes N stores of eight elements. Where
// ROTATES_INTEGERS<N>, the block's integers are packed into slots of a word
// (eight bits each up to N = 8; sixteen, four to a word, up to N = 16), and
// each word broadcast to every lane: a source. Each lane of a store turns its
// source right so that its element's bit lands in bit 1, and vpermilpd picks
// 1.0 or 0.0 of the pair (0.0, 1.0) by that bit: a rotation and an in-lane
// permute a store, no mask register. Each store's lanes take one source (so
// from N = 9 only even N can rotate: at odd N one store would take the end
// of integer 3 and the start of 4). With N = 3 and the block's integers a =
// 5, b = 2, c, ..., one source, its bytes a b c ...:
//
//     store 0   elements 0..7   a's bits 2 1 0, b's 2 1 0, c's 2 1
//               word bits       2 1 0 10 9 8 18 17
//               turned right by 1 0 63 9 8 7 17 16   -> bit 1: 1 0 1 0 1 0 ...
//
// Where each store's turns are store 0's and one turn more for every lane
// (N = 2, 4, 8 and 16), the sources take store 0's turns once a block and
// each store turns by a constant: no vector of turns a store, which the
// 32-bit DLL, short of registers, reads from memory.
//
// On an EPYC Zen 5, rows benchmark, over the mask loops below (a bit test a
// store below N = 7): W = 4096 natively (4 rounds) N = 2-6 0.85-0.98, N =
// 7-16 0.85-1.02, at W = 64 0.90-1.06; in the 64-bit DLL (3 rounds) 0.83-0.98
// and 0.87-1.00, at W = 64 0.89-1.03; in the 32-bit DLL (3 rounds) N = 2-6
// 0.95-0.97, at W = 64 1.00-1.06 (its untouched N 0.99-1.09 in the same
// rounds). The constant turns, over a vector of turns a store (4 rounds):
// natively and in the 64-bit DLL 0.97-1.02, in the 32-bit DLL 0.86 at N = 4,
// and at N = 8 and 16 0.95-0.96 of the masks' time, where a vector of turns a
// store took 1.11-1.13 x. That DLL's other N from 7 took 1.00-1.14 x, on
// x86-64 N = 17-31 (a source for each two integers) up to 1.14 x at W = 4096
// and 1.06-1.19 x at W = 64, the odd N = 9-15 (a three-way logic operation
// picking each lane's source for the store of integers 3 and 4) 0.94-1.06,
// N = 13 the 1.06, for 1.1 KiB more constants than the 64-bit DLL had room
// for. Those keep the masks.
template <int N>
constexpr int SLOT_BITS = N <= 8 ? 8 : 16;  // up to N = 16
template <int N>
constexpr int SLOTS = 64 / SLOT_BITS<N>;

// How far lane j of store k turns its source, and which source it takes.
template <int N>
constexpr int rotationOf(int k, int j) {
    const int element = LANES * k + j, slot = element / N % SLOTS<N>;
    return (SLOT_BITS<N> * slot + N - 1 - element % N + 63) % 64;
}
template <int N>
constexpr int sourceOf(int k, int j) {
    return (LANES * k + j) / N / SLOTS<N>;
}
// How much further than store 0's lane j store k's lane j turns.
template <int N>
constexpr int turnBeyondFirst(int k, int j) {
    return (rotationOf<N>(k, j) - rotationOf<N>(0, j) + 64) % 64;
}
template <int N>
constexpr bool uniformTurns() {
    for (int k = 0; k < N; ++k) {
        for (int j = 0; j < LANES; ++j) {
            if (turnBeyondFirst<N>(k, j) != turnBeyondFirst<N>(k, 0)) return false;
        }
    }
    return true;
}
template <int N>
constexpr bool UNIFORM_TURNS = uniformTurns<N>();

template <int N>
constexpr bool ROTATES_INTEGERS = N <= 16 && (N <= 6 || UNIFORM_TURNS<N> || (TARGET_X86_64 && (N <= 8 || N % 2 == 0)));

// The block's eight integers v (one to a qword, each below 256) as the
// eight bytes of one word, in every lane.
AVX512_INLINE __m512i integersAsBytes(__m512i v) { return _mm512_broadcastq_epi64(_mm512_cvtepi64_epi8(v)); }

// The block's sources from its integers v, one to a qword.
template <int N>
AVX512_INLINE void makeSources(__m512i v, __m512i* sources) {
    if constexpr (SLOTS<N> == 8) {
        sources[0] = integersAsBytes(v);
    } else {
        // Integer i is word 4i of v; source m is integers 4m to 4m + 3.
        sources[0] = _mm512_permutexvar_epi16(_mm512_set4_epi32(0x000C0008, 0x00040000, 0x000C0008, 0x00040000), v);
        sources[1] = _mm512_permutexvar_epi16(_mm512_set4_epi32(0x001C0018, 0x00140010, 0x001C0018, 0x00140010), v);
    }
}

template <int N, int K>
AVX512_INLINE __m512i turnsOf() {
    return _mm512_setr_epi64(rotationOf<N>(K, 0), rotationOf<N>(K, 1), rotationOf<N>(K, 2), rotationOf<N>(K, 3),
                             rotationOf<N>(K, 4), rotationOf<N>(K, 5), rotationOf<N>(K, 6), rotationOf<N>(K, 7));
}

template <int N, int K>
AVX512_INLINE void storeByRotation(double* block, const __m512i* sources, __m512d zeroOne) {
    constexpr int SOURCE = sourceOf<N>(K, 0);
    static_assert(sourceOf<N>(K, LANES - 1) == SOURCE, "each store's lanes take one source");
    constexpr int TURN = turnBeyondFirst<N>(K, 0);  // an immediate, unoptimised builds too
    __m512i turned;
    if constexpr (!UNIFORM_TURNS<N>) {
        const __m512i turns = turnsOf<N, K>();
        turned = _mm512_rorv_epi64(sources[SOURCE], turns);
    } else if constexpr (TURN == 0) {
        turned = sources[SOURCE];
    } else {
        turned = _mm512_ror_epi64(sources[SOURCE], TURN);
    }
    _mm512_storeu_pd(block + LANES * K, _mm512_permutevar_pd(zeroOne, turned));
}
template <int N, int... K>
AVX512_INLINE void storeBlockByRotations(double* block, __m512i v, std::integer_sequence<int, K...>) {
    static_assert(N <= 16, "four integers to a word at most");
    constexpr int SOURCES = LANES / SLOTS<N>;
    __m512i sources[SOURCES];
    makeSources<N>(v, sources);
    if constexpr (UNIFORM_TURNS<N>) {
        const __m512i firstTurns = turnsOf<N, 0>();
        for (int m = 0; m < SOURCES; ++m) sources[m] = _mm512_rorv_epi64(sources[m], firstTurns);
    }
    const __m512d zeroOne = _mm512_setr_pd(0.0, 1.0, 0.0, 1.0, 0.0, 1.0, 0.0, 1.0);
    (storeByRotation<N, K>(block, sources, zeroOne), ...);
}

// Elsewhere (N = 17-31 and the odd N from 9; in the 32-bit DLL N = 7 and 9-15)
// 64 elements (eight stores) at a time: each byte of a register takes the byte
// of the integer that holds its element's bit, and byte tests against those
// bits make the 64 elements' masks, 32 to a mask register; each store's mask
// is then its eight bits, moved down by eight for the next, and picks 1.0 or
// 0.0: a masked move a store and a mask shift, where a bit test a store takes
// a test and a move (on an EPYC Zen 5, W = 4096, 0.79-0.95 of their time at N
// = 8-27 natively and 0.70-0.97 in the 32-bit DLL; as fast from N = 28, where
// the stores set the pace). At N = 7 the integers are the bytes of one word,
// broadcast to every lane, and a byte shuffle picks each element's; from N = 8
// a dword permute first gathers into each 128-bit lane the (at most three)
// integers its sixteen elements come from.
// With N = 12 and the block's integers a, b, ...:
//
//     elements 8..15   a's bits 3..0, b's bits 11..8
//     bytes            a0 a0 a0 a0 b1 b1 b1 b1,  bits tested 3 2 1 0 3 2 1 0
constexpr int FIRST_FOR_CHUNKS = 7;
static_assert(FIRST_FOR_CHUNKS <= LANES, "below, the eight integers fit the bytes of one word");
template <int N>
struct ChunkBits {
    static constexpr int CHUNKS = (N + LANES - 1) / LANES;  // of 64 elements
    alignas(64) int32_t integers[CHUNKS][16];               // N >= 8: per 128-bit lane, its integers' low dwords
    alignas(64) uint8_t bytes[CHUNKS][64];  // per element, its integer's byte there (0x80: past the block)
    alignas(64) uint8_t bit[CHUNKS][64];    // per element, the bit of that byte it is
};
template <int N>
constexpr ChunkBits<N> makeChunkBits() {
    ChunkBits<N> bits{};
    for (int c = 0; c < ChunkBits<N>::CHUNKS; ++c) {
        for (int lane = 0; lane < 4; ++lane) {
            const int first = (64 * c + 16 * lane) / N < LANES ? (64 * c + 16 * lane) / N : LANES - 1;
            for (int slot = 0; slot < 4; ++slot) {
                bits.integers[c][4 * lane + slot] = 2 * (first + slot < LANES ? first + slot : LANES - 1);
            }
            for (int j = 0; j < 16; ++j) {
                const int element = 64 * c + 16 * lane + j, byte = 16 * lane + j;
                if (element >= LANES * N) {
                    bits.bytes[c][byte] = 0x80;
                    continue;
                }
                const int integer = element / N, bit = N - 1 - element % N;
                bits.bytes[c][byte] = static_cast<uint8_t>(N < LANES ? integer : 4 * (integer - first) + bit / 8);
                bits.bit[c][byte] = static_cast<uint8_t>(1u << (N < LANES ? bit : bit % 8));
            }
        }
    }
    return bits;
}
template <int N>
inline constexpr ChunkBits<N> CHUNK_BITS = makeChunkBits<N>();

// Chunk c of a block's stores, from the block's integers (as bytes below
// N = 8). A half at a time: a 32-bit mask stays in its mask register in the
// 32-bit DLL too, where a 64-bit one goes through a pair of general
// registers and memory at each shift.
template <int N>
AVX512_INLINE void storeChunkByByteTests(double* block, __m512i integers, int c, __m512d one) {
    constexpr const ChunkBits<N>& BITS = CHUNK_BITS<N>;
    const __m512i gathered =
        N < LANES ? integers : _mm512_permutexvar_epi32(_mm512_load_si512(BITS.integers[c]), integers);
    const __m512i picked = _mm512_shuffle_epi8(gathered, _mm512_load_si512(BITS.bytes[c]));
    const int stores = N - LANES * c < LANES ? N - LANES * c : LANES;
    const int halves = (stores + 3) / 4;
#pragma GCC unroll 2
    for (int h = 0; h < halves; ++h) {
        const __m256i half = h == 0 ? _mm512_castsi512_si256(picked) : _mm512_extracti64x4_epi64(picked, 1);
        __mmask32 set =
            _mm256_test_epi8_mask(half, _mm256_load_si256(reinterpret_cast<const __m256i*>(BITS.bit[c] + 32 * h)));
        const int inHalf = stores - 4 * h < 4 ? stores - 4 * h : 4;
#pragma GCC unroll 4
        for (int k = 0; k < inHalf; ++k) {
            _mm512_storeu_pd(block + LANES * (LANES * c + 4 * h + k),
                             _mm512_maskz_mov_pd(static_cast<__mmask8>(set), one));
            set = _kshiftri_mask32(set, LANES);
        }
    }
}

// On an EPYC Zen 5, a loop whose every round held more than this many of
// these stores (a block's, unrolled) ran at half their rate once the output
// was past the first-level cache: at N = 29-31 the kernel took 1.2-1.5 x N =
// 28's time at W = 256-4096, as did a plain loop of 29 unrolled stores of
// values held in registers. Above it the full chunks go round a loop of
// their own, eight stores a round: over the unrolled block, rows benchmark,
// W = 4096, 0.87-0.91 natively, 0.83-0.89 in the 64-bit DLL and 0.88-0.93 in
// the 32-bit DLL (N = 29-31, 5-8 rounds); at W = 64 and 65536 within 1.04.
constexpr int MOST_STORES_A_ROUND = 28;

template <int N>
AVX512_TARGET std::ptrdiff_t integersToBitsAvx512RotationsOrByteTests(const double* in, std::ptrdiff_t count,
                                                                      double* out) {
    // A call of fewer than a block (W = 1 above all) sets none up.
    if (count < LANES) return tailKernel<FamilyId::INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS, N>()(in, count, out);
    const __m512d one = _mm512_set1_pd(1.0);
    std::ptrdiff_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        __m512i v;
        if (!isAcceptedBlock<N>(in + i, &v)) break;
        double* block = out + i * N;
        if constexpr (ROTATES_INTEGERS<N>) {
            storeBlockByRotations<N>(block, v, std::make_integer_sequence<int, N>{});
        } else {
            static_assert(N >= FIRST_FOR_CHUNKS, "every N below the chunks' rotates");
            const __m512i integers = N < LANES ? integersAsBytes(v) : v;
            if constexpr (N > MOST_STORES_A_ROUND) {
                constexpr int LAST = ChunkBits<N>::CHUNKS - 1;
#pragma GCC unroll 1
                for (int c = 0; c < LAST; ++c) storeChunkByByteTests<N>(block, integers, c, one);
                storeChunkByByteTests<N>(block, integers, LAST, one);
            } else {
#pragma GCC unroll 4
                for (int c = 0; c < ChunkBits<N>::CHUNKS; ++c) storeChunkByByteTests<N>(block, integers, c, one);
            }
        }
    }
    return i + tailKernel<FamilyId::INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS, N>()(in + i, count - i, out + i * N);
}

AVX512_TARGET std::ptrdiff_t convertOneBit(const double* in, std::ptrdiff_t count, double* out) {
    const std::ptrdiff_t i = convertOneBitBlocks(in, count, out);
    return i + tailKernel<FamilyId::BOTH_WAYS_AVX512_ONE_BIT, 1>()(in + i, count - i, out + i);
}

// ---- Bits in, N = 3 to 31: eight groups to a block ----
//
// A block's 8N elements are N registers. Each is compared with 1.0, and
// what says whether it is valid is OR-ed into four accumulators (four, so
// that the ORs are not one chain of N), whose magnitude bits must all be
// clear: one test for the block. That is the element itself where it is not
// 1.0 (an OR under the comparison's mask; clear for 0.0 and -0.0), or from N
// = 8 on x86-64 x * x - x (clear for 0.0, -0.0 and 1.0 only, as in the
// two-bits kernel below), which takes no mask. The comparisons' masks,
// joined eight to a 64-bit word (element e of the block in bit e % 64 of word
// e / 64; joined in general registers on x86-64, which measured faster
// there, and in the mask registers on 32-bit x86, where it measured twice as
// fast as joining them in 32-bit general registers; there from N =
// ROTATED_FROM_BITS the same words are made without masks, below) and
// reversed, are a stream of the block's bits most significant first; group
// g is stream bits gN to gN + N - 1, cut out in one lane each with shifts.
// With N = 3 and the elements
// 101 010 111 100 ..., the stream's first word begins
//
//     bit 63 ->  1 0 1 | 0 1 0 | 1 1 1 | 1 0 0 ...   groups 5, 2, 7, 4
//
// The stream's words are reversed four at a time in one register: the bytes
// of each lane swapped end for end, then each byte's two nibbles looked up
// reversed (and inverted, since the masks say "not one") and swapped.
AVX512_INLINE __m512i reversedOnes(__m512i notOnes) {
    const __m512i swapBytes = _mm512_set4_epi32(0x08090A0B, 0x0C0D0E0F, 0x00010203, 0x04050607);
    // reversedNot[n] = the four bits of ~n, in reverse order
    const __m512i reversedNot = _mm512_set4_epi32(0x0008040C, 0x020A060E, 0x0109050D, 0x030B070F);
    const __m512i nibble = _mm512_set1_epi8(0x0F);
    const __m512i bytes = _mm512_shuffle_epi8(notOnes, swapBytes);
    const __m512i low = _mm512_shuffle_epi8(reversedNot, _mm512_and_si512(bytes, nibble));
    const __m512i high = _mm512_shuffle_epi8(reversedNot, _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble));
    return _mm512_or_si512(_mm512_slli_epi16(low, 4), high);
}

// Where each of a block's eight groups lies in the stream: the word it
// starts in and the next, and the shifts that bring its N bits to the top of
// a lane (a shift by 64 clears the lane, so a group inside one word needs no
// special case; one inside the last word takes that word again, whose bits
// come in below the group's). Made from N once a call, not held as tables:
// each kernel's four would take room the module's size budget does not have.
struct GroupCuts {
    __m512i word, nextWord, shift, nextShift;
};
AVX512_INLINE GroupCuts groupCutsFor(int numBits) {
    // Else the optimiser folds each kernel's cuts into constants of its own.
    KERNEL_HIDDEN_FROM_OPTIMISER(numBits);
    const __m512i offset = _mm512_mul_epu32(_mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7), _mm512_set1_epi64(numBits));
    const __m512i word = _mm512_srli_epi64(offset, 6);
    const __m512i shift = _mm512_and_si512(offset, _mm512_set1_epi64(63));
    const __m512i lastWord = _mm512_set1_epi64((numBits - 1) / LANES);
    return {word, _mm512_min_epu64(_mm512_add_epi64(word, _mm512_set1_epi64(1)), lastWord), shift,
            _mm512_sub_epi64(_mm512_set1_epi64(64), shift)};
}

// Up to eight comparison masks as one 64-bit mask, the first in the lowest byte.
AVX512_INLINE __mmask64 joinMasks(const __mmask8* m, int count) {
    __mmask16 pair[4];
    for (int p = 0; p < 4; ++p) {
        pair[p] = _mm512_kunpackb(2 * p + 1 < count ? m[2 * p + 1] : 0, 2 * p < count ? m[2 * p] : 0);
    }
    return _mm512_kunpackd(_mm512_kunpackw(pair[3], pair[2]), _mm512_kunpackw(pair[1], pair[0]));
}

// In the 32-bit DLL from N = ROTATED_FROM_BITS the stream is made without
// mask registers: there the masks, joined in mask registers and moved to a
// vector through memory, left the loop waiting, on an EPYC Zen 5 at N = 20-24
// in one process at 0.7 of its time in the next (or later in the same one).
// Each element's bit is bit 52 (set in 1.0, clear in 0.0 and -0.0), taken
// inverted into its word's accumulator, which turns eight bits right before
// each load of the word: in lane j, element j of the word's load k ends in
// bit 8k - 4 (mod 64), a word of fewer than eight loads turned on to the
// same place. Each word then turns left by j + 4 in lane j; its lanes hold
// disjoint bits, and their OR, the word, lands in lane w of the stream. The
// validity is x * x - x, two elements' to each OR. On that processor, paired
// with the masks' loop (4 rounds each), it took at N = 20-31 0.70-0.91 of the
// time at W = 4096, 0.79-0.97 at 65536 and 0.84-0.99 at 64; at N = 11-19
// 0.87-1.03, 0.88-1.00 and 0.94-1.06; at N = 8-10, where the masks stay,
// 0.97-1.04.
constexpr int ROTATED_FROM_BITS = 11;
static_assert(ROTATED_FROM_BITS > LANES, "the rotated stream joins two words or more");
template <int N>
constexpr bool ROTATES_STREAM = !TARGET_X86_64 && N >= ROTATED_FROM_BITS;
constexpr int ACC_OR_NOT_X_AND_BIT = 0xF2;  // a | (~b & c), as _mm512_ternarylogic_epi64 takes it
constexpr int OR_OF_THREE = 0xFE;

// x * x - x: no bit set exactly where x is 0.0, -0.0 or 1.0.
AVX512_INLINE __m512i strayBits(__m512d x) { return _mm512_castpd_si512(_mm512_sub_pd(_mm512_mul_pd(x, x), x)); }

// acc turned eight bits right, with bit 52 of each lane of x, inverted.
AVX512_INLINE __m512i withBitOf(__m512i acc, __m512d x) {
    return _mm512_ternarylogic_epi64(_mm512_ror_epi64(acc, 8), _mm512_castpd_si512(x),
                                     _mm512_set1_epi64(int64_t{1} << 52), ACC_OR_NOT_X_AND_BIT);
}

// The block's WORDS (2 to 4) words from their accumulators, word w in lane w.
template <int WORDS>
AVX512_INLINE __m512i wordsInLanes(const __m512i* words) {
    const __m512i turn = _mm512_setr_epi64(4, 5, 6, 7, 8, 9, 10, 11);
    const __m512i a0 = _mm512_rolv_epi64(words[0], turn);
    const __m512i a1 = _mm512_rolv_epi64(words[1], turn);
    if constexpr (WORDS == 2) {
        // Pairs of lanes, then 128-bit blocks in pairs, then halves: each
        // block ends with both words.
        const __m512i b = _mm512_or_si512(_mm512_unpacklo_epi64(a0, a1), _mm512_unpackhi_epi64(a0, a1));
        const __m512i c = _mm512_or_si512(b, _mm512_shuffle_i32x4(b, b, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm512_or_si512(c, _mm512_shuffle_i32x4(c, c, _MM_SHUFFLE(1, 0, 3, 2)));
    } else {
        const __m512i a2 = _mm512_rolv_epi64(words[2], turn), a3 = _mm512_rolv_epi64(words[3], turn);
        // Pairs of lanes, then 128-bit blocks two ways.
        const __m512i b01 = _mm512_or_si512(_mm512_unpacklo_epi64(a0, a1), _mm512_unpackhi_epi64(a0, a1));
        const __m512i b23 = _mm512_or_si512(_mm512_unpacklo_epi64(a2, a3), _mm512_unpackhi_epi64(a2, a3));
        const __m512i c = _mm512_or_si512(_mm512_shuffle_i32x4(b01, b23, _MM_SHUFFLE(2, 0, 2, 0)),
                                          _mm512_shuffle_i32x4(b01, b23, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m512i d = _mm512_or_si512(c, _mm512_shuffle_i32x4(c, c, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm512_shuffle_i32x4(d, d, _MM_SHUFFLE(2, 0, 2, 0));
    }
}

// A block's stream as reversedOnes makes it, through the accumulators above;
// false when one of its elements is not 0.0, -0.0 or 1.0.
template <int N>
AVX512_INLINE bool rotatedStream(const double* block, __m512i* stream) {
    constexpr int WORDS = (N + LANES - 1) / LANES;
    __m512i words[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    __m512i stray[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
#pragma GCC unroll 4
    for (int w = 0; w < WORDS; ++w) {
        const int loads = N - LANES * w < LANES ? N - LANES * w : LANES;
        __m512i acc = _mm512_setzero_si512();
#pragma GCC unroll 4
        for (int k = 0; k < loads; k += 2) {
            const __m512d x = _mm512_loadu_pd(block + LANES * (LANES * w + k));
            acc = withBitOf(acc, x);
            const __m512i px = strayBits(x);
            __m512i& v = stray[(k / 2) % 2];
            if (k + 1 < loads) {
                const __m512d y = _mm512_loadu_pd(block + LANES * (LANES * w + k + 1));
                acc = withBitOf(acc, y);
                v = _mm512_ternarylogic_epi64(v, px, strayBits(y), OR_OF_THREE);
            } else {
                v = _mm512_or_si512(v, px);
            }
        }
        if (loads < LANES) acc = _mm512_ror_epi64(acc, 8 * (LANES - loads));
        // Else the accumulators are made past the test below, from loads held until then.
        KERNEL_MADE_HERE(acc);
        words[w] = acc;
    }
    if (_mm512_test_epi64_mask(_mm512_or_si512(stray[0], stray[1]), _mm512_set1_epi64(INT64_MAX)) != 0) return false;
    *stream = reversedOnes(wordsInLanes<WORDS>(words));
    return true;
}

// On x86-64 an input of FAR_INPUT_ELEMENTS or more (kernels.h) has each
// block's lines prefetched PREFETCH_BLOCKS blocks ahead: from memory each
// load holds a mask register for its comparison until its line arrives, and
// those seem to run out before enough loads are in flight. On an EPYC Zen 5,
// W = 65536, the kernel then took 0.73-0.96 of its time natively and 0.78-1.00
// in the 64-bit DLL, N = 3-31, and became faster than the AVX2 eight groups,
// whose comparisons go to vector registers, at every N (which the same
// prefetch did not speed up: 0.92-1.12). Two blocks ahead lost at N = 4-8,
// eight gained nothing more. In the 32-bit DLL, whose loop is short of
// registers, it moved the code more than the memory (W = 4096, where it
// never runs, 0.72-1.16; W = 65536 0.76-1.24), so that build leaves it out
// but for the rotated stream, which without it took 1.06-1.42 x the masks'
// loop's time at W = 65536 (N = 24-31), with it 0.83-1.04 of its own.
constexpr int PREFETCH_BLOCKS = 4;
template <int N>
constexpr bool PREFETCHES_FAR_INPUT = TARGET_X86_64 || ROTATES_STREAM<N>;

// From N = 8 on x86-64 the validity is x * x - x, a multiply, a subtraction
// and an OR, not an OR under the comparison's mask: on an EPYC Zen 5 the
// kernel then took 0.78-0.91 of its time at W = 64 (N = 8-31; 64-bit DLL
// 0.80-0.97) and 0.74-0.91 at W = 4096 where the input's lines could not be
// reached by whole groups, so that its loads straddle lines (N = 12, 16, 20,
// 24, 28 natively, 16 and 24 in the 64-bit DLL; within 6 % at the other N),
// at W = 65536 0.94-1.10. One fused multiply-subtract was as fast, but the
// copies of each element it needs took 8.1 KiB of code, more than the 64-bit
// DLL had room for. Below N = 8, where each block is a few loads, it lost
// (W = 4096 up to 1.08 x); in the 32-bit DLL, which joins the masks in mask
// registers, it lost at most N (1.02-1.17 x).
constexpr bool VALIDATES_BY_PRODUCT = TARGET_X86_64;

// The block's eight groups from its stream, as integers, to out[0..7].
template <int N>
AVX512_INLINE void storeGroups(const GroupCuts& cuts, __m512i stream, double* out) {
    __m512i group = _mm512_sllv_epi64(_mm512_permutexvar_epi64(cuts.word, stream), cuts.shift);
    if constexpr (N > LANES) {
        const __m512i next = _mm512_permutexvar_epi64(cuts.nextWord, stream);
        group = _mm512_or_si512(group, _mm512_srlv_epi64(next, cuts.nextShift));
    }
    _mm512_storeu_pd(out, _mm512_cvtepu64_pd(_mm512_srli_epi64(group, 64 - N)));
}

template <int N>
AVX512_TARGET std::ptrdiff_t bitsToIntegersAvx512(const double* in, std::ptrdiff_t count, double* out) {
    if (count < LANES) return tailKernel<FamilyId::BITS_IN_AVX512_EIGHT_GROUPS, N>()(in, count, out);
    constexpr int WORDS = (N + LANES - 1) / LANES;  // 8N bits, in 64-bit words
    const GroupCuts cuts = groupCutsFor(N);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512i magnitude = _mm512_set1_epi64(INT64_MAX);
    // The blocks whose lines PREFETCH_BLOCKS blocks ahead are still input;
    // none unless the input is far.
    const std::ptrdiff_t prefetchBelow =
        PREFETCHES_FAR_INPUT<N> && count * N >= FAR_INPUT_ELEMENTS ? count - (PREFETCH_BLOCKS + 1) * LANES + 1 : 0;
    std::ptrdiff_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        const double* block = in + i * N;
        if (i < prefetchBelow) {
            const double* ahead = block + PREFETCH_BLOCKS * LANES * N;
#pragma GCC unroll 1
            for (int line = 0; line < N; ++line) {
                _mm_prefetch(reinterpret_cast<const char*>(ahead + LANES * line), _MM_HINT_T0);
            }
        }
        if constexpr (ROTATES_STREAM<N>) {
            __m512i stream;
            if (!rotatedStream<N>(block, &stream)) break;
            storeGroups<N>(cuts, stream, out + i);
            continue;
        }
        __m512i stray[4] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                            _mm512_setzero_si512()};
        uint64_t notOnes[4] = {};
#if !defined(QUARVELMONDE_TARGET_X86_64)
        __mmask8 masks[LANES];
#endif
#pragma GCC unroll 4
        for (int w = 0; w < WORDS; ++w) {
            const int loads = N - LANES * w < LANES ? N - LANES * w : LANES;
#pragma GCC unroll 8
            for (int k = 0; k < loads; ++k) {
                const __m512d x = _mm512_loadu_pd(block + LANES * (LANES * w + k));
                const __mmask8 notOne = _mm512_cmp_pd_mask(x, one, _CMP_NEQ_UQ);
                __m512i& acc = stray[k % 4];
                acc = VALIDATES_BY_PRODUCT && N >= LANES
                          ? _mm512_or_si512(acc, strayBits(x))
                          : _mm512_mask_or_epi64(acc, notOne, acc, _mm512_castpd_si512(x));
#if defined(QUARVELMONDE_TARGET_X86_64)
                notOnes[w] |= static_cast<uint64_t>(_cvtmask8_u32(notOne)) << (LANES * k);
#else
                masks[k] = notOne;
#endif
            }
#if !defined(QUARVELMONDE_TARGET_X86_64)
            notOnes[w] = _cvtmask64_u64(joinMasks(masks, loads));
#endif
        }
        const __m512i anyStray =
            _mm512_or_si512(_mm512_or_si512(stray[0], stray[1]), _mm512_or_si512(stray[2], stray[3]));
        if (_mm512_test_epi64_mask(anyStray, magnitude) != 0) break;
        const __m512i stream = reversedOnes(
            WORDS == 1 ? _mm512_set1_epi64(static_cast<long long>(notOnes[0]))
                       : _mm512_castsi256_si512(_mm256_setr_epi64x(
                             static_cast<long long>(notOnes[0]), static_cast<long long>(notOnes[1]),
                             static_cast<long long>(notOnes[2]), static_cast<long long>(notOnes[3]))));
        storeGroups<N>(cuts, stream, out + i);
    }
    return i + tailKernel<FamilyId::BITS_IN_AVX512_EIGHT_GROUPS, N>()(in + i * N, count - i, out + i);
}

// ---- Bits in, N = 2: the integers by arithmetic ----
//
// Each group is two elements, so a block of sixteen integers is four loads,
// and its integers are 2 x first + second, exact for elements of 0.0 and
// 1.0. An element is valid when x * x - x is zero (0.0, -0.0 and 1.0 only;
// NaN, infinities and every other value leave a nonzero, even a denormal or
// huge one), one fused operation with no comparison; the results' magnitude
// bits, OR-ed, are tested once a block. The sign is cleared last: -0.0 and
// -0.0 make -0.0, and the integer is 0.
AVX512_TARGET std::ptrdiff_t bitsToIntegersAvx512TwoBits(const double* in, std::ptrdiff_t count, double* out) {
    constexpr int BLOCK = 2 * LANES;
    const __m512d two = _mm512_set1_pd(2.0);
    const __m512i magnitude = _mm512_set1_epi64(INT64_MAX);
    const __m512i firsts = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i seconds = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    std::ptrdiff_t i = 0;
    for (; i + BLOCK <= count; i += BLOCK) {
        const double* block = in + 2 * i;
        __m512d x[4];
        for (int k = 0; k < 4; ++k) x[k] = _mm512_loadu_pd(block + LANES * k);
        const __m512d stray =
            _mm512_or_pd(_mm512_or_pd(_mm512_fmsub_pd(x[0], x[0], x[0]), _mm512_fmsub_pd(x[1], x[1], x[1])),
                         _mm512_or_pd(_mm512_fmsub_pd(x[2], x[2], x[2]), _mm512_fmsub_pd(x[3], x[3], x[3])));
        if (_mm512_test_epi64_mask(_mm512_castpd_si512(stray), magnitude) != 0) break;
        for (int h = 0; h < 2; ++h) {
            const __m512d first = _mm512_permutex2var_pd(x[2 * h], firsts, x[2 * h + 1]);
            const __m512d second = _mm512_permutex2var_pd(x[2 * h], seconds, x[2 * h + 1]);
            const __m512d integers = _mm512_fmadd_pd(first, two, second);
            _mm512_storeu_pd(out + i + LANES * h,
                             _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(integers), magnitude)));
        }
    }
    return i + tailKernel<FamilyId::BITS_IN_AVX512_TWO_BITS, 2>()(in + 2 * i, count - i, out + i);
}

}  // namespace

extern const Family<1, 1> BOTH_WAYS_AVX512_ONE_BIT = {{convertOneBit}};
extern const Family<2, MAX_NUM_BITS> INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS =
    familyOf<2, MAX_NUM_BITS>([](auto n) -> Kernel { return integersToBitsAvx512RotationsOrByteTests<n>; });
extern const Family<2, 2> BITS_IN_AVX512_TWO_BITS = {{bitsToIntegersAvx512TwoBits}};
extern const Family<3, MAX_NUM_BITS> BITS_IN_AVX512_EIGHT_GROUPS =
    familyOf<3, MAX_NUM_BITS>([](auto n) -> Kernel { return bitsToIntegersAvx512<n>; });

}  // namespace conversion

#endif

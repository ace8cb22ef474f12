#include "bench/machine_limits.h"

#include <cstdint>
#include <cstring>

#include "block/conversion_kernel/selection.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// The AVX code relies on the GNU target attribute, which lets single functions use wider
// instructions than the rest of the build, so it must be reached only after a run-time check.
#define LIMITS_X86 1
#endif

namespace limits {

namespace {

using conversion::InstructionSet;

// Every way the processor has, whatever level the conversion is forced to:
// a row forced to a lower level is judged against the machine, not against
// that level.
bool runs(InstructionSet level) { return conversion::availableInstructionSet() >= level; }

void copyMemcpy(const double* in, size_t count, double* out) { std::memcpy(out, in, count * sizeof(double)); }

// Eight independent sums: not bound by one addition's latency.
double loadEightSums(const double* in, size_t count) {
    // The sums exist to make the result depend on each load, so that the reads cannot be dropped
    // as unused. With count = 19, two rounds cover 16 values and the last three go into acc[0].
    double acc[8] = {};
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int k = 0; k < 8; ++k) acc[k] += in[i + k];
    }
    for (; i < count; ++i) acc[0] += in[i];
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
}

#if defined(__SSE2__)
#include <emmintrin.h>

void storeSse2(double* out, size_t count) {
    __m128d value = _mm_set1_pd(1.0);
    // Negative zero has just the sign bit set, so the XOR below turns 1.0 into -1.0 and back, once
    // per eight doubles.
    const __m128d flip = _mm_set1_pd(-0.0);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        _mm_storeu_pd(out + i, value);
        _mm_storeu_pd(out + i + 2, value);
        _mm_storeu_pd(out + i + 4, value);
        _mm_storeu_pd(out + i + 6, value);
        value = _mm_xor_pd(value, flip);
    }
    for (; i < count; ++i) out[i] = 1.0;
}

// The result is not a sum of the input: OR merges bit patterns, which is enough to make it depend
// on what was loaded. Only the leftover values after the last block of eight are really added.
double loadSse2Or(const double* in, size_t count) {
    __m128d acc[4];
    for (__m128d& a : acc) a = _mm_setzero_pd();
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        for (int k = 0; k < 4; ++k) acc[k] = _mm_or_pd(acc[k], _mm_loadu_pd(in + i + 2 * k));
    }
    const __m128d all = _mm_or_pd(_mm_or_pd(acc[0], acc[1]), _mm_or_pd(acc[2], acc[3]));
    double lanes[2];
    _mm_storeu_pd(lanes, all);
    double total = lanes[0] + lanes[1];
    for (; i < count; ++i) total += in[i];
    return total;
}
#endif

#if defined(LIMITS_X86)

// The stores from a head peeled to the store width's alignment, when
// ALIGNED: unaligned stores that straddle cache lines cost more on some
// processors than the step's own do.
template <size_t ALIGNMENT>
size_t headToAlignment(const double* out, size_t count) {
    // Counts the doubles to write singly before the first aligned store. An address 16 bytes past
    // a 64-byte boundary gives (64 - 16) / 8 = 6. The pointer must already be aligned for double,
    // since a remainder that is no multiple of 8 could not be peeled away in whole elements. The
    // cap at count keeps short buffers from being overrun.
    const size_t misaligned = reinterpret_cast<uintptr_t>(out) % ALIGNMENT;
    const size_t head = misaligned == 0 ? 0 : (ALIGNMENT - misaligned) / sizeof(double);
    return head < count ? head : count;
}

template <bool ALIGNED>
__attribute__((target("avx"), always_inline)) inline void storeAvxVector(double* at, __m256d v) {
    // The aligned store faults on a misaligned address, so callers must peel the head first.
    // Deciding at compile time keeps a branch out of the timed loop.
    if constexpr (ALIGNED) {
        _mm256_store_pd(at, v);
    } else {
        _mm256_storeu_pd(at, v);
    }
}
template <bool ALIGNED>
__attribute__((target("avx512f"), always_inline)) inline void storeAvx512Vector(double* at, __m512i v) {
    if constexpr (ALIGNED) {
        _mm512_store_si512(at, v);
    } else {
        _mm512_storeu_si512(at, v);
    }
}

// Each iteration's values differ from the last one's by one XOR, so that
// nothing can treat the stores as a constant fill.
template <bool ALIGNED>
__attribute__((target("avx"))) void storeAvx(double* out, size_t count) {
    // Once the head is written, out + i is on a 32-byte boundary and stays there, because each
    // block advances by 16 doubles, or 128 bytes.
    size_t i = ALIGNED ? headToAlignment<32>(out, count) : 0;
    for (size_t k = 0; k < i; ++k) out[k] = 1.0;
    __m256d value = _mm256_set1_pd(1.0);
    const __m256d flip = _mm256_set1_pd(-0.0);
    for (; i + 16 <= count; i += 16) {
        for (int k = 0; k < 16; k += 4) storeAvxVector<ALIGNED>(out + i + k, value);
        value = _mm256_xor_pd(value, flip);
    }
    for (; i < count; ++i) out[i] = 1.0;
}

template <bool ALIGNED>
__attribute__((target("avx512f"))) void storeAvx512(double* out, size_t count) {
    size_t i = ALIGNED ? headToAlignment<64>(out, count) : 0;
    for (size_t k = 0; k < i; ++k) out[k] = 1.0;
    __m512i value = _mm512_set1_epi64(0x3FF0000000000000);
    // INT64_MIN has only the top bit set, which is a double's sign bit. The integer XOR is used
    // because the floating-point form needs AVX512DQ, while this function enables only AVX512F.
    const __m512i flip = _mm512_set1_epi64(INT64_MIN);
    for (; i + 32 <= count; i += 32) {
        for (int k = 0; k < 32; k += 8) storeAvx512Vector<ALIGNED>(out + i + k, value);
        value = _mm512_xor_si512(value, flip);
    }
    for (; i < count; ++i) out[i] = 1.0;
}

// The input's vectors, each written out as the step's output of it: N
// stores (outCount / inCount), the vector and the vector with its signs
// flipped by turns, so that every store waits on a load of the input, as a
// kernel's stores do, and no two stores in a row are the same. As the step
// does, the fewest inputs first after which the output lies on a line's
// start, one at a time.
void storeEachInput(const double* in, size_t first, size_t last, double* out, size_t perInput) {
    for (size_t i = first; i < last; ++i) {
        for (size_t k = 0; k < perInput; ++k) out[i * perInput + k] = in[i];
    }
}
size_t headBeforeLine(const double* in, size_t inCount, double* out, size_t perInput) {
    const size_t head = static_cast<size_t>(
        conversion::groupsBeforeLine(out, static_cast<int>(perInput), static_cast<std::ptrdiff_t>(inCount)));
    storeEachInput(in, 0, head, out, perInput);
    return head;
}

__attribute__((target("avx"))) void inputFedStoreAvx(const double* in, size_t inCount, double* out, size_t outCount) {
    const size_t perInput = outCount / inCount;
    const __m256d flip = _mm256_set1_pd(-0.0);
    size_t i = headBeforeLine(in, inCount, out, perInput);
    for (; i + 4 <= inCount; i += 4) {
        const __m256d x = _mm256_loadu_pd(in + i), flipped = _mm256_xor_pd(x, flip);
        double* block = out + i * perInput;
        size_t k = 0;
        for (; k + 2 <= perInput; k += 2) {
            _mm256_storeu_pd(block + 4 * k, x);
            _mm256_storeu_pd(block + 4 * k + 4, flipped);
        }
        if (k < perInput) _mm256_storeu_pd(block + 4 * k, x);
    }
    storeEachInput(in, i, inCount, out, perInput);
}

__attribute__((target("avx512f"))) void inputFedStoreAvx512(const double* in, size_t inCount, double* out,
                                                            size_t outCount) {
    const size_t perInput = outCount / inCount;
    const __m512i flip = _mm512_set1_epi64(INT64_MIN);
    size_t i = headBeforeLine(in, inCount, out, perInput);
    for (; i + 8 <= inCount; i += 8) {
        const __m512i x = _mm512_loadu_si512(in + i), flipped = _mm512_xor_si512(x, flip);
        double* block = out + i * perInput;
        size_t k = 0;
        for (; k + 2 <= perInput; k += 2) {
            _mm512_storeu_si512(block + 8 * k, x);
            _mm512_storeu_si512(block + 8 * k + 8, flipped);
        }
        if (k < perInput) _mm512_storeu_si512(block + 8 * k, x);
    }
    storeEachInput(in, i, inCount, out, perInput);
}

// Eight 256-bit sums of four lanes: 32 doubles in flight, enough to keep two
// loads a cycle busy past the addition's latency.
__attribute__((target("avx"))) double loadAvxSums(const double* in, size_t count) {
    __m256d acc[8];
    for (__m256d& a : acc) a = _mm256_setzero_pd();
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        for (int k = 0; k < 8; ++k) acc[k] = _mm256_add_pd(acc[k], _mm256_loadu_pd(in + i + 4 * k));
    }
    // Folds the eight vectors into one, then its four lanes into a scalar. Starting at k = 1 keeps
    // acc[0] from being added to itself.
    for (int k = 1; k < 8; ++k) acc[0] = _mm256_add_pd(acc[0], acc[k]);
    double lanes[4];
    _mm256_storeu_pd(lanes, acc[0]);
    double total = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; i < count; ++i) total += in[i];
    return total;
}

// The lines AHEAD bytes ahead of a loop's loads, prefetched: past the
// second-level cache a loop of loads alone keeps too few lines on their way
// (on an EPYC Zen 5, 2-8 MiB, 0.81-0.87 of the time without), and a kernel
// that prefetches would read faster than the limit. AHEAD 0: none.
template <size_t AHEAD>
__attribute__((always_inline)) inline void prefetchAhead(const double* in, size_t i, size_t lines, size_t count) {
    constexpr size_t LINE = 64 / sizeof(double), DISTANCE = AHEAD / sizeof(double);
    if (AHEAD == 0 || i + DISTANCE + lines * LINE > count) return;
    for (size_t k = 0; k < lines; ++k)
        _mm_prefetch(reinterpret_cast<const char*>(in + i + DISTANCE + LINE * k), _MM_HINT_T0);
}

// OR has a latency of one cycle, so four accumulators keep the loads busy.
template <size_t AHEAD>
__attribute__((target("avx"))) double loadAvxOr(const double* in, size_t count) {
    __m256d acc[4];
    for (__m256d& a : acc) a = _mm256_setzero_pd();
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        prefetchAhead<AHEAD>(in, i, 2, count);
        for (int k = 0; k < 4; ++k) acc[k] = _mm256_or_pd(acc[k], _mm256_loadu_pd(in + i + 4 * k));
    }
    const __m256d all = _mm256_or_pd(_mm256_or_pd(acc[0], acc[1]), _mm256_or_pd(acc[2], acc[3]));
    double lanes[4];
    _mm256_storeu_pd(lanes, all);
    double total = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < count; ++i) total += in[i];
    return total;
}

template <size_t AHEAD>
__attribute__((target("avx512f"))) double loadAvx512Or(const double* in, size_t count) {
    __m512i acc[4];
    for (__m512i& a : acc) a = _mm512_setzero_si512();
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        prefetchAhead<AHEAD>(in, i, 4, count);
        for (int k = 0; k < 4; ++k) acc[k] = _mm512_or_si512(acc[k], _mm512_loadu_si512(in + i + 8 * k));
    }
    const __m512i all = _mm512_or_si512(_mm512_or_si512(acc[0], acc[1]), _mm512_or_si512(acc[2], acc[3]));
    double lanes[8];
    _mm512_storeu_pd(lanes, _mm512_castsi512_pd(all));
    double total = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    for (; i < count; ++i) total += in[i];
    return total;
}

// Copies; when ALIGNED, from a head that brings the destination to
// alignment, the loads unaligned.
template <bool ALIGNED>
__attribute__((target("avx"))) void copyAvx(const double* in, size_t count, double* out) {
    // The head is chosen from the destination's address alone. If out lies 8 bytes past a 32-byte
    // boundary, three doubles are copied first; in + 3 may still be misaligned, hence the
    // unaligned loads below.
    size_t i = ALIGNED ? headToAlignment<32>(out, count) : 0;
    for (size_t k = 0; k < i; ++k) out[k] = in[k];
    for (; i + 16 <= count; i += 16) {
        const __m256d a = _mm256_loadu_pd(in + i);
        const __m256d b = _mm256_loadu_pd(in + i + 4);
        const __m256d c = _mm256_loadu_pd(in + i + 8);
        const __m256d d = _mm256_loadu_pd(in + i + 12);
        storeAvxVector<ALIGNED>(out + i, a);
        storeAvxVector<ALIGNED>(out + i + 4, b);
        storeAvxVector<ALIGNED>(out + i + 8, c);
        storeAvxVector<ALIGNED>(out + i + 12, d);
    }
    for (; i < count; ++i) out[i] = in[i];
}

template <bool ALIGNED>
__attribute__((target("avx512f"))) void copyAvx512(const double* in, size_t count, double* out) {
    size_t i = ALIGNED ? headToAlignment<64>(out, count) : 0;
    for (size_t k = 0; k < i; ++k) out[k] = in[k];
    // A block is 32 doubles, four 64-byte vectors, so buffers shorter than that are copied
    // entirely by the scalar loops.
    for (; i + 32 <= count; i += 32) {
        const __m512i a = _mm512_loadu_si512(in + i);
        const __m512i b = _mm512_loadu_si512(in + i + 8);
        const __m512i c = _mm512_loadu_si512(in + i + 16);
        const __m512i d = _mm512_loadu_si512(in + i + 24);
        storeAvx512Vector<ALIGNED>(out + i, a);
        storeAvx512Vector<ALIGNED>(out + i + 8, b);
        storeAvx512Vector<ALIGNED>(out + i + 16, c);
        storeAvx512Vector<ALIGNED>(out + i + 24, d);
    }
    for (; i < count; ++i) out[i] = in[i];
}

// The string instruction the C library's memcpy may or may not choose: fast
// on processors with enhanced rep movsb, whatever the buffers' offsets.
void copyRepMovsb(const double* in, size_t count, double* out) {
    // The instruction counts bytes, not doubles, and changes all three registers as it runs. That
    // is why they are read-write operands bound to local copies, and why the memory clobber is
    // needed to tell the compiler that the buffers are accessed.
    size_t bytes = count * sizeof(double);
    const void* from = in;
    void* to = out;
    __asm__ volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(bytes) : : "memory");
}

#endif

// Without vectors: one double at a time, the value changing every store.
void storeScalar(double* out, size_t count) {
    double value = 1.0;
    for (size_t i = 0; i < count; ++i) {
        out[i] = value;
        value = -value;
    }
}

}  // namespace

// Names become counter names in the benchmarks, so they must be unique within a list and differ
// from the other sides timed with it, such as "step".
std::vector<StoreCandidate> storeCandidates() {
    std::vector<StoreCandidate> candidates = {{"scalar_store", storeScalar}};
#if defined(__SSE2__)
    // Needs no run-time check: this branch is compiled only when the whole build already assumes
    // SSE2.
    candidates.push_back({"sse2_store", storeSse2});
#endif
#if defined(LIMITS_X86)
    // Calling a routine the processor lacks instructions for would end in an illegal-instruction
    // fault, so the wider ones are listed only after this test.
    if (runs(InstructionSet::AVX)) {
        candidates.push_back({"avx_store", storeAvx<false>});
        candidates.push_back({"avx_aligned_store", storeAvx<true>});
    }
    if (runs(InstructionSet::AVX512)) {
        candidates.push_back({"avx512_store", storeAvx512<false>});
        candidates.push_back({"avx512_aligned_store", storeAvx512<true>});
    }
#endif
    return candidates;
}

std::vector<LoadCandidate> loadCandidates() {
    std::vector<LoadCandidate> candidates = {{"eight_sums", loadEightSums}};
#if defined(__SSE2__)
    candidates.push_back({"sse2_or", loadSse2Or});
#endif
#if defined(LIMITS_X86)
    if (runs(InstructionSet::AVX)) {
        candidates.push_back({"avx_sums", loadAvxSums});
        candidates.push_back({"avx_or", loadAvxOr<0>});
        candidates.push_back({"avx_or_prefetch_2k", loadAvxOr<2048>});
    }
    if (runs(InstructionSet::AVX512)) {
        candidates.push_back({"avx512_or", loadAvx512Or<0>});
        candidates.push_back({"avx512_or_prefetch_2k", loadAvx512Or<2048>});
        candidates.push_back({"avx512_or_prefetch_8k", loadAvx512Or<8192>});
    }
#endif
    return candidates;
}

std::vector<CopyCandidate> copyCandidates() {
    std::vector<CopyCandidate> candidates = {{"memcpy", copyMemcpy}};
#if defined(LIMITS_X86)
    // Stands outside the level checks because string moves belong to the base x86 instruction set.
    candidates.push_back({"rep_movsb", copyRepMovsb});
    if (runs(InstructionSet::AVX)) {
        candidates.push_back({"avx_copy", copyAvx<false>});
        candidates.push_back({"avx_aligned_copy", copyAvx<true>});
    }
    if (runs(InstructionSet::AVX512)) {
        candidates.push_back({"avx512_copy", copyAvx512<false>});
        candidates.push_back({"avx512_aligned_copy", copyAvx512<true>});
    }
#endif
    return candidates;
}

// All-zero bytes are the double 0.0, so a bytewise fill yields valid values.
void constantFill(double* out, size_t count) { std::memset(out, 0, count * sizeof(double)); }

InputFedStore inputFedStore() {
#if defined(LIMITS_X86)
    if (runs(InstructionSet::AVX512)) return inputFedStoreAvx512;
    if (runs(InstructionSet::AVX)) return inputFedStoreAvx;
#endif
    return nullptr;
}

}  // namespace limits

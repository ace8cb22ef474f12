// The x86 vector intrinsics as portable code, for the tests' second build of
// a kernel source whose instruction set the processor may lack: SIMDe with
// its native aliases, so that the source compiles unchanged, and the few
// intrinsics SIMDe 0.7.4 lacks or gets wrong, written here from their
// documented definitions. Each addition stands under #if !defined, so that a
// newer SIMDe's own wins; the two corrections replace SIMDe's.
#ifndef QUARVELMONDE_TESTS_EMULATION_INTRINSICS_H
#define QUARVELMONDE_TESTS_EMULATION_INTRINSICS_H

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstring>

#if !defined(__mmask8)
#define __mmask8 simde__mmask8
#endif
#if !defined(__mmask16)
#define __mmask16 simde__mmask16
#endif
#if !defined(__mmask32)
#define __mmask32 simde__mmask32
#endif
#if !defined(__mmask64)
#define __mmask64 simde__mmask64
#endif

namespace emulation {

// The bits of a mask register as an integer.
inline uint32_t cvtmask8_u32(simde__mmask8 a) { return a; }
inline uint64_t cvtmask64_u64(simde__mmask64 a) { return a; }

// Two masks joined, the low half from b: kunpckbw, kunpckwd, kunpckdq.
inline simde__mmask16 kunpackb(simde__mmask16 a, simde__mmask16 b) {
    return static_cast<simde__mmask16>(((a & 0xFFu) << 8) | (b & 0xFFu));
}
inline simde__mmask32 kunpackw(simde__mmask32 a, simde__mmask32 b) { return ((a & 0xFFFFu) << 16) | (b & 0xFFFFu); }
inline simde__mmask64 kunpackd(simde__mmask64 a, simde__mmask64 b) {
    return ((a & 0xFFFFFFFFu) << 32) | (b & 0xFFFFFFFFu);
}

// Eight int64 truncated to their low bytes, in the low eight bytes of the
// result; the upper eight are zero (vpmovqb).
inline simde__m128i cvtepi64_epi8(simde__m512i a) {
    int64_t in[8];
    uint8_t out[16] = {};
    std::memcpy(in, &a, sizeof in);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(in[i]);
    return simde_mm_loadu_si128(out);
}

// Eight uint64 to eight doubles, rounded to nearest even as the instruction
// does in its default rounding mode (the conversion does the same).
inline simde__m512d cvtepu64_pd(simde__m512i a) {
    uint64_t in[8];
    double out[8];
    std::memcpy(in, &a, sizeof in);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<double>(in[i]);
    return simde_mm512_loadu_pd(out);
}

// Each double of a chosen within its 128-bit lane by bit 1 of the lane's
// control qword in b (vpermilpd with a vector control, 512 bits).
inline simde__m512d permutevar_pd_512(simde__m512d a, simde__m512i b) {
    double in[8], out[8];
    uint64_t control[8];
    std::memcpy(in, &a, sizeof in);
    std::memcpy(control, &b, sizeof control);
    for (int i = 0; i < 8; ++i) out[i] = in[(i & ~1) | static_cast<int>((control[i] >> 1) & 1)];
    return simde_mm512_loadu_pd(out);
}

// Bit i set when byte i of a & b is not zero, for the 32 bytes (vptestmb
// on 256 bits).
inline simde__mmask32 test_epi8_mask_256(simde__m256i a, simde__m256i b) {
    uint8_t x[32], y[32];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    simde__mmask32 mask = 0;
    for (int i = 0; i < 32; ++i) mask |= static_cast<simde__mmask32>((x[i] & y[i]) != 0) << i;
    return mask;
}

// 1 when a & b has no bit set, in all of its 128 or 256 bits (ZF of ptest
// and vptest). SIMDe 0.7.4's portable version answers 1 when either 64-bit
// half alone is clear.
inline int testz_si128(simde__m128i a, simde__m128i b) {
    uint64_t x[2], y[2];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ((x[0] & y[0]) | (x[1] & y[1])) == 0;
}
inline int testz_si256(simde__m256i a, simde__m256i b) {
    uint64_t x[4], y[4];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ((x[0] & y[0]) | (x[1] & y[1]) | (x[2] & y[2]) | (x[3] & y[3])) == 0;
}

}  // namespace emulation

#if !defined(_cvtmask8_u32)
#define _cvtmask8_u32(a) emulation::cvtmask8_u32(a)
#endif
#if !defined(_cvtmask64_u64)
#define _cvtmask64_u64(a) emulation::cvtmask64_u64(a)
#endif
#if !defined(_mm256_test_epi8_mask)
#define _mm256_test_epi8_mask(a, b) emulation::test_epi8_mask_256(a, b)
#endif
#if !defined(_mm512_kunpackb)
#define _mm512_kunpackb(a, b) emulation::kunpackb(a, b)
#endif
#if !defined(_mm512_kunpackw)
#define _mm512_kunpackw(a, b) emulation::kunpackw(a, b)
#endif
#if !defined(_mm512_kunpackd)
#define _mm512_kunpackd(a, b) emulation::kunpackd(a, b)
#endif
#if !defined(_kunpackb_mask16)
#define _kunpackb_mask16(a, b) emulation::kunpackb(a, b)
#endif
#if !defined(_kunpackw_mask32)
#define _kunpackw_mask32(a, b) emulation::kunpackw(a, b)
#endif
#if !defined(_kunpackd_mask64)
#define _kunpackd_mask64(a, b) emulation::kunpackd(a, b)
#endif
#if !defined(_mm512_cvtepi64_epi8)
#define _mm512_cvtepi64_epi8(a) emulation::cvtepi64_epi8(a)
#endif
// The comparison for the lanes set in k, 0 in the others.
#if !defined(_mm512_mask_cmp_pd_mask)
#define _mm512_mask_cmp_pd_mask(k, a, b, predicate) \
    static_cast<simde__mmask8>((k) & simde_mm512_cmp_pd_mask((a), (b), (predicate)))
#endif
#if !defined(_mm512_permutevar_pd)
#define _mm512_permutevar_pd(a, b) emulation::permutevar_pd_512(a, b)
#endif
#if !defined(_mm512_cvtepu64_pd)
#define _mm512_cvtepu64_pd(a) emulation::cvtepu64_pd(a)
#endif

#undef _mm_testz_si128
#define _mm_testz_si128(a, b) emulation::testz_si128(a, b)
#undef _mm256_testz_si256
#define _mm256_testz_si256(a, b) emulation::testz_si256(a, b)

// ---- The vector stores, counted ----
//
// While a test watches a buffer (vectorStoresPerElement, emulated_rows.h),
// each vector store the emulated kernels make adds one to the count of every
// double of that buffer it covers, so that the test can hold a row to
// writing each output element at most once. Bytes outside the buffer are not
// counted: the differential tests guard those.
namespace emulation {

struct StoreWatch {
    uintptr_t begin = 0;
    size_t doubles = 0;
    int* counts = nullptr;  // one per double of the buffer; null: not watching
};
inline StoreWatch& storeWatch() {
    static thread_local StoreWatch watch;
    return watch;
}
inline void countStore(const void* at, size_t bytes) {
    const StoreWatch& watch = storeWatch();
    if (watch.counts == nullptr) return;
    for (size_t b = 0; b < bytes; b += sizeof(double)) {
        const uintptr_t address = reinterpret_cast<uintptr_t>(at) + b;
        if (address < watch.begin || address >= watch.begin + watch.doubles * sizeof(double)) continue;
        ++watch.counts[(address - watch.begin) / sizeof(double)];
    }
}
// A store of BYTES bytes by SIMDe's `store`, counted first.
template <size_t BYTES, class Store, class Address, class Vector>
inline void countedStore(Store store, Address at, Vector a) {
    countStore(at, BYTES);
    store(at, a);
}

}  // namespace emulation

#undef _mm_store_sd
#define _mm_store_sd(at, a) emulation::countedStore<8>(simde_mm_store_sd, at, a)
#undef _mm_storeu_pd
#define _mm_storeu_pd(at, a) emulation::countedStore<16>(simde_mm_storeu_pd, at, a)
#undef _mm256_storeu_pd
#define _mm256_storeu_pd(at, a) emulation::countedStore<32>(simde_mm256_storeu_pd, at, a)
#undef _mm512_storeu_pd
#define _mm512_storeu_pd(at, a) emulation::countedStore<64>(simde_mm512_storeu_pd, at, a)
#undef _mm512_storeu_si512
#define _mm512_storeu_si512(at, a) emulation::countedStore<64>(simde_mm512_storeu_si512, at, a)

#endif

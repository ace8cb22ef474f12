// Which instruction-set sources this target builds, and how their code is
// marked for its instruction set. The only place the kernel tests the
// compiler and the target; kernels.h declares what each source defines.
//
// Every function of an instruction-set source carries its own target
// attribute (KERNEL_TARGET, KERNEL_INLINE), so the source builds for the
// baseline and selection.cpp decides at run time whether any of it runs.
//
// The tests build the same sources a second time against a portable
// emulation of the intrinsics, named by QUARVELMONDE_EMULATED_INTRINSICS, so
// that every row runs on any x86 processor. That build takes the attributes
// away: its code must not use the instructions it stands in for.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_TARGETS_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_TARGETS_H

// avx.cpp, avx2.cpp and avx512.cpp: GCC-compatible compilers on x86, either
// width.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUARVELMONDE_KERNELS_AVX 1
#define QUARVELMONDE_KERNELS_AVX512 1
#endif

// The baseline's SSE2 code: every x86 module has SSE2 (the 32-bit DLL is
// built for it); elsewhere the baseline is portable C++.
#if defined(__SSE2__)
#define QUARVELMONDE_KERNELS_SSE2 1
#endif

// Which module's table this build takes (rows.h): x86-64 (the Linux module
// and the 64-bit DLL), 32-bit x86 with SSE2 (the 32-bit DLL), or neither.
// QUARVELMONDE_TARGET_X86_64 also means sixteen vector registers and 64-bit
// general ones, which some kernels use where the 32-bit DLL cannot.
#if defined(QUARVELMONDE_KERNELS_AVX) && defined(__x86_64__)
#define QUARVELMONDE_TARGET_X86_64 1
#elif defined(QUARVELMONDE_KERNELS_AVX) && defined(QUARVELMONDE_KERNELS_SSE2)
#define QUARVELMONDE_TARGET_X86_32 1
#endif

// KERNEL_MADE_HERE(v) has vector v computed before this point: else the
// optimiser may sink work that only the path past a later branch uses into
// that path, keeping what it reads spilled until then.
// KERNEL_IN_VECTOR_REGISTERS(a, b) hides two vector constants from the
// optimiser, which would otherwise rebuild the operations that use them
// (a blend into a compare and a mask); the emulated build has no registers
// to name.
#if defined(QUARVELMONDE_EMULATED_INTRINSICS)
#define KERNEL_TARGET(features)
#define KERNEL_INLINE(features) __attribute__((always_inline)) inline
#define KERNEL_IN_VECTOR_REGISTERS(a, b)
#define KERNEL_MADE_HERE(value)
#else
#define KERNEL_TARGET(features) __attribute__((target(features)))
#define KERNEL_INLINE(features) __attribute__((target(features), always_inline)) inline
#define KERNEL_IN_VECTOR_REGISTERS(a, b) asm("" : "+x"(a), "+x"(b))
#define KERNEL_MADE_HERE(value) asm volatile("" : "+x"(value))
#endif

// KERNEL_HIDDEN_FROM_OPTIMISER(n) makes a general register's value unknown
// to the optimiser, so that code made from it is not folded into constants
// for each kernel that inlines it.
#define KERNEL_HIDDEN_FROM_OPTIMISER(value) asm("" : "+r"(value))

// The features of one AVX-512 kernel: F, BW, DQ and VL together.
#define AVX512_FEATURES "avx512f,avx512bw,avx512dq,avx512vl"

#endif

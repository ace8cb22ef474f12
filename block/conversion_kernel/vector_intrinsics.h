// The x86 vector intrinsics for the instruction-set sources: the compiler's
// own, or, in the tests' emulated build, the portable emulation that
// QUARVELMONDE_EMULATED_INTRINSICS names (block/conversion_kernel/targets.h).
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_VECTOR_INTRINSICS_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_VECTOR_INTRINSICS_H

#if defined(QUARVELMONDE_EMULATED_INTRINSICS)
#include QUARVELMONDE_EMULATED_INTRINSICS
#else
#include <immintrin.h>
#endif

#endif

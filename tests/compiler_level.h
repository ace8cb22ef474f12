// The instruction-set level of this processor as the compiler's runtime sees
// it (its own CPUID and XGETBV), an account independent of the module's.
#ifndef QUARVELMONDE_TESTS_COMPILER_LEVEL_H
#define QUARVELMONDE_TESTS_COMPILER_LEVEL_H

#include "block/conversion_kernel/selection.h"

namespace testing_support {

inline conversion::InstructionSet levelTheCompilerSees() {
    using conversion::InstructionSet;
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl")) {
        return InstructionSet::AVX512;
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx")) return InstructionSet::AVX2;
    if (__builtin_cpu_supports("avx")) return InstructionSet::AVX;
#endif
    return InstructionSet::BASELINE;
}

}  // namespace testing_support

#endif

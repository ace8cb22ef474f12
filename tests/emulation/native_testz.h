// ptest and vptest themselves, for checking the emulation's testz against
// them where the processor has SSE4.1 and AVX. Built apart from the
// emulation, which takes the intrinsics' names.
#ifndef QUARVELMONDE_TESTS_EMULATION_NATIVE_TESTZ_H
#define QUARVELMONDE_TESTS_EMULATION_NATIVE_TESTZ_H

#include <cstdint>

namespace emulation {

int nativeTestz128(const uint64_t* a, const uint64_t* b);  // two words each
int nativeTestz256(const uint64_t* a, const uint64_t* b);  // four words each

}  // namespace emulation

#endif

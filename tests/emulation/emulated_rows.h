// The kernel rows above the baseline, built a second time against the
// portable emulation of the intrinsics (tests/emulation/intrinsics.h), so
// that every row the module carries runs on any x86 processor. The module
// never links them: this build lives in a namespace of its own
// (emulated_conversion), and this header names none of its types.
#ifndef QUARVELMONDE_TESTS_EMULATION_EMULATED_ROWS_H
#define QUARVELMONDE_TESTS_EMULATION_EMULATED_ROWS_H

#include <cstddef>
#include <vector>

namespace emulated_rows {

using Kernel = std::ptrdiff_t (*)(const double* in, std::ptrdiff_t count, double* out);

// One row of the emulated build's selection table, its enums as their values
// (conversion::Direction and conversion::InstructionSet).
struct Row {
    int direction;
    int instructionSet;
    int firstBits;
    int lastBits;
    const Kernel* kernels;  // of its family, the first for firstBits
    int family;             // conversion::FamilyId
    int processors;         // conversion::ProcessorFamily
};

// The emulated build's rows above the baseline, in table order.
std::vector<Row> rows();

// The kernel the emulated build's table chooses for N at `instructionSet`,
// for a processor family (conversion::ProcessorFamily).
Kernel selectedKernel(int direction, int instructionSet, int numBits, int processors);

// Runs `kernel` and returns, for each of the `outSize` elements of `out`,
// how many vector stores covered it (the emulated build's intrinsics
// count them; its scalar stores are not seen).
std::vector<int> vectorStoresPerElement(Kernel kernel, const double* in, std::ptrdiff_t count, double* out,
                                        size_t outSize);

}  // namespace emulated_rows

#endif

// Which kernel converts which N on which instruction set: the rows of the one
// selection table (selection.cpp), for the tests and the reports that walk it.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_SELECTION_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_SELECTION_H

#include <cstddef>

#include "block/conversion_kernel/kernels.h"

namespace conversion {

enum class Direction { INTEGERS_IN, BITS_IN };

// In order: each needs the one before it.
enum class InstructionSet { BASELINE, AVX, AVX2 };
inline constexpr int INSTRUCTION_SET_COUNT = 3;

struct SelectionRow {
    Direction direction;
    InstructionSet instructionSet;
    int firstBits;  // the row serves N = firstBits to lastBits
    int lastBits;
    const Kernel* kernels;  // of its family, the first for firstBits
    Kernel forBits(int numBits) const { return kernels[numBits - firstBits]; }
};

// The rows of the table, `*count` of them.
const SelectionRow* selectionRows(size_t* count);

// The most the processor and the system support (AVX needs the system to save
// the 256-bit registers); read by the compiler's runtime when the module loads.
InstructionSet availableInstructionSet();

// The kernel for N that the table chooses on `instructionSet`.
Kernel selectedKernel(Direction direction, InstructionSet instructionSet, int numBits);

}  // namespace conversion

#endif

// Which kernel converts which N on which instruction set: the rows of the one
// selection table (selection.cpp), for the tests and the reports that walk it.
#ifndef QUARVELMONDE_BLOCK_CONVERSION_KERNEL_SELECTION_H
#define QUARVELMONDE_BLOCK_CONVERSION_KERNEL_SELECTION_H

#include <cstddef>
#include <cstdint>

#include "block/conversion_kernel/kernels.h"
#include "block/conversion_kernel/rows.h"

namespace conversion {

// The environment variable that lowers the instruction set the conversion
// uses, to one of the names instructionSetName gives ("baseline", "avx",
// "avx2", "avx512"). It can only lower the level: a name above what the
// processor runs, or an unknown one, leaves the processor's level.
inline constexpr char INSTRUCTION_SET_SETTING[] = "QUARVELMONDE_ISA";

struct SelectionRow {
    Direction direction;
    InstructionSet instructionSet;
    int firstBits;  // the row serves N = firstBits to lastBits
    int lastBits;
    const Kernel* kernels;  // of its family, the first for firstBits
    FamilyId family;        // its name: familyInfo(family).name
    ProcessorFamily processors;  // the processors it serves (ANY: every one)
    Kernel forBits(int numBits) const { return kernels[numBits - firstBits]; }
};

// The rows of the table, `*count` of them.
const SelectionRow* selectionRows(size_t* count);

// What the processor and its system say of themselves: CPUID for the
// instructions, and the register state the system saves (XGETBV) for the
// 256- and 512-bit registers and the mask registers.
struct ProcessorWords {
    uint32_t maxBasicLeaf;  // CPUID leaf 0, EAX
    uint32_t leaf1Ecx;      // CPUID leaf 1, ECX
    uint32_t leaf7Ebx;      // CPUID leaf 7 sub-leaf 0, EBX; 0 when leaf 7 is beyond maxBasicLeaf
    uint64_t xcr0;          // XCR0 (XGETBV 0); 0 unless leaf 1 ECX has OSXSAVE
    uint32_t vendor[3] = {};  // CPUID leaf 0, EBX, EDX, ECX: the vendor's twelve characters
    uint32_t leaf1Eax = 0;    // CPUID leaf 1, EAX: the family, model and stepping
};

// The level those words allow: a pure function, whatever they hold (it reads
// leaf 7 only when maxBasicLeaf reaches it, and XCR0 only under OSXSAVE).
InstructionSet instructionSetFor(const ProcessorWords& words);

// The processor family those words name, for the rows that only it takes:
// a pure function: for "AuthenticAMD", AMD_ZEN at families 17h to 19h (Zen
// to Zen 4) and AMD_ZEN5 from family 1Ah (Zen 5) on; ANY for every other
// processor.
ProcessorFamily processorFamilyFor(const ProcessorWords& words);

// How the words are read, replaceable so that the order of the reading is
// tested on made-up processors. Plain functions: the module keeps no state.
struct ProcessorReader {
    // CPUID of `leaf` and `subleaf` into EAX, EBX, ECX, EDX.
    void (*cpuid)(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]);
    // XGETBV of the extended control register `index`: faults unless the
    // system has turned XSAVE on, which leaf 1 ECX's OSXSAVE bit says.
    uint64_t (*xgetbv)(uint32_t index);
};

// The words `reader` gives: leaf 7 only when leaf 0 reaches it, XCR0 only
// when leaf 1 has OSXSAVE (its XSAVE bit, the processor's, is not enough).
ProcessorWords processorWordsFrom(const ProcessorReader& reader);

// This processor's words (all 0 where the target has no CPUID).
ProcessorWords processorWords();

// The most the processor and the system support: instructionSetFor of
// processorWords.
InstructionSet availableInstructionSet();

// The level `setting` (the value of INSTRUCTION_SET_SETTING, or null) asks
// for, never above `available`.
InstructionSet instructionSetForSetting(const char* setting, InstructionSet available);

// What the conversion uses: the available level lowered by the setting, read
// once, when the module loads, and fixed for the life of the process.
InstructionSet activeInstructionSet();

// This processor's family, read once when the module loads.
ProcessorFamily activeProcessorFamily();

// The kernel for N that the table chooses on `instructionSet`, for a
// processor of `family` (ANY: the rows every processor takes).
Kernel selectedKernel(Direction direction, InstructionSet instructionSet, int numBits,
                      ProcessorFamily family = ProcessorFamily::ANY);

// A block's groups on whole 64-byte lines: a load that straddles two lines
// costs two, and a store that does costs more too. A block of eight groups
// (eight integers in, eight groups of bits out) is N whole lines, so where
// the first block starts on a line every block does. From
// ELEMENTS_FOR_A_HEAD elements of groups on (W x N), groupsBeforeLine gives
// the fewest groups (fewer than eight) after which `groups` lies on a line's
// start, 0 where none does (N a multiple of 4 and `groups` 16 bytes past a
// line, say); below, and at N = 1, 0: there the head, a group at a time,
// costs more than the straddles it saves (on an EPYC Zen 5 at W = 256, N =
// 2-4, the kernels took up to 1.55 x their time without one, and at N = 1,
// W = 4096, the AVX kernel 1.10-1.13 x).
inline constexpr std::ptrdiff_t ELEMENTS_FOR_A_HEAD = 4096;
std::ptrdiff_t groupsBeforeLine(const double* groups, int numBits, std::ptrdiff_t count);

// The conversion as it calls a row's kernel: the groups before a line first
// (of the input for bits in, of the output for integers in), in a call of
// their own, then the rest; where the first call stops at a bad element, so
// does this one.
std::ptrdiff_t convertFromALine(Direction direction, Kernel kernel, const double* in, std::ptrdiff_t count, int numBits,
                                double* out);

// The environment variable that, set to anything but "" or "0" when the
// module loads, has it write one line to standard error: the line
// describeRows makes for the active level. Unset, the module writes nothing.
inline constexpr char REPORT_SETTING[] = "QUARVELMONDE_VERBOSE";

// The module's name and version, as its file carries them.
extern const char MODULE_VERSION[];

// One line, without its newline, into `text` (`size` bytes, cut to fit):
//   quarvelmonde 1.0.0 (quarvelmonde.mex): avx2 of avx512 (QUARVELMONDE_ISA)
//   on amd_zen; integers in: N = 1-10 avx2_four_to_a_block, ...; bits in: ...
// the version, the module whose table was built, the level the conversion
// runs and the processor's (with the setting named when it lowered the
// level), the processor family when it has rows of its own, and for each
// direction the family that serves each range of N.
void describeRows(char* text, size_t size, InstructionSet active, InstructionSet available,
                  ProcessorFamily family = ProcessorFamily::ANY);

}  // namespace conversion

#endif

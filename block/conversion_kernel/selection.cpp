// The one place where the conversion chooses its code: the built module's
// table of rows.h, for both directions, of which kernel serves which range
// of N on which instruction set, turned into kernels. On a given processor
// each N takes the row of the most capable instruction set it supports.
#include "block/conversion_kernel/selection.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "block/conversion_kernel.h"

#if defined(QUARVELMONDE_KERNELS_AVX)
#include <cpuid.h>
#endif

namespace conversion {

namespace {

// The kernels of a row of the built table.
constexpr SelectionRow selectionRowOf(const TableRow& row) {
    const FamilyKernels family = kernelsOf(row.family);
    return {row.direction,
            row.level,
            row.firstBits,
            row.lastBits,
            family.built ? family.kernels + (row.firstBits - family.firstBits) : nullptr,
            row.family,
            row.processors};
}

template <size_t... I>
constexpr std::array<SelectionRow, sizeof...(I)> selectionOf(std::index_sequence<I...>) {
    return {{selectionRowOf(BUILT_TABLE.rows[I])...}};
}

// The built module's table (rows.h), its rows with their kernels.
constexpr std::array<SelectionRow, BUILT_TABLE.count> SELECTION =
    selectionOf(std::make_index_sequence<BUILT_TABLE.count>{});

constexpr bool everyRowIsBuilt() {
    for (size_t r = 0; r < BUILT_TABLE.count; ++r) {
        if (!kernelsOf(BUILT_TABLE.rows[r].family).built) return false;
    }
    return true;
}
static_assert(everyRowIsBuilt(), "every family of the built table is compiled here");

// The rows' names and the module's, as constants: the report reads only
// these and the resolved table, so that the module carries no other table.
template <size_t... I>
constexpr std::array<const char*, sizeof...(I)> rowNamesOf(std::index_sequence<I...>) {
    return {{familyInfo(BUILT_TABLE.rows[I].family).name...}};
}
constexpr std::array<const char*, BUILT_TABLE.count> ROW_NAMES =
    rowNamesOf(std::make_index_sequence<BUILT_TABLE.count>{});
constexpr const char* MODULE_NAME = BUILT_TABLE.module;

// The table resolved when the module is built: for every direction,
// instruction set and N, the row that serves it, so that a call costs a few
// loads.
struct Choice {
    // By processor family, level, direction and N: for one processor and
    // level, both directions' rows lie together.
    signed char row[PROCESSOR_FAMILY_COUNT][INSTRUCTION_SET_COUNT][2][MAX_NUM_BITS + 1];
};
constexpr Choice resolve() {
    Choice choice{};
    for (int f = 0; f < PROCESSOR_FAMILY_COUNT; ++f) {
        for (int d = 0; d < 2; ++d) {
            for (int level = 0; level < INSTRUCTION_SET_COUNT; ++level) {
                for (int n = 0; n <= MAX_NUM_BITS; ++n) {
                    // The built table's rows are SELECTION's, in order.
                    choice.row[f][level][d][n] = static_cast<signed char>(
                        rowIndexServing(BUILT_TABLE, static_cast<Direction>(d), static_cast<InstructionSet>(level), n,
                                        static_cast<ProcessorFamily>(f)));
                }
            }
        }
    }
    return choice;
}
constexpr Choice CHOICE = resolve();

constexpr bool baselineServesEveryN() {
    for (const auto& family : CHOICE.row) {
        for (const auto& direction : family[static_cast<int>(InstructionSet::BASELINE)]) {
            for (int n = 1; n <= MAX_NUM_BITS; ++n) {
                if (direction[n] < 0) return false;
            }
        }
    }
    return true;
}
static_assert(baselineServesEveryN(), "the baseline serves every N in both directions");

}  // namespace

const SelectionRow* selectionRows(size_t* count) {
    *count = SELECTION.size();
    return SELECTION.data();
}

InstructionSet instructionSetFor(const ProcessorWords& words) {
    // Leaf 1, ECX: the system uses XSAVE (27), AVX (28).
    constexpr uint32_t OSXSAVE = 1u << 27, AVX = 1u << 28;
    // XCR0: SSE and the upper halves of the 256-bit registers (1, 2); the mask
    // registers, the upper halves of ZMM0-15 and ZMM16-31 (5 to 7).
    constexpr uint64_t YMM_STATE = 0x06, ZMM_STATE = 0xE6;
    // Leaf 7 sub-leaf 0, EBX: AVX2 (5), AVX-512 F (16), DQ (17), BW (30), VL (31).
    constexpr uint32_t AVX2 = 1u << 5, AVX512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
    if ((words.leaf1Ecx & (OSXSAVE | AVX)) != (OSXSAVE | AVX)) return InstructionSet::BASELINE;
    if ((words.xcr0 & YMM_STATE) != YMM_STATE) return InstructionSet::BASELINE;
    if (words.maxBasicLeaf < 7 || (words.leaf7Ebx & AVX2) == 0) return InstructionSet::AVX;
    if ((words.leaf7Ebx & AVX512) == AVX512 && (words.xcr0 & ZMM_STATE) == ZMM_STATE) return InstructionSet::AVX512;
    return InstructionSet::AVX2;
}

ProcessorFamily processorFamilyFor(const ProcessorWords& words) {
    // "AuthenticAMD" as leaf 0 gives it, in EBX, EDX, ECX.
    constexpr uint32_t AMD[3] = {0x68747541, 0x69746e65, 0x444d4163};
    const bool amd = words.vendor[0] == AMD[0] && words.vendor[1] == AMD[1] && words.vendor[2] == AMD[2];
    const uint32_t baseFamily = (words.leaf1Eax >> 8) & 0xF;
    const uint32_t family = baseFamily == 0xF ? baseFamily + ((words.leaf1Eax >> 20) & 0xFF) : baseFamily;
    if (!amd || family < 0x17) return ProcessorFamily::ANY;
    return family < 0x1A ? ProcessorFamily::AMD_ZEN : ProcessorFamily::AMD_ZEN5;
}

ProcessorWords processorWordsFrom(const ProcessorReader& reader) {
    constexpr uint32_t OSXSAVE = 1u << 27;
    ProcessorWords words{};
    uint32_t registers[4] = {};
    reader.cpuid(0, 0, registers);
    words.maxBasicLeaf = registers[0];
    words.vendor[0] = registers[1];
    words.vendor[1] = registers[3];
    words.vendor[2] = registers[2];
    if (words.maxBasicLeaf == 0) return words;
    reader.cpuid(1, 0, registers);
    words.leaf1Eax = registers[0];
    words.leaf1Ecx = registers[2];
    if (words.maxBasicLeaf >= 7) {
        reader.cpuid(7, 0, registers);
        words.leaf7Ebx = registers[1];
    }
    if ((words.leaf1Ecx & OSXSAVE) != 0) words.xcr0 = reader.xgetbv(0);
    return words;
}

#if defined(QUARVELMONDE_KERNELS_AVX)
namespace {
void processorCpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid_count(leaf, subleaf, &eax, &ebx, &ecx, &edx)) eax = ebx = ecx = edx = 0;
    registers[0] = eax;
    registers[1] = ebx;
    registers[2] = ecx;
    registers[3] = edx;
}

uint64_t processorXgetbv(uint32_t index) {
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(index));
    return (static_cast<uint64_t>(high) << 32) | low;
}
}  // namespace
#endif

ProcessorWords processorWords() {
#if defined(QUARVELMONDE_KERNELS_AVX)
    return processorWordsFrom(ProcessorReader{processorCpuid, processorXgetbv});
#else
    return ProcessorWords{};
#endif
}

InstructionSet availableInstructionSet() {
#if defined(QUARVELMONDE_KERNELS_AVX)
    return instructionSetFor(processorWords());
#else
    return InstructionSet::BASELINE;
#endif
}

InstructionSet instructionSetForSetting(const char* setting, InstructionSet available) {
    if (setting == nullptr) return available;
    for (int level = 0; level < static_cast<int>(available); ++level) {
        if (std::strcmp(setting, instructionSetName(static_cast<InstructionSet>(level))) == 0) {
            return static_cast<InstructionSet>(level);
        }
    }
    return available;
}

#if !defined(QUARVELMONDE_VERSION)
#define QUARVELMONDE_VERSION "(no version)"
#endif
// Kept whole in every module file, so that `strings` finds the version.
__attribute__((used)) extern const char MODULE_VERSION[] = "quarvelmonde " QUARVELMONDE_VERSION;

namespace {
// Appends what fits of `pieces` to the text so far, keeping it terminated.
// Cold, as the report that uses it: it runs once, when asked, and is kept
// small, for every byte counts against the module's size.
__attribute__((cold, noinline)) void appendPieces(char* text, size_t size, size_t* used,
                                                  std::initializer_list<const char*> pieces) {
    for (const char* piece : pieces) {
        while (*piece != '\0' && *used + 1 < size) text[(*used)++] = *piece++;
    }
    text[*used] = '\0';
}
}  // namespace

__attribute__((cold)) void describeRows(char* text, size_t size, InstructionSet active, InstructionSet available,
                                        ProcessorFamily family) {
    if (size == 0) return;
    size_t used = 0;
    appendPieces(
        text, size, &used,
        {MODULE_VERSION, " (", MODULE_NAME, "): ", instructionSetName(active), " of ", instructionSetName(available),
         active != available ? " (" : "", active != available ? INSTRUCTION_SET_SETTING : "",
         active != available ? ")" : "", family != ProcessorFamily::ANY ? " on " : "",
         family != ProcessorFamily::ANY ? processorFamilyName(family) : ""});
    for (Direction direction : {Direction::INTEGERS_IN, Direction::BITS_IN}) {
        appendPieces(text, size, &used, {direction == Direction::INTEGERS_IN ? "; integers in:" : "; bits in:"});
        const signed char* rowOf =
            CHOICE.row[static_cast<int>(family)][static_cast<int>(active)][static_cast<int>(direction)];
        for (int n = MIN_NUM_BITS; n <= MAX_NUM_BITS;) {
            const int row = rowOf[n];
            int last = n;
            // Rows of one family read as one range.
            while (last < MAX_NUM_BITS && ROW_NAMES[rowOf[last + 1]] == ROW_NAMES[row]) ++last;
            char number[32];
            std::snprintf(number, sizeof number, n == last ? "%d" : "%d-%d", n, last);
            appendPieces(text, size, &used, {n == MIN_NUM_BITS ? " N = " : ", N = ", number, " ", ROW_NAMES[row]});
            n = last + 1;
        }
    }
}

namespace {
// Read when the module loads, before any call can reach it, and constant from
// then on: the processor's words once, and all that follows from them.
const ProcessorWords LOADED_WORDS = processorWords();
const InstructionSet AVAILABLE_LEVEL = instructionSetFor(LOADED_WORDS);
const InstructionSet ACTIVE_LEVEL = instructionSetForSetting(std::getenv(INSTRUCTION_SET_SETTING), AVAILABLE_LEVEL);
inline InstructionSet activeLevel() { return ACTIVE_LEVEL; }
const ProcessorFamily ACTIVE_FAMILY = processorFamilyFor(LOADED_WORDS);
// This processor's rows at that level, both directions: a step pays one
// load for the choice.
const signed char (*const ACTIVE_ROWS)[MAX_NUM_BITS + 1] =
    CHOICE.row[static_cast<int>(ACTIVE_FAMILY)][static_cast<int>(ACTIVE_LEVEL)];
inline Kernel activeKernel(Direction direction, int numBits) {
    return SELECTION[ACTIVE_ROWS[static_cast<int>(direction)][numBits]].forBits(numBits);
}

// Said once, when the module loads and only when asked (REPORT_SETTING).
__attribute__((cold)) bool reportWhenAsked() {
    const char* setting = std::getenv(REPORT_SETTING);
    if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "0") == 0) return false;
    char line[1024];
    describeRows(line, sizeof line, ACTIVE_LEVEL, AVAILABLE_LEVEL, ACTIVE_FAMILY);
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
    return true;
}
const bool REPORTED = reportWhenAsked();
}  // namespace

InstructionSet activeInstructionSet() { return activeLevel(); }

ProcessorFamily activeProcessorFamily() { return ACTIVE_FAMILY; }

Kernel selectedKernel(Direction direction, InstructionSet instructionSet, int numBits, ProcessorFamily family) {
    const int row =
        CHOICE.row[static_cast<int>(family)][static_cast<int>(instructionSet)][static_cast<int>(direction)][numBits];
    return SELECTION[row].forBits(numBits);
}

std::ptrdiff_t groupsBeforeLine(const double* groups, int numBits, std::ptrdiff_t count) {
    constexpr uintptr_t LINE = 64;
    if (count * numBits < ELEMENTS_FOR_A_HEAD || numBits < 2) return 0;
    const uintptr_t address = reinterpret_cast<uintptr_t>(groups);
    for (int head = 0; head < 8; ++head) {
        if ((address + sizeof(double) * static_cast<uintptr_t>(numBits * head)) % LINE == 0) return head;
    }
    return 0;
}

std::ptrdiff_t convertFromALine(Direction direction, Kernel kernel, const double* in, std::ptrdiff_t count, int numBits,
                                double* out) {
    // The buffer of groups, and how far each side moves a group.
    const bool integersIn = direction == Direction::INTEGERS_IN;
    const std::ptrdiff_t inStep = integersIn ? 1 : numBits;
    const std::ptrdiff_t outStep = integersIn ? numBits : 1;
    const std::ptrdiff_t head = groupsBeforeLine(integersIn ? out : in, numBits, count);
    if (head > 0) {
        const std::ptrdiff_t converted = kernel(in, head, out);
        if (converted < head) return converted;
    }
    return head + kernel(in + head * inStep, count - head, out + head * outStep);
}

// A short call, W = 1 above all, goes straight to the kernel: no head to
// look for.
std::ptrdiff_t integersToBits(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    const Kernel kernel = activeKernel(Direction::INTEGERS_IN, numBits);
    if (count * numBits < ELEMENTS_FOR_A_HEAD) return kernel(in, count, out);
    return convertFromALine(Direction::INTEGERS_IN, kernel, in, count, numBits, out);
}

std::ptrdiff_t bitsToIntegers(const double* in, std::ptrdiff_t count, int numBits, double* out) {
    const Kernel kernel = activeKernel(Direction::BITS_IN, numBits);
    if (count * numBits < ELEMENTS_FOR_A_HEAD) return kernel(in, count, out);
    return convertFromALine(Direction::BITS_IN, kernel, in, count, numBits, out);
}

}  // namespace conversion

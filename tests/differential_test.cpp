// Every row of the kernel selection table against the reference loops, for
// every N the row serves: seeded random inputs, valid and with each kind of
// bad element at random places, and a bad element at every position of every
// block; the whole output buffer (including what must keep its old value) and
// the stop index must agree. Then the output step, called directly: the
// rows are reached through the static library, which the module file hides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "block/conversion_kernel.h"
#include "block/conversion_kernel/kernels.h"
#include "block/conversion_kernel/reference.h"
#include "block/conversion_kernel/selection.h"
#include "tests/block_fixture.h"
#include "tests/compiler_level.h"
#if defined(QUARVELMONDE_EMULATED_ROWS)
#include "tests/emulation/emulated_rows.h"
#endif

namespace conversion {
// A row as a failing test prints it: direction, level, N and family.
void PrintTo(const SelectionRow& row, std::ostream* os) {
    *os << directionName(row.direction) << " " << instructionSetName(row.instructionSet) << " N = " << row.firstBits
        << "-" << row.lastBits << ": " << familyInfo(row.family).name
        << (row.processors == ProcessorFamily::ANY ? "" : std::string(", on ") + processorFamilyName(row.processors));
}
}  // namespace conversion

namespace {

using conversion::Direction;
using conversion::InstructionSet;
using conversion::SelectionRow;

constexpr double OLD = -7.25;
constexpr int TRIALS_PER_N = 40;
// Two blocks of 32 (the widest block a kernel takes) and three left over, so
// that every kernel's block loops and its tail all run.
constexpr int COUNT_FOR_POSITIONS = 67;
const char* const RANGE_TEXT =
    "Input must be an integer in the range of 0 to (2^(number of bits per integer) - 1).";
const char* const BINARY_TEXT = "Input must be binary.";

double badInteger(size_t kind, int n) {
    const double max = maxIntegerForBits(n);
    // 2^52 and -2^51, added to 2^52, give sums one binade up and one down
    // whose low bits are clear: a test by that sum must see the exponent.
    const double kinds[] = {max + 1,   -1.0,  0.5,     max - 0.5,          std::nan(""),       HUGE_VAL,
                            -HUGE_VAL, 1e300, -1e-300, 4503599627370496.0, -2251799813685248.0};
    return kinds[kind % std::size(kinds)];
}

double badBit(size_t kind) {
    // The neighbours of 1.0 and the smallest denormal: a validity test by
    // arithmetic that rounds them to zero accepts them.
    const double kinds[] = {
        2.0, -1.0, 0.5, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e-300, 0.9999999999999999, 1.0000000000000002, 4.9e-324};
    return kinds[kind % std::size(kinds)];
}

// Valid input for `count` integers or groups; -0.0 in places when asked.
enum class MinusZeros { NONE, IN_PLACES };
std::vector<double> validInput(std::mt19937& random, Direction direction, int n, int count, MinusZeros zeros) {
    const bool minusZeros = zeros == MinusZeros::IN_PLACES;
    std::vector<double> input;
    if (direction == Direction::INTEGERS_IN) {
        std::uniform_int_distribution<uint32_t> value(0, static_cast<uint32_t>(maxIntegerForBits(n)));
        for (int i = 0; i < count; ++i) input.push_back(minusZeros && i % 2 ? -0.0 : value(random));
    } else {
        std::uniform_int_distribution<int> bit(0, 1);
        for (int i = 0; i < count * n; ++i) input.push_back(minusZeros && i % 3 ? -0.0 : bit(random));
    }
    return input;
}

// Runs `kernel` and the reference on the same input into buffers of OLD, and
// checks the stop index and every element, sign included.
void expectAgreement(const SelectionRow& row, int n, int count, const std::vector<double>& input,
                     const std::string& where) {
    const bool integersIn = row.direction == Direction::INTEGERS_IN;
    const size_t outSize = integersIn ? static_cast<size_t>(count) * n : static_cast<size_t>(count);
    std::vector<double> expected(outSize, OLD);
    std::vector<double> actual(outSize, OLD);
    const std::ptrdiff_t referenceStop =
        integersIn ? conversion::integersToBitsReference(input.data(), count, n, expected.data())
                   : conversion::bitsToIntegersReference(input.data(), count, n, expected.data());
    const std::ptrdiff_t stop = row.forBits(n)(input.data(), count, actual.data());
    ASSERT_EQ(stop, referenceStop) << where;
    for (size_t i = 0; i < outSize; ++i) {
        ASSERT_EQ(std::signbit(actual[i]), std::signbit(expected[i])) << where << ", element " << i;
        ASSERT_EQ(actual[i], expected[i]) << where << ", element " << i;
    }
}

std::string rowName(const SelectionRow& row) {
    return std::string(conversion::directionName(row.direction)) + "_" +
           conversion::instructionSetName(row.instructionSet) + "_n" + std::to_string(row.firstBits) + "_to_" +
           std::to_string(row.lastBits) + "_" + conversion::familyInfo(row.family).name +
           (row.processors == conversion::ProcessorFamily::ANY
                ? ""
                : std::string("_on_") + conversion::processorFamilyName(row.processors));
}

std::vector<SelectionRow> everyRow() {
    size_t count = 0;
    const SelectionRow* rows = conversion::selectionRows(&count);
    return std::vector<SelectionRow>(rows, rows + count);
}

// The rows above the baseline built against the emulation of the
// intrinsics: they run on any x86 processor, whatever it has.
std::vector<SelectionRow> emulatedRows() {
    std::vector<SelectionRow> rows;
#if defined(QUARVELMONDE_EMULATED_ROWS)
    for (const emulated_rows::Row& r : emulated_rows::rows()) {
        rows.push_back({static_cast<Direction>(r.direction), static_cast<InstructionSet>(r.instructionSet), r.firstBits,
                        r.lastBits, r.kernels, static_cast<conversion::FamilyId>(r.family),
                        static_cast<conversion::ProcessorFamily>(r.processors)});
    }
#endif
    return rows;
}

bool isEmulated(const SelectionRow& row) {
    for (const SelectionRow& e : emulatedRows()) {
        if (e.kernels == row.kernels) return true;
    }
    return false;
}

// A native row the processor lacks cannot run here; its emulated build runs
// in its place (Emulated/...), and EveryRowAboveTheBaselineHasItsEmulatedBuild
// holds that.
class SelectionRows : public ::testing::TestWithParam<SelectionRow> {
protected:
    void SetUp() override {
        if (GetParam().instructionSet > conversion::availableInstructionSet() && !isEmulated(GetParam())) {
            GTEST_SKIP() << "this processor does not run " << rowName(GetParam()) << " natively";
        }
    }
};

TEST_P(SelectionRows, AgreeWithTheReferenceOnRandomInput) {
    const SelectionRow& row = GetParam();
    std::mt19937 random(0x5EED0000u + static_cast<unsigned>(row.firstBits) * 7u + static_cast<unsigned>(row.direction));
    for (int n = row.firstBits; n <= row.lastBits; ++n) {
        for (int trial = 0; trial < TRIALS_PER_N; ++trial) {
            const int count = std::uniform_int_distribution<int>(1, 80)(random);
            std::vector<double> input =
                validInput(random, row.direction, n, count, trial % 7 == 0 ? MinusZeros::IN_PLACES : MinusZeros::NONE);
            if (trial % 3 != 0) {
                const size_t at = std::uniform_int_distribution<size_t>(0, input.size() - 1)(random);
                const size_t kind = std::uniform_int_distribution<size_t>(0, 100)(random);
                input[at] = row.direction == Direction::INTEGERS_IN ? badInteger(kind, n) : badBit(kind);
            }
            expectAgreement(row, n, count, input, "N = " + std::to_string(n) + ", trial " + std::to_string(trial));
        }
    }
}

// The valid elements around the bad one: random, or all of one value, so
// that a test which only looks for one value (a chunk's 1.0s, or its 0s)
// meets a block holding nothing else.
enum class Around { RANDOM, ALL_ZEROS, ALL_ONES };

std::vector<double> validAround(std::mt19937& random, Direction direction, int n, Around around) {
    if (around == Around::RANDOM) return validInput(random, direction, n, COUNT_FOR_POSITIONS, MinusZeros::NONE);
    const bool integersIn = direction == Direction::INTEGERS_IN;
    const double one = integersIn ? maxIntegerForBits(n) : 1.0;  // every bit set
    return std::vector<double>(integersIn ? COUNT_FOR_POSITIONS : static_cast<size_t>(COUNT_FOR_POSITIONS) * n,
                               around == Around::ALL_ONES ? one : 0.0);
}

TEST_P(SelectionRows, AgreeWithTheReferenceWithABadElementAtEveryPosition) {
    const SelectionRow& row = GetParam();
    std::mt19937 random(0xB10C0000u + static_cast<unsigned>(row.firstBits));
    for (int n = row.firstBits; n <= row.lastBits; ++n) {
        for (Around around : {Around::RANDOM, Around::ALL_ZEROS, Around::ALL_ONES}) {
            const char* aroundName = around == Around::RANDOM      ? "random"
                                     : around == Around::ALL_ZEROS ? "all zeros"
                                                                   : "all ones";
            const std::vector<double> valid = validAround(random, row.direction, n, around);
            expectAgreement(row, n, COUNT_FOR_POSITIONS, valid, "N = " + std::to_string(n) + ", " + aroundName);
            for (size_t at = 0; at < valid.size(); ++at) {
                std::vector<double> input = valid;
                input[at] = row.direction == Direction::INTEGERS_IN ? badInteger(at, n) : badBit(at);
                expectAgreement(
                    row, n, COUNT_FOR_POSITIONS, input,
                    "N = " + std::to_string(n) + ", " + aroundName + ", bad element at " + std::to_string(at));
            }
        }
    }
}

// A row's kernel as the conversion calls it, from a head that brings its
// blocks onto a line (the input's for bits in, the output's for integers
// in): that buffer placed at each of the eight offsets of a double within a
// line, a bad element at the first and the last element of each of the
// first nine groups (the head, the group after it, and the first block),
// and none at all; nothing of the buffer around the output written.
TEST_P(SelectionRows, AgreeWithTheReferenceFromEveryOffsetInALine) {
    const SelectionRow& row = GetParam();
    const bool integersIn = row.direction == Direction::INTEGERS_IN;
    std::mt19937 random(0x11AE0000u + static_cast<unsigned>(row.firstBits) + static_cast<unsigned>(row.direction));
    for (int n = row.firstBits; n <= row.lastBits; ++n) {
        const int count = static_cast<int>(conversion::ELEMENTS_FOR_A_HEAD) / n + 11;
        const std::vector<double> valid = validInput(random, row.direction, n, count, MinusZeros::NONE);
        const size_t groups = static_cast<size_t>(count) * n;  // the size of the buffer of groups
        const size_t outSize = integersIn ? groups : count;
        std::vector<double> buffer(groups + 16);
        double* const line =
            reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(buffer.data()) + 63) & ~uintptr_t{63});
        std::vector<size_t> positions = {valid.size()};  // none
        for (int g = 0; g < 9; ++g) {
            positions.push_back(integersIn ? static_cast<size_t>(g) : static_cast<size_t>(g) * n);
            if (!integersIn) positions.push_back(static_cast<size_t>(g) * n + n - 1);
        }
        for (int offset = 0; offset < 8; ++offset) {
            for (size_t at : positions) {
                std::vector<double> input = valid, expected(outSize, OLD), actual(outSize, OLD);
                if (at < input.size()) input[at] = integersIn ? badInteger(at + offset, n) : badBit(at + offset);
                // The buffer of groups at the offset: the input for bits in, the output for integers in.
                const double* in = input.data();
                double* out = actual.data();
                if (integersIn) {
                    std::fill(buffer.begin(), buffer.end(), OLD);
                    out = line + offset;
                } else {
                    std::copy(input.begin(), input.end(), line + offset);
                    in = line + offset;
                }
                const std::ptrdiff_t referenceStop =
                    integersIn ? conversion::integersToBitsReference(in, count, n, expected.data())
                               : conversion::bitsToIntegersReference(in, count, n, expected.data());
                const std::ptrdiff_t stop =
                    conversion::convertFromALine(row.direction, row.forBits(n), in, count, n, out);
                if (integersIn) std::copy(out, out + groups, actual.begin());
                const std::string where = "N = " + std::to_string(n) + ", offset " + std::to_string(offset) +
                                          ", bad element at " + std::to_string(at);
                ASSERT_EQ(stop, referenceStop) << where;
                ASSERT_EQ(actual, expected) << where;
                if (integersIn) {
                    // Nothing written around the output, in the lines it shares with the rest of the buffer.
                    const auto untouched = [](double x) { return x == OLD; };
                    ASSERT_TRUE(std::all_of(buffer.data(), out, untouched)) << where << ": before the output";
                    ASSERT_TRUE(std::all_of(out + groups, buffer.data() + buffer.size(), untouched))
                        << where << ": after the output";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SelectionRows, ::testing::ValuesIn(everyRow()),
                         [](const auto& info) { return rowName(info.param); });

// Bits in, an input long enough that a kernel may prefetch the lines ahead
// of its loads (a mebibyte): valid, and with a bad element in its middle or
// among the last blocks, which have none ahead of them to prefetch.
class FarInputRows : public SelectionRows {};

TEST_P(FarInputRows, AgreeWithTheReference) {
    const SelectionRow& row = GetParam();
    std::mt19937 random(0xFA400000u + static_cast<unsigned>(row.firstBits));
    for (int n = row.firstBits; n <= row.lastBits; ++n) {
        const int count = static_cast<int>(conversion::FAR_INPUT_ELEMENTS / n) + 11;
        const std::vector<double> valid = validInput(random, row.direction, n, count, MinusZeros::NONE);
        const std::string where = "N = " + std::to_string(n);
        expectAgreement(row, n, count, valid, where);
        for (size_t at : {valid.size() / 2, valid.size() - 20}) {
            std::vector<double> input = valid;
            input[at] = badBit(at);
            expectAgreement(row, n, count, input, where + ", bad element at " + std::to_string(at));
        }
    }
}

std::vector<SelectionRow> bitsInOf(std::vector<SelectionRow> rows) {
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const SelectionRow& row) { return row.direction != Direction::BITS_IN; }),
               rows.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, FarInputRows, ::testing::ValuesIn(bitsInOf(everyRow())),
                         [](const auto& info) { return rowName(info.param); });

#if defined(QUARVELMONDE_EMULATED_ROWS)
INSTANTIATE_TEST_SUITE_P(Emulated, SelectionRows, ::testing::ValuesIn(emulatedRows()),
                         [](const auto& info) { return "emulated_" + rowName(info.param); });
INSTANTIATE_TEST_SUITE_P(Emulated, FarInputRows, ::testing::ValuesIn(bitsInOf(emulatedRows())),
                         [](const auto& info) { return "emulated_" + rowName(info.param); });

// Each output element written at most once, counted where the emulated
// build sees every vector store: the blocks, the groups the blocks leave,
// and a block cut short by a bad element, which then goes one at a time.
class EmulatedRowStores : public ::testing::TestWithParam<SelectionRow> {};

TEST_P(EmulatedRowStores, WriteEachOutputElementAtMostOnce) {
    const SelectionRow& row = GetParam();
    const bool integersIn = row.direction == Direction::INTEGERS_IN;
    std::mt19937 random(0x0CE00000u + static_cast<unsigned>(row.firstBits) + static_cast<unsigned>(row.direction));
    for (int n = row.firstBits; n <= row.lastBits; ++n) {
        const size_t outSize = integersIn ? static_cast<size_t>(COUNT_FOR_POSITIONS) * n : COUNT_FOR_POSITIONS;
        std::vector<double> input = validInput(random, row.direction, n, COUNT_FOR_POSITIONS, MinusZeros::NONE);
        for (bool withBadElement : {false, true}) {
            constexpr size_t BAD_GROUP = 37;
            if (withBadElement)
                input[integersIn ? BAD_GROUP : BAD_GROUP * n] = integersIn ? badInteger(0, n) : badBit(0);
            const std::string where =
                "N = " + std::to_string(n) + (withBadElement ? ", a bad element in group 37" : "");
            std::vector<double> out(outSize, OLD);
            const std::vector<int> stores = emulated_rows::vectorStoresPerElement(
                row.forBits(n), input.data(), COUNT_FOR_POSITIONS, out.data(), outSize);
            for (size_t e = 0; e < outSize; ++e) {
                ASSERT_LE(stores[e], 1) << where << ": element " << e << " stored " << stores[e] << " times";
            }
            // Integers in, every row writes its blocks by vector stores: a count that saw none saw nothing.
            if (integersIn) {
                EXPECT_GT(std::count(stores.begin(), stores.end(), 1), 0) << where;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Emulated, EmulatedRowStores, ::testing::ValuesIn(emulatedRows()),
                         [](const auto& info) { return "emulated_" + rowName(info.param); });
#endif

// Every row of the module's table runs in this suite on any processor:
// natively where it has the row's instruction set, and always through the
// row's emulated build, which must therefore hold every row above the
// baseline (whatever this processor has, so that one lacking there fails
// everywhere, not only where it could not run natively).
TEST(SelectionTable, EveryRowAboveTheBaselineHasItsEmulatedBuild) {
    const std::vector<SelectionRow> emulated = emulatedRows();
    for (const SelectionRow& row : everyRow()) {
        if (row.instructionSet == InstructionSet::BASELINE) continue;
        bool found = false;
        for (const SelectionRow& e : emulated) {
            found = found || (e.direction == row.direction && e.instructionSet == row.instructionSet &&
                              e.firstBits == row.firstBits && e.lastBits == row.lastBits);
        }
        EXPECT_TRUE(found) << rowName(row) << " has no emulated build, so it cannot run on a processor without it";
    }
}

// The baseline for bits in where the target has no SSE2, which the table of
// an x86 build leaves out: run as a row of its own.
INSTANTIATE_TEST_SUITE_P(WithoutSse2, SelectionRows,
                         ::testing::Values(SelectionRow{Direction::BITS_IN, InstructionSet::BASELINE, 1, MAX_NUM_BITS,
                                                        conversion::BITS_IN_ONE_AT_A_TIME.kernels.data(),
                                                        conversion::FamilyId::BITS_IN_ONE_AT_A_TIME,
                                                        conversion::ProcessorFamily::ANY}),
                         [](const auto& info) { return rowName(info.param); });

std::vector<conversion::ProcessorFamily> everyProcessorFamily() {
    std::vector<conversion::ProcessorFamily> all;
    for (int f = 0; f < conversion::PROCESSOR_FAMILY_COUNT; ++f)
        all.push_back(static_cast<conversion::ProcessorFamily>(f));
    return all;
}

TEST(SelectionTable, EachDirectionServesEveryNOnEveryInstructionSet) {
    const std::vector<SelectionRow> table = everyRow();
    for (conversion::ProcessorFamily processors : everyProcessorFamily()) {
        for (Direction direction : {Direction::INTEGERS_IN, Direction::BITS_IN}) {
            for (InstructionSet set :
                 {InstructionSet::BASELINE, InstructionSet::AVX, InstructionSet::AVX2, InstructionSet::AVX512}) {
                for (int n = 1; n <= 31; ++n) {
                    int rows = 0;
                    for (const SelectionRow& row : table) {
                        rows += row.direction == direction && row.instructionSet == set && row.firstBits <= n &&
                                n <= row.lastBits && row.processors == processors;
                    }
                    EXPECT_LE(rows, 1) << "N = " << n << " is served twice on one instruction set";
                    EXPECT_NE(conversion::selectedKernel(direction, set, n, processors), nullptr) << "N = " << n;
                }
            }
        }
    }
}

// Which family each module's table must pick, written out by hand apart
// from rows.h, so that a fault in any module's choice (every level taking
// the highest row, a row serving the wrong N, a 32-bit entry changed) shows
// in every build, whichever module it makes. The selection itself never
// checks the processor: that is availableInstructionSet's part.
struct ExpectedChoice {
    std::string name;
    Direction direction;
    InstructionSet level;
    int firstBits;
    int lastBits;
    conversion::FamilyId family;
};

// For the x86-64 modules or the 32-bit DLL, on a processor of `processors`.
std::vector<ExpectedChoice> expectedChoices(bool x86_64, conversion::ProcessorFamily processors) {
    using conversion::FamilyId;
    constexpr Direction INTS = Direction::INTEGERS_IN;
    constexpr Direction BITS = Direction::BITS_IN;
    constexpr InstructionSet BASELINE = InstructionSet::BASELINE, AVX = InstructionSet::AVX,
                             AVX2 = InstructionSet::AVX2, AVX512 = InstructionSet::AVX512;
    std::vector<ExpectedChoice> choices = {
        {"one_bit_chunks", INTS, BASELINE, 1, 1, FamilyId::INTEGERS_IN_ONE_BIT_CHUNKS},
        {"avx_four_groups", INTS, AVX, 1, 1, FamilyId::BITS_IN_AVX_FOUR_GROUPS},
        {"nibble_blocks", INTS, BASELINE, 2, 31, FamilyId::INTEGERS_IN_NIBBLE_BLOCKS},
        {"avx_nibble_blocks", INTS, AVX, 2, 31, FamilyId::INTEGERS_IN_AVX_NIBBLE_BLOCKS},
        {"avx2_four_to_a_block", INTS, AVX2, 1, 10, FamilyId::INTEGERS_IN_AVX2_FOUR_TO_A_BLOCK},
        {"avx2_shift_blend", INTS, AVX2, 11, 31, FamilyId::INTEGERS_IN_AVX2_SHIFT_BLEND},
        {"avx512_one_bit", INTS, AVX512, 1, 1, FamilyId::BOTH_WAYS_AVX512_ONE_BIT},
        {"sse2_four_groups", BITS, BASELINE, 1, 7, FamilyId::BITS_IN_SSE2_FOUR_GROUPS},
        {"sse2_by_bytes", BITS, BASELINE, 8, 31, FamilyId::BITS_IN_SSE2_BY_BYTES},
        {"avx_four_groups", BITS, AVX, 1, 7, FamilyId::BITS_IN_AVX_FOUR_GROUPS},
        {"avx_by_bytes", BITS, AVX, 8, 31, FamilyId::BITS_IN_AVX_BY_BYTES},
        {"avx_four_groups", BITS, AVX2, 1, 7, FamilyId::BITS_IN_AVX_FOUR_GROUPS},
        {"avx512_one_bit", BITS, AVX512, 1, 1, FamilyId::BOTH_WAYS_AVX512_ONE_BIT},
        {"avx512_two_bits", BITS, AVX512, 2, 2, FamilyId::BITS_IN_AVX512_TWO_BITS},
        {"avx512_eight_groups", BITS, AVX512, 3, 31, FamilyId::BITS_IN_AVX512_EIGHT_GROUPS},
    };
    choices.push_back(
        {"avx512_rotations_or_byte_tests", INTS, AVX512, 2, 31, FamilyId::INTEGERS_IN_AVX512_ROTATIONS_OR_BYTE_TESTS});
    // Bits in at AVX2, N = 8 to 31: the eight groups but at the N where an
    // AVX row serves, which differ by module and processor.
    struct AvxRowAt {
        int n;
        FamilyId family;
    };
    constexpr FamilyId BY_BYTES = FamilyId::BITS_IN_AVX_BY_BYTES;
    std::vector<AvxRowAt> avxRows;
    switch (processors) {
        case conversion::ProcessorFamily::ANY:
            avxRows = x86_64 ? std::vector<AvxRowAt>{{24, BY_BYTES}} : std::vector<AvxRowAt>{{16, BY_BYTES}};
            break;
        case conversion::ProcessorFamily::AMD_ZEN:
            avxRows = x86_64 ? std::vector<AvxRowAt>{{16, BY_BYTES}, {24, BY_BYTES}, {25, BY_BYTES}, {26, BY_BYTES}}
                             : std::vector<AvxRowAt>{{8, BY_BYTES}};
            break;
        case conversion::ProcessorFamily::AMD_ZEN5:
            avxRows = x86_64 ? std::vector<AvxRowAt>{{24, BY_BYTES}, {25, BY_BYTES}, {26, BY_BYTES}}
                             : std::vector<AvxRowAt>{};
            break;
    }
    auto familyAt = [&avxRows](int n) {
        for (const AvxRowAt& row : avxRows) {
            if (row.n == n) return row.family;
        }
        return FamilyId::BITS_IN_AVX2_EIGHT_GROUPS;
    };
    for (int n = 8; n <= 31;) {
        int last = n;
        while (last < 31 && familyAt(last + 1) == familyAt(n)) ++last;
        choices.push_back({std::string("avx2_n") + std::to_string(n) + "_" + conversion::familyInfo(familyAt(n)).name,
                           BITS, AVX2, n, last, familyAt(n)});
        n = last + 1;
    }
    return choices;
}

struct ModuleChoice {
    const char* module;
    conversion::ProcessorFamily processors;
    ExpectedChoice choice;
};

// A case as a failing test prints it.
void PrintTo(const ModuleChoice& m, std::ostream* os) {
    *os << m.module << " on " << conversion::processorFamilyName(m.processors) << ", "
        << conversion::directionName(m.choice.direction) << " " << conversion::instructionSetName(m.choice.level)
        << " N = " << m.choice.firstBits << "-" << m.choice.lastBits << ": "
        << conversion::familyInfo(m.choice.family).name;
}

const conversion::ModuleTable& tableOf(const char* module) {
    for (const conversion::ModuleTable& table : conversion::MODULE_TABLES) {
        if (std::string(table.module) == module) return table;
    }
    ADD_FAILURE() << "no table for " << module;
    return conversion::MODULE_TABLES[0];
}

std::vector<ModuleChoice> everyModulesChoices() {
    std::vector<ModuleChoice> all;
    for (const char* module : {"quarvelmonde.mex", "quarvelmonde.mexw64", "quarvelmonde.mexw32"}) {
        for (conversion::ProcessorFamily processors : everyProcessorFamily()) {
            for (const ExpectedChoice& c : expectedChoices(std::string(module) != "quarvelmonde.mexw32", processors)) {
                all.push_back({module, processors, c});
            }
        }
    }
    return all;
}

class SelectionChoice : public ::testing::TestWithParam<ModuleChoice> {};

TEST_P(SelectionChoice, EachLevelAndNTakeTheirOwnRow) {
    const ExpectedChoice& c = GetParam().choice;
    const conversion::ModuleTable& table = tableOf(GetParam().module);
    for (int n = c.firstBits; n <= c.lastBits; ++n) {
        const conversion::TableRow* row = conversion::rowServing(table, c.direction, c.level, n, GetParam().processors);
        ASSERT_NE(row, nullptr) << "N = " << n;
        EXPECT_EQ(conversion::familyInfo(row->family).name, std::string(conversion::familyInfo(c.family).name))
            << "N = " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, SelectionChoice, ::testing::ValuesIn(everyModulesChoices()), [](const auto& info) {
    const ModuleChoice& m = info.param;
    std::string module = m.module;
    for (char& ch : module) ch = ch == '.' ? '_' : ch;
    return module + "_" + conversion::processorFamilyName(m.processors) + "_" +
           conversion::directionName(m.choice.direction) + "_" + conversion::instructionSetName(m.choice.level) + "_" +
           m.choice.name;
});

TEST(SelectionChoice, TheHandWrittenTablesCoverEveryLevelAndN) {
    for (bool x86_64 : {true, false}) {
        for (conversion::ProcessorFamily processors : everyProcessorFamily()) {
            for (Direction direction : {Direction::INTEGERS_IN, Direction::BITS_IN}) {
                for (int level = 0; level < conversion::INSTRUCTION_SET_COUNT; ++level) {
                    for (int n = 1; n <= 31; ++n) {
                        int covering = 0;
                        for (const ExpectedChoice& c : expectedChoices(x86_64, processors)) {
                            covering += c.direction == direction && static_cast<int>(c.level) == level &&
                                        c.firstBits <= n && n <= c.lastBits;
                        }
                        EXPECT_EQ(covering, 1)
                            << (x86_64 ? "x86-64" : "32-bit") << ", " << conversion::processorFamilyName(processors)
                            << ", level " << level << ", N = " << n;
                    }
                }
            }
        }
    }
}

// The built module's kernels are its table's: each level and N take the
// kernel of the family its data names.
TEST(SelectionChoice, TheBuiltKernelsAreTheBuiltTablesFamilies) {
    for (conversion::ProcessorFamily processors : everyProcessorFamily()) {
        for (Direction direction : {Direction::INTEGERS_IN, Direction::BITS_IN}) {
            for (int level = 0; level < conversion::INSTRUCTION_SET_COUNT; ++level) {
                const auto set = static_cast<InstructionSet>(level);
                for (int n = 1; n <= 31; ++n) {
                    const conversion::TableRow* row =
                        conversion::rowServing(conversion::BUILT_TABLE, direction, set, n, processors);
                    ASSERT_NE(row, nullptr);
                    const conversion::FamilyKernels family = conversion::kernelsOf(row->family);
                    ASSERT_NE(family.kernels, nullptr) << conversion::familyInfo(row->family).name;
                    EXPECT_EQ(conversion::selectedKernel(direction, set, n, processors),
                              family.kernels[n - family.firstBits])
                        << conversion::processorFamilyName(processors) << " " << conversion::directionName(direction)
                        << " " << conversion::instructionSetName(set) << " N = " << n;
                }
            }
        }
    }
}

struct SettingCase {
    const char* name;
    const char* setting;  // the variable's value, or null when unset
    InstructionSet available;
    InstructionSet expected;
};

class InstructionSetSetting : public ::testing::TestWithParam<SettingCase> {};

TEST_P(InstructionSetSetting, CanOnlyLowerTheLevel) {
    const SettingCase& c = GetParam();
    EXPECT_EQ(conversion::instructionSetForSetting(c.setting, c.available), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstructionSetSetting,
    ::testing::Values(SettingCase{"unset", nullptr, InstructionSet::AVX2, InstructionSet::AVX2},
                      SettingCase{"baseline_on_avx512", "baseline", InstructionSet::AVX512, InstructionSet::BASELINE},
                      SettingCase{"avx_on_avx2", "avx", InstructionSet::AVX2, InstructionSet::AVX},
                      SettingCase{"avx2_on_avx512", "avx2", InstructionSet::AVX512, InstructionSet::AVX2},
                      SettingCase{"avx512_on_avx512", "avx512", InstructionSet::AVX512, InstructionSet::AVX512},
                      SettingCase{"avx512_on_avx2_stays", "avx512", InstructionSet::AVX2, InstructionSet::AVX2},
                      SettingCase{"avx2_on_baseline_stays", "avx2", InstructionSet::BASELINE,
                                  InstructionSet::BASELINE},
                      SettingCase{"unknown_name", "sse9", InstructionSet::AVX2, InstructionSet::AVX2},
                      SettingCase{"empty", "", InstructionSet::AVX, InstructionSet::AVX},
                      SettingCase{"other_case", "AVX", InstructionSet::AVX2, InstructionSet::AVX2}),
    [](const auto& info) { return std::string(info.param.name); });

// CTest runs this file's tests again with the variable set to each level
// (unit_tests_at_LEVEL): the step then runs with that level's rows, never
// above what the processor has. A level asked that this processor has, by
// the compiler's own account, must be the active one: a misread processor
// word that lowered the level would pass a run at that level unnoticed.
TEST(ActiveInstructionSet, IsTheSettingAtMostTheProcessorsLevel) {
    const InstructionSet available = conversion::availableInstructionSet();
    const InstructionSet active = conversion::activeInstructionSet();
    EXPECT_LE(active, available);
    const char* setting = std::getenv(conversion::INSTRUCTION_SET_SETTING);
    if (setting == nullptr) {
        EXPECT_EQ(active, available);
        return;
    }
    const InstructionSet asked = conversion::instructionSetForSetting(setting, InstructionSet::AVX512);
    EXPECT_EQ(active, asked <= available ? asked : available) << "asked for " << setting;
    if (asked <= testing_support::levelTheCompilerSees()) {
        EXPECT_EQ(active, asked) << "asked for " << setting << ", which runs here";
    }
}

TEST(ReferenceStep, TheOutputStepReportsWhereTheReferenceStops) {
    std::mt19937 random(77);
    for (int n = 1; n <= 31; ++n) {
        for (int inputType : {INPUT_TYPE_BITS, INPUT_TYPE_INTEGERS}) {
            auto block = testing_support::blockWith(n, inputType);
            const int count = 5;
            std::vector<double> input(inputType == INPUT_TYPE_INTEGERS ? count : count * n, 1.0);
            const bool withBad = n % 2 == 0;
            if (withBad) input[std::uniform_int_distribution<size_t>(0, input.size() - 1)(random)] = 2.5;
            block->setInputSignal(input);
            const size_t outSize = inputType == INPUT_TYPE_INTEGERS ? count * n : count;
            block->allocateOutputSignal(outSize, OLD);
            std::vector<double> expected(outSize, OLD);
            const std::ptrdiff_t stop =
                inputType == INPUT_TYPE_INTEGERS
                    ? conversion::integersToBitsReference(input.data(), count, n, expected.data())
                    : conversion::bitsToIntegersReference(input.data(), count, n, expected.data());
            mdlComputeOutputs(block->record(), 0);
            EXPECT_EQ(block->outputSignal(), expected) << "N = " << n;
            const char* message = inputType == INPUT_TYPE_INTEGERS ? RANGE_TEXT : BINARY_TEXT;
            EXPECT_EQ(testing_support::statusOf(*block), stop == count ? "(none)" : message) << "N = " << n;
        }
    }
}

}  // namespace

// Every row of the kernel selection table against the reference loops, for
// every N the row serves: seeded random inputs, valid and with each kind of
// bad element at random places, and a bad element at every position of every
// block; the whole output buffer (including what must keep its old value) and
// the stop index must agree. Then the output step as the host reaches it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "block/conversion_kernel.h"
#include "block/conversion_kernel/reference.h"
#include "block/conversion_kernel/selection.h"
#include "tests/block_fixture.h"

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
    const double kinds[] = {max + 1, -1.0, 0.5, max - 0.5, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e-300};
    return kinds[kind % std::size(kinds)];
}

double badBit(size_t kind) {
    const double kinds[] = {2.0, -1.0, 0.5, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e-300, 0.9999999999999999};
    return kinds[kind % std::size(kinds)];
}

// Valid input for `count` integers or groups; -0.0 in places when asked.
std::vector<double> validInput(std::mt19937& random, Direction direction, int n, int count, bool minusZeros) {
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
    const std::ptrdiff_t referenceStop = integersIn ? integersToBitsReference(input.data(), count, n, expected.data())
                                                    : bitsToIntegersReference(input.data(), count, n, expected.data());
    const std::ptrdiff_t stop = row.forBits(n)(input.data(), count, actual.data());
    ASSERT_EQ(stop, referenceStop) << where;
    for (size_t i = 0; i < outSize; ++i) {
        ASSERT_EQ(std::signbit(actual[i]), std::signbit(expected[i])) << where << ", element " << i;
        ASSERT_EQ(actual[i], expected[i]) << where << ", element " << i;
    }
}

std::string rowName(const SelectionRow& row) {
    return std::string(row.direction == Direction::INTEGERS_IN ? "integers_in_" : "bits_in_") +
           conversion::instructionSetName(row.instructionSet) + "_n" + std::to_string(row.firstBits) + "_to_" +
           std::to_string(row.lastBits);
}

std::vector<SelectionRow> everyRow() {
    size_t count = 0;
    const SelectionRow* rows = conversion::selectionRows(&count);
    return std::vector<SelectionRow>(rows, rows + count);
}

class SelectionRows : public ::testing::TestWithParam<SelectionRow> {
protected:
    void SetUp() override {
        if (GetParam().instructionSet > conversion::availableInstructionSet()) {
            GTEST_SKIP() << "this processor does not run " << rowName(GetParam());
        }
    }
};

TEST_P(SelectionRows, AgreeWithTheReferenceOnRandomInput) {
    const SelectionRow& row = GetParam();
    std::mt19937 random(0x5EED0000u + static_cast<unsigned>(row.firstBits) * 7u + static_cast<unsigned>(row.direction));
    for (int n = row.firstBits; n <= row.lastBits; ++n) {
        for (int trial = 0; trial < TRIALS_PER_N; ++trial) {
            const int count = std::uniform_int_distribution<int>(1, 80)(random);
            std::vector<double> input = validInput(random, row.direction, n, count, trial % 7 == 0);
            if (trial % 3 != 0) {
                const size_t at = std::uniform_int_distribution<size_t>(0, input.size() - 1)(random);
                const size_t kind = std::uniform_int_distribution<size_t>(0, 100)(random);
                input[at] = row.direction == Direction::INTEGERS_IN ? badInteger(kind, n) : badBit(kind);
            }
            expectAgreement(row, n, count, input, "N = " + std::to_string(n) + ", trial " + std::to_string(trial));
        }
    }
}

TEST_P(SelectionRows, AgreeWithTheReferenceWithABadElementAtEveryPosition) {
    const SelectionRow& row = GetParam();
    std::mt19937 random(0xB10C0000u + static_cast<unsigned>(row.firstBits));
    for (int n = row.firstBits; n <= row.lastBits; ++n) {
        const std::vector<double> valid = validInput(random, row.direction, n, COUNT_FOR_POSITIONS, false);
        for (size_t at = 0; at < valid.size(); ++at) {
            std::vector<double> input = valid;
            input[at] = row.direction == Direction::INTEGERS_IN ? badInteger(at, n) : badBit(at);
            expectAgreement(row, n, COUNT_FOR_POSITIONS, input,
                            "N = " + std::to_string(n) + ", bad element at " + std::to_string(at));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SelectionRows, ::testing::ValuesIn(everyRow()),
                         [](const auto& info) { return rowName(info.param); });

TEST(SelectionTable, EachDirectionServesEveryNOnEveryInstructionSet) {
    for (Direction direction : {Direction::INTEGERS_IN, Direction::BITS_IN}) {
        for (InstructionSet set :
             {InstructionSet::BASELINE, InstructionSet::AVX, InstructionSet::AVX2, InstructionSet::AVX512}) {
            for (int n = 1; n <= 31; ++n) {
                int rows = 0;
                for (const SelectionRow& row : everyRow()) {
                    rows += row.direction == direction && row.instructionSet == set && row.firstBits <= n &&
                            n <= row.lastBits;
                }
                EXPECT_LE(rows, 1) << "N = " << n << " is served twice on one instruction set";
                EXPECT_NE(conversion::selectedKernel(direction, set, n), nullptr) << "N = " << n;
            }
        }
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
            const std::ptrdiff_t stop = inputType == INPUT_TYPE_INTEGERS
                                            ? integersToBitsReference(input.data(), count, n, expected.data())
                                            : bitsToIntegersReference(input.data(), count, n, expected.data());
            mdlComputeOutputs(block->record(), 0);
            EXPECT_EQ(block->outputSignal(), expected) << "N = " << n;
            const char* message = inputType == INPUT_TYPE_INTEGERS ? RANGE_TEXT : BINARY_TEXT;
            EXPECT_EQ(testing_support::statusOf(*block), stop == count ? "(none)" : message) << "N = " << n;
        }
    }
}

}  // namespace

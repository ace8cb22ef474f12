// The conversion in both directions: hand-derived vectors, the bad elements
// of each direction, what stays written when a bad element ends the call,
// and a seeded round trip.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>

#include "block/conversion_kernel.h"
#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"

namespace {

using testing_support::blockWith;
using testing_support::statusOf;

constexpr const char* RANGE_TEXT =
    "Input must be an integer in the range of 0 to (2^(number of bits per integer) - 1).";
constexpr const char* BINARY_TEXT = "Input must be binary.";
constexpr const char* NONE = "(none)";
constexpr double OLD = 7.5;  // what the output held before the call
const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

struct ConversionCase {
    const char* name;
    int numBits;
    int inputType;
    std::vector<double> input;
    size_t outputSize;
    std::vector<double> expectedOutput;  // OLD where an element keeps its value
    const char* expectedStatus;
};

class ComputeOutputs : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ComputeOutputs, WritesTheConversionAndStopsAtTheFirstBadElement) {
    const ConversionCase& c = GetParam();
    auto block = blockWith(c.numBits, c.inputType);
    block->setInputSignal(c.input);
    block->allocateOutputSignal(c.outputSize, OLD);

    mdlComputeOutputs(block->record(), 0);

    EXPECT_EQ(statusOf(*block), c.expectedStatus);
    ASSERT_EQ(block->outputSignal().size(), c.expectedOutput.size());
    for (size_t i = 0; i < c.expectedOutput.size(); ++i) {
        EXPECT_EQ(block->outputSignal()[i], c.expectedOutput[i]) << "element " << i;
        EXPECT_FALSE(std::signbit(block->outputSignal()[i])) << "element " << i << " is -0.0";
    }
}

const double O = OLD;

INSTANTIATE_TEST_SUITE_P(
    IntegersIn, ComputeOutputs,
    ::testing::Values(
        // 5 = 101b, 0 = 000b, 6 = 110b, 7 = 111b
        ConversionCase{"five", 3, 2, {5}, 3, {1, 0, 1}, NONE},
        ConversionCase{"zero", 3, 2, {0}, 3, {0, 0, 0}, NONE},
        ConversionCase{"six", 3, 2, {6}, 3, {1, 1, 0}, NONE},
        ConversionCase{"seven", 3, 2, {7}, 3, {1, 1, 1}, NONE},
        // [5 2] -> 101 010
        ConversionCase{"column", 3, 2, {5, 2}, 6, {1, 0, 1, 0, 1, 0}, NONE},
        ConversionCase{"minus_zero_is_zero", 3, 2, {-0.0}, 3, {0, 0, 0}, NONE},
        ConversionCase{"eight_too_big", 3, 2, {8}, 3, {O, O, O}, RANGE_TEXT},
        ConversionCase{"minus_one", 3, 2, {-1}, 3, {O, O, O}, RANGE_TEXT},
        ConversionCase{"fraction", 3, 2, {2.5}, 3, {O, O, O}, RANGE_TEXT},
        ConversionCase{"nan", 3, 2, {NaN}, 3, {O, O, O}, RANGE_TEXT},
        ConversionCase{"plus_inf", 3, 2, {INF}, 3, {O, O, O}, RANGE_TEXT},
        ConversionCase{"minus_inf", 3, 2, {-INF}, 3, {O, O, O}, RANGE_TEXT},
        // [5 9 1]: 5 written, 9 fails, its group and the next keep their values
        ConversionCase{"bad_in_the_middle", 3, 2, {5, 9, 1}, 9, {1, 0, 1, O, O, O, O, O, O}, RANGE_TEXT},
        ConversionCase{"one_bit_copies", 1, 2, {0, 1, 1, 0}, 4, {0, 1, 1, 0}, NONE},
        ConversionCase{"one_bit_rejects_two", 1, 2, {1, 2}, 2, {1, O}, RANGE_TEXT},
        // 0xA5 = 1010 0101
        ConversionCase{"eight_bits", 8, 2, {165}, 8, {1, 0, 1, 0, 0, 1, 0, 1}, NONE},
        ConversionCase{"eight_bits_max_then_over", 8, 2, {255, 256}, 16,
                       {1, 1, 1, 1, 1, 1, 1, 1, O, O, O, O, O, O, O, O}, RANGE_TEXT},
        ConversionCase{"thirty_one_ones", 31, 2, {2147483647}, 31, std::vector<double>(31, 1.0), NONE},
        ConversionCase{"thirty_one_rejects_two_to_the_31", 31, 2, {2147483648.0}, 31,
                       std::vector<double>(31, O), RANGE_TEXT}),
    [](const auto& info) { return std::string(info.param.name); });

std::vector<double> thirtyOneBitsOf(uint32_t v) {
    std::vector<double> bits;
    for (int j = 30; j >= 0; --j) bits.push_back((v >> j) & 1u);
    return bits;
}

INSTANTIATE_TEST_SUITE_P(
    BitsIn, ComputeOutputs,
    ::testing::Values(
        ConversionCase{"six", 3, 1, {1, 1, 0}, 1, {6}, NONE},
        ConversionCase{"one", 3, 1, {0, 0, 1}, 1, {1}, NONE},
        ConversionCase{"seven", 3, 1, {1, 1, 1}, 1, {7}, NONE},
        // 110 001 -> [6 1]
        ConversionCase{"column", 3, 1, {1, 1, 0, 0, 0, 1}, 2, {6, 1}, NONE},
        ConversionCase{"minus_zero_is_zero", 3, 1, {-0.0, 1, -0.0}, 1, {2}, NONE},
        ConversionCase{"two", 3, 1, {1, 2, 0}, 1, {O}, BINARY_TEXT},
        ConversionCase{"half", 3, 1, {0.5, 0, 0}, 1, {O}, BINARY_TEXT},
        ConversionCase{"minus_one", 3, 1, {0, 0, -1}, 1, {O}, BINARY_TEXT},
        ConversionCase{"nan", 3, 1, {NaN, 0, 0}, 1, {O}, BINARY_TEXT},
        // 101 1[2]0: the first integer is written, the second keeps its value
        ConversionCase{"bad_in_the_middle", 3, 1, {1, 0, 1, 1, 2, 0}, 2, {5, O}, BINARY_TEXT},
        ConversionCase{"one_bit_copies", 1, 1, {1, 0, 1}, 3, {1, 0, 1}, NONE},
        // 1010 0101 = 0xA5
        ConversionCase{"eight_bits", 8, 1, {1, 0, 1, 0, 0, 1, 0, 1}, 1, {165}, NONE},
        ConversionCase{"thirty_one_ones", 31, 1, std::vector<double>(31, 1.0), 1, {2147483647}, NONE},
        ConversionCase{"thirty_one_pattern", 31, 1, thirtyOneBitsOf(0x55AA33CCu & 0x7FFFFFFFu), 1,
                       {static_cast<double>(0x55AA33CCu & 0x7FFFFFFFu)}, NONE},
        // W = 7, N = 3: two integers; the seventh element (bad) is never read
        ConversionCase{"trailing_elements_unread", 3, 1, {1, 1, 1, 0, 0, 0, 9}, 3, {7, 0, O}, NONE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComputeOutputsGuards, AnyOtherInputTypeLeavesTheWholeOutput) {
    for (double inputType : {0.0, 3.0, -1.0}) {
        auto block = blockWith(3, inputType);
        block->setInputSignal({1, 0, 1});
        block->allocateOutputSignal(3, OLD);
        mdlComputeOutputs(block->record(), 0);
        EXPECT_EQ(statusOf(*block), "Invalid conversion mode.");
        EXPECT_EQ(block->outputSignal(), std::vector<double>(3, OLD));
    }
}

TEST(ComputeOutputsGuards, AnUnusableNumberOfBitsIsReportedNotUsed) {
    // A host that skipped validation: no division by zero, no shift out of range.
    for (double numBits : {0.0, 32.0, -5.0, NaN}) {
        for (double inputType : {1.0, 2.0}) {
            auto block = blockWith(numBits, inputType);
            block->setInputSignal({1, 0, 1});
            block->allocateOutputSignal(3, OLD);
            mdlComputeOutputs(block->record(), 0);
            EXPECT_EQ(statusOf(*block),
                      "Number of bits parameter must be a scalar positive integer value less than 31.");
            EXPECT_EQ(block->outputSignal(), std::vector<double>(3, OLD));
        }
    }
}

TEST(ComputeOutputsGuards, TheTaskMarkerIsIgnored) {
    auto block = blockWith(3, 2);
    block->setInputSignal({6});
    block->allocateOutputSignal(3, OLD);
    mdlComputeOutputs(block->record(), -2);
    EXPECT_EQ(block->outputSignal(), (std::vector<double>{1, 1, 0}));
}

TEST(ConversionKernel, SeededRoundTripForEveryNumberOfBits) {
    std::mt19937 random(20261218);
    for (int n = 1; n <= 31; ++n) {
        const uint32_t max = n == 31 ? 0x7FFFFFFFu : (1u << n) - 1u;
        std::uniform_int_distribution<uint32_t> value(0, max);
        std::vector<double> integers(257);
        for (double& x : integers) x = value(random);
        integers[0] = 0;
        integers[1] = max;
        std::vector<double> bits(integers.size() * n, OLD);
        ASSERT_EQ(integersToBits(integers.data(), integers.size(), n, bits.data()),
                  static_cast<std::ptrdiff_t>(integers.size()));
        for (double b : bits) ASSERT_TRUE(b == 0.0 || b == 1.0);
        std::vector<double> back(integers.size(), OLD);
        ASSERT_EQ(bitsToIntegers(bits.data(), integers.size(), n, back.data()),
                  static_cast<std::ptrdiff_t>(integers.size()));
        EXPECT_EQ(back, integers) << "N = " << n;
    }
}

TEST(ConversionKernel, LargestIntegerIsExactForEveryNumberOfBits) {
    EXPECT_EQ(maxIntegerForBits(1), 1.0);
    EXPECT_EQ(maxIntegerForBits(8), 255.0);
    EXPECT_EQ(maxIntegerForBits(31), 2147483647.0);
}

}  // namespace

namespace {

TEST(ComputeOutputsGuards, AnOutputNarrowerThanTheStepWritesIsNotOverrun) {
    for (auto [inputType, input, outputSize] :
         {std::tuple{2.0, std::vector<double>{5, 1}, size_t{5}}, std::tuple{1.0, std::vector<double>{1, 0, 1, 1, 1, 1}, size_t{1}}}) {
        auto block = blockWith(3, inputType);
        block->setInputSignal(input);
        block->allocateOutputSignal(outputSize, OLD);
        mdlComputeOutputs(block->record(), 0);
        EXPECT_EQ(statusOf(*block), "Port width propagation failed.");
        EXPECT_EQ(block->outputSignal(), std::vector<double>(outputSize, OLD));
    }
}

}  // namespace

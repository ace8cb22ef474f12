// The conversion in both directions: hand-derived vectors, the bad elements
// of each direction, what stays written when a bad element ends the call,
// and a seeded round trip. Calls the output method and the kernel directly
// (the static library); the differential test reaches the step as the host does.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "block/conversion_kernel.h"
#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"

namespace {

using testing_support::blockWith;
using testing_support::statusOf;

// Two tables of cases, one per direction, run through a single parameterised body that fills the
// output port with a marker, calls the output method once and compares the status and every
// element, so values that must stay untouched are checked as strictly as those written. The guard
// tests follow the same order of block, input, output, call, but give parameters outside the usual
// range. The last two tests skip the block and call the kernel on plain arrays, where the caller
// alone sizes the buffers.
constexpr const char* RANGE_TEXT =
    "Input must be an integer in the range of 0 to (2^(number of bits per integer) - 1).";
constexpr const char* BINARY_TEXT = "Input must be binary.";
// The text expected from statusOf when a call succeeds, which lets one string comparison serve
// good and bad cases alike.
constexpr const char* NONE = "(none)";
// Neither a bit nor a whole number, so no conversion can produce it by chance; it is exact in
// binary, so comparing with == is sound.
constexpr double OLD = 7.5;  // what the output held before the call
const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

using testing_support::BITS_IN;
using testing_support::INTEGERS_IN;

// One row of a table. The name becomes part of the test's name, so it must be unique within its
// table and hold only letters, digits and underscores. The port widths come from the lengths of
// the two vectors, so a row that needs a narrow or wide output port just lists fewer or more
// expected elements.
struct ConversionCase {
    const char* name;
    int numBits;
    int inputType;
    std::vector<double> input;
    // The whole output port after the call, OLD where an element keeps the
    // value it held; its size is the output's width.
    std::vector<double> expectedOutput;
    const char* expectedStatus;
};

// Holds no state of its own; both tables below instantiate it, so a check added to the body
// applies to both directions.
class ComputeOutputs : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ComputeOutputs, WritesTheConversionAndStopsAtTheFirstBadElement) {
    const ConversionCase& c = GetParam();
    auto block = blockWith(c.numBits, c.inputType);
    block->setInputSignal(c.input);
    block->allocateOutputSignal(c.expectedOutput.size(), OLD);

    mdlComputeOutputs(block->record(), 0);

    EXPECT_EQ(statusOf(*block), c.expectedStatus);
    // Stops the test on a size mismatch, because the loop below indexes both vectors by the
    // expected size.
    ASSERT_EQ(block->outputSignal().size(), c.expectedOutput.size());
    for (size_t i = 0; i < c.expectedOutput.size(); ++i) {
        EXPECT_EQ(block->outputSignal()[i], c.expectedOutput[i]) << "element " << i;
        // -0.0 == 0.0 holds, so the comparison above would let a negative zero through; only the
        // sign bit tells them apart.
        EXPECT_FALSE(std::signbit(block->outputSignal()[i])) << "element " << i << " is -0.0";
    }
}

const double O = OLD;

// The rejected rows sit right at the limits: N = 3 takes 0 to 7 and refuses 8 and -1, and N = 31
// takes 2147483647 and refuses the next integer. In the narrow row two integers need 2 * 3 = 6
// elements and the port has 5; nothing is written, although the first group would have fitted.
INSTANTIATE_TEST_SUITE_P(
    IntegersIn, ComputeOutputs,
    ::testing::Values(
        // 5 = 101b, 0 = 000b, 6 = 110b, 7 = 111b
        ConversionCase{"five", 3, INTEGERS_IN, {5}, {1, 0, 1}, NONE},
        ConversionCase{"zero", 3, INTEGERS_IN, {0}, {0, 0, 0}, NONE},
        ConversionCase{"six", 3, INTEGERS_IN, {6}, {1, 1, 0}, NONE},
        ConversionCase{"seven", 3, INTEGERS_IN, {7}, {1, 1, 1}, NONE},
        // [5 2] -> 101 010
        ConversionCase{"column", 3, INTEGERS_IN, {5, 2}, {1, 0, 1, 0, 1, 0}, NONE},
        ConversionCase{"minus_zero_is_zero", 3, INTEGERS_IN, {-0.0}, {0, 0, 0}, NONE},
        ConversionCase{"eight_too_big", 3, INTEGERS_IN, {8}, {O, O, O}, RANGE_TEXT},
        ConversionCase{"minus_one", 3, INTEGERS_IN, {-1}, {O, O, O}, RANGE_TEXT},
        ConversionCase{"fraction", 3, INTEGERS_IN, {2.5}, {O, O, O}, RANGE_TEXT},
        ConversionCase{"nan", 3, INTEGERS_IN, {NaN}, {O, O, O}, RANGE_TEXT},
        ConversionCase{"plus_inf", 3, INTEGERS_IN, {INF}, {O, O, O}, RANGE_TEXT},
        ConversionCase{"minus_inf", 3, INTEGERS_IN, {-INF}, {O, O, O}, RANGE_TEXT},
        // [5 9 1]: 5 written, 9 fails, its group and the next keep their values
        ConversionCase{"bad_in_the_middle", 3, INTEGERS_IN, {5, 9, 1}, {1, 0, 1, O, O, O, O, O, O}, RANGE_TEXT},
        ConversionCase{"one_bit_copies", 1, INTEGERS_IN, {0, 1, 1, 0}, {0, 1, 1, 0}, NONE},
        ConversionCase{"one_bit_rejects_two", 1, INTEGERS_IN, {1, 2}, {1, O}, RANGE_TEXT},
        // 0xA5 = 1010 0101
        ConversionCase{"eight_bits", 8, INTEGERS_IN, {165}, {1, 0, 1, 0, 0, 1, 0, 1}, NONE},
        ConversionCase{"eight_bits_max_then_over",
                       8,
                       INTEGERS_IN,
                       {255, 256},
                       {1, 1, 1, 1, 1, 1, 1, 1, O, O, O, O, O, O, O, O},
                       RANGE_TEXT},
        ConversionCase{"thirty_one_ones", 31, INTEGERS_IN, {2147483647}, std::vector<double>(31, 1.0), NONE},
        ConversionCase{"thirty_one_rejects_two_to_the_31",
                       31,
                       INTEGERS_IN,
                       {2147483648.0},
                       std::vector<double>(31, O),
                       RANGE_TEXT},
        // An output narrower than the step would write is not overrun.
        ConversionCase{"output_narrower_than_the_bits",
                       3,
                       INTEGERS_IN,
                       {5, 1},
                       {O, O, O, O, O},
                       "Port width propagation failed."}),
    [](const auto& info) { return std::string(info.param.name); });

// Lists bits 30 down to 0, highest first, the order the block reads them in. A value of 5 gives 28
// zeros and then 1, 0, 1. Bit 31 is dropped, so callers pass values below 2^31.
std::vector<double> thirtyOneBitsOf(uint32_t v) {
    std::vector<double> bits;
    for (int j = 30; j >= 0; --j) bits.push_back((v >> j) & 1u);
    return bits;
}

// The count of integers is the input width divided by N, rounded down. The row with seven elements
// also has a port one element wider than its two integers need, and that spare element must keep
// its value. In the narrow row six bits make two integers for a port of one, and again nothing is
// written.
INSTANTIATE_TEST_SUITE_P(
    BitsIn, ComputeOutputs,
    ::testing::Values(ConversionCase{"six", 3, BITS_IN, {1, 1, 0}, {6}, NONE},
                      ConversionCase{"one", 3, BITS_IN, {0, 0, 1}, {1}, NONE},
                      ConversionCase{"seven", 3, BITS_IN, {1, 1, 1}, {7}, NONE},
                      // 110 001 -> [6 1]
                      ConversionCase{"column", 3, BITS_IN, {1, 1, 0, 0, 0, 1}, {6, 1}, NONE},
                      ConversionCase{"minus_zero_is_zero", 3, BITS_IN, {-0.0, 1, -0.0}, {2}, NONE},
                      ConversionCase{"two", 3, BITS_IN, {1, 2, 0}, {O}, BINARY_TEXT},
                      ConversionCase{"half", 3, BITS_IN, {0.5, 0, 0}, {O}, BINARY_TEXT},
                      ConversionCase{"minus_one", 3, BITS_IN, {0, 0, -1}, {O}, BINARY_TEXT},
                      ConversionCase{"nan", 3, BITS_IN, {NaN, 0, 0}, {O}, BINARY_TEXT},
                      // 101 1[2]0: the first integer is written, the second keeps its value
                      ConversionCase{"bad_in_the_middle", 3, BITS_IN, {1, 0, 1, 1, 2, 0}, {5, O}, BINARY_TEXT},
                      ConversionCase{"one_bit_copies", 1, BITS_IN, {1, 0, 1}, {1, 0, 1}, NONE},
                      // 1010 0101 = 0xA5
                      ConversionCase{"eight_bits", 8, BITS_IN, {1, 0, 1, 0, 0, 1, 0, 1}, {165}, NONE},
                      ConversionCase{"thirty_one_ones", 31, BITS_IN, std::vector<double>(31, 1.0), {2147483647}, NONE},
                      ConversionCase{"thirty_one_pattern",
                                     31,
                                     BITS_IN,
                                     thirtyOneBitsOf(0x55AA33CCu & 0x7FFFFFFFu),
                                     {static_cast<double>(0x55AA33CCu & 0x7FFFFFFFu)},
                                     NONE},
                      // W = 7, N = 3: two integers; the seventh element (bad) is never read
                      ConversionCase{"trailing_elements_unread", 3, BITS_IN, {1, 1, 1, 0, 0, 0, 9}, {7, 0, O}, NONE},
                      ConversionCase{"output_narrower_than_the_integers",
                                     3,
                                     BITS_IN,
                                     {1, 0, 1, 1, 1, 1},
                                     {O},
                                     "Port width propagation failed."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ComputeOutputsGuards, AnyOtherInputTypeLeavesTheWholeOutput) {
    // The input type is judged first: with N unusable too, its message is the one.
    for (double numBits : {3.0, 0.0, 40.0}) {
        // The valid types are 1 and 2, so 0 and 3 are their nearest neighbours on either side.
        for (double inputType : {0.0, 3.0, -1.0}) {
            auto block = blockWith(numBits, inputType);
            block->setInputSignal({1, 0, 1});
            block->allocateOutputSignal(3, OLD);
            mdlComputeOutputs(block->record(), 0);
            EXPECT_EQ(statusOf(*block), "Invalid conversion mode.") << "N " << numBits << ", type " << inputType;
            EXPECT_EQ(block->outputSignal(), std::vector<double>(3, OLD));
        }
    }
}

// 32 is the first count past the largest that converts. NaN needs catching as a double, since
// converting it to an integer type is undefined in C++. Both directions are tried because each
// uses N differently, and the output must stay as it was.
TEST(ComputeOutputsGuards, AnUnusableNumberOfBitsIsReportedNotUsed) {
    // A host that skipped validation: no division by zero, no shift out of range.
    for (double numBits : {0.0, 32.0, -5.0, NaN}) {
        for (int inputType : {BITS_IN, INTEGERS_IN}) {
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

// Other tests pass 0 as the second argument. With -2 the call must still do the full conversion, 6
// to 1, 1, 0.
TEST(ComputeOutputsGuards, TheTaskMarkerIsIgnored) {
    auto block = blockWith(3, INTEGERS_IN);
    block->setInputSignal({6});
    block->allocateOutputSignal(3, OLD);
    mdlComputeOutputs(block->record(), -2);
    EXPECT_EQ(block->outputSignal(), (std::vector<double>{1, 1, 0}));
}

// Parameters that never passed the check are read truncated toward zero:
// values that rounding would take elsewhere (N 3.7 to 4, type 2.9 to the
// invalid 3, type 1.99 to integers in).
TEST(ComputeOutputsGuards, UncheckedParametersAreTruncatedTowardZero) {
    struct Case {
        double numBits;
        double inputType;
        std::vector<double> input;
        std::vector<double> expectedOutput;
    };
    // In the first case N becomes 3 and the type 2, so 5 fills exactly three elements; N = 4 would
    // need a fourth. In the second, N becomes 3 and the type 1, so 1, 1, 0 makes 6; with N = 4
    // three bits would not make one integer.
    for (const Case& c : {Case{3.7, 2.9, {5}, {1, 0, 1}}, Case{3.9, 1.99, {1, 1, 0}, {6}}}) {
        auto block = blockWith(c.numBits, c.inputType);
        block->setInputSignal(c.input);
        block->allocateOutputSignal(c.expectedOutput.size(), OLD);
        mdlComputeOutputs(block->record(), 0);
        EXPECT_EQ(statusOf(*block), NONE) << "N " << c.numBits << ", type " << c.inputType;
        EXPECT_EQ(block->outputSignal(), c.expectedOutput) << "N " << c.numBits << ", type " << c.inputType;
    }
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
        ASSERT_EQ(conversion::integersToBits(integers.data(), integers.size(), n, bits.data()),
                  static_cast<std::ptrdiff_t>(integers.size()));
        for (double b : bits) ASSERT_TRUE(b == 0.0 || b == 1.0);
        std::vector<double> back(integers.size(), OLD);
        ASSERT_EQ(conversion::bitsToIntegers(bits.data(), integers.size(), n, back.data()),
                  static_cast<std::ptrdiff_t>(integers.size()));
        EXPECT_EQ(back, integers) << "N = " << n;
    }
}

// A double holds 2^31 - 1 exactly, whereas a float would round it to 2147483648 and let a value
// that needs 32 bits pass the range check.
TEST(ConversionKernel, LargestIntegerIsExactForEveryNumberOfBits) {
    EXPECT_EQ(maxIntegerForBits(1), 1.0);
    EXPECT_EQ(maxIntegerForBits(8), 255.0);
    EXPECT_EQ(maxIntegerForBits(31), 2147483647.0);
}

}  // namespace

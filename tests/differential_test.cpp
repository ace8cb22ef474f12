// The shipped output step side by side with the literal algorithm: seeded
// random inputs, valid and with each kind of bad element at random places,
// for every number of bits; the whole output buffer (including what must keep
// its old value) and the message must agree.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "bench/literal_conversion.h"
#include "block/conversion_kernel.h"
#include "tests/block_fixture.h"

namespace {

constexpr double OLD = -7.25;
constexpr int TRIALS_PER_N = 60;
const char* const RANGE_TEXT =
    "Input must be an integer in the range of 0 to (2^(number of bits per integer) - 1).";
const char* const BINARY_TEXT = "Input must be binary.";

double badInteger(std::mt19937& random, int n) {
    const double max = maxIntegerForBits(n);
    const double kinds[] = {max + 1, -1.0, 0.5, max - 0.5, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e-300};
    return kinds[std::uniform_int_distribution<size_t>(0, std::size(kinds) - 1)(random)];
}

double badBit(std::mt19937& random) {
    const double kinds[] = {2.0, -1.0, 0.5, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e-300, 0.9999999999999999};
    return kinds[std::uniform_int_distribution<size_t>(0, std::size(kinds) - 1)(random)];
}

using Kernel = std::ptrdiff_t (*)(const double*, std::ptrdiff_t, int, double*);

struct KernelCase {
    const char* name;
    int inputType;
    Kernel shipped;
};

class AgainstLiteral : public ::testing::TestWithParam<KernelCase> {};

TEST_P(AgainstLiteral, WholeBufferAndStopIndexAgreeForEveryNumberOfBits) {
    const KernelCase& c = GetParam();
    std::mt19937 random(0x5EED0000u + static_cast<unsigned>(c.inputType));
    for (int n = 1; n <= 31; ++n) {
        for (int trial = 0; trial < TRIALS_PER_N; ++trial) {
            const int count = std::uniform_int_distribution<int>(1, 40)(random);
            const bool withBad = trial % 3 != 0;
            std::vector<double> input;
            if (c.inputType == INPUT_TYPE_INTEGERS) {
                std::uniform_int_distribution<uint32_t> value(0, static_cast<uint32_t>(maxIntegerForBits(n)));
                for (int i = 0; i < count; ++i) input.push_back(trial % 7 == 0 && i % 2 ? -0.0 : value(random));
            } else {
                std::uniform_int_distribution<int> bit(0, 1);
                for (int i = 0; i < count * n; ++i) input.push_back(trial % 7 == 0 && i % 3 ? -0.0 : bit(random));
            }
            if (withBad) {
                const size_t at = std::uniform_int_distribution<size_t>(0, input.size() - 1)(random);
                input[at] = c.inputType == INPUT_TYPE_INTEGERS ? badInteger(random, n) : badBit(random);
            }
            const size_t outSize = c.inputType == INPUT_TYPE_INTEGERS ? input.size() * n : input.size() / n;
            std::vector<double> expected(outSize, OLD);
            std::vector<double> actual(outSize, OLD);
            const std::ptrdiff_t literalStop = c.inputType == INPUT_TYPE_INTEGERS
                                                   ? literal::integersToBits(input.data(), count, n, expected.data())
                                                   : literal::bitsToIntegers(input.data(), count, n, expected.data());
            const std::ptrdiff_t shippedStop = c.shipped(input.data(), count, n, actual.data());
            ASSERT_EQ(shippedStop, literalStop) << "N = " << n << ", trial " << trial;
            for (size_t i = 0; i < outSize; ++i) {
                ASSERT_EQ(std::signbit(actual[i]), std::signbit(expected[i])) << "N = " << n << ", element " << i;
                ASSERT_EQ(actual[i], expected[i]) << "N = " << n << ", trial " << trial << ", element " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, AgainstLiteral,
                         ::testing::Values(KernelCase{"integers_in_shipped", INPUT_TYPE_INTEGERS, integersToBits},
                                           KernelCase{"integers_in_portable", INPUT_TYPE_INTEGERS, integersToBitsPortable},
                                           KernelCase{"integers_in_scalar", INPUT_TYPE_INTEGERS, integersToBitsScalar},
                                           KernelCase{"bits_in_shipped", INPUT_TYPE_BITS, bitsToIntegers},
                                           KernelCase{"bits_in_portable", INPUT_TYPE_BITS, bitsToIntegersPortable},
                                           KernelCase{"bits_in_scalar", INPUT_TYPE_BITS, bitsToIntegersScalar}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AgainstLiteralStep, TheOutputStepReportsWhereTheLiteralAlgorithmStops) {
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
                                            ? literal::integersToBits(input.data(), count, n, expected.data())
                                            : literal::bitsToIntegers(input.data(), count, n, expected.data());
            mdlComputeOutputs(block->record(), 0);
            EXPECT_EQ(block->outputSignal(), expected) << "N = " << n;
            const char* message = inputType == INPUT_TYPE_INTEGERS ? RANGE_TEXT : BINARY_TEXT;
            EXPECT_EQ(testing_support::statusOf(*block), stop == count ? "(none)" : message) << "N = " << n;
        }
    }
}

}  // namespace

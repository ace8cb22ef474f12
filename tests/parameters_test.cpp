// The dialog parameter check: every kind of value the validation tells apart,
// for each parameter, and the order in which the two are checked. Calls the
// check directly (the static library); registration reaches it through
// mexFunction in the command-line tests.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"

namespace {

using standin::HostArray;
using testing_support::statusOf;

// Both texts are compared character for character with what the check stores, so a change of
// wording in the module has to be made here as well.
constexpr const char* NUM_BITS_TEXT =
    "Number of bits parameter must be a scalar positive integer value less than 31.";
constexpr const char* INPUT_TYPE_TEXT = "Input type parameter is outside of expected range.";
constexpr const char* NONE = "(none)";
const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// The two parameters are functions, not arrays, because the cases are built once when the suite is
// registered, while each run moves fresh arrays into a block of its own. simMode is copied into
// the model record as it is: 0 for a normal run, 1 for the sizes-only call.
struct ParameterCase {
    const char* name;
    std::function<HostArray()> numBits;
    std::function<HostArray()> inputType;
    int simMode;
    const char* expected;
};

// Captures v by value, since the returned function runs long after num has returned.
std::function<HostArray()> num(double v) { return [v] { return standin::scalar(v); }; }

class CheckParameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(CheckParameters, StoresTheMessageOfTheFirstRejectedParameter) {
    const ParameterCase& c = GetParam();
    standin::HostBlock block;
    std::vector<HostArray> params;
    // The order of the pushes matters: the bit count is the first parameter and the input type the
    // second. Swapped, an 8 meant as the bit count would be checked as an input type and rejected,
    // even in the cases that should pass.
    params.push_back(c.numBits());
    params.push_back(c.inputType());
    block.setParameters(std::move(params));
    // Has to be set before the check runs, because an empty bit count passes in mode 1 but not in
    // mode 0.
    block.record()->modelInfo->simMode = c.simMode;

    mdlCheckParameters(block.record());

    EXPECT_EQ(statusOf(block), c.expected);
    EXPECT_EQ(block.record()->errorStatus, nullptr) << "the message belongs in the root record";
}

// Apart from the empty one, these arrays carry a 2, which both parameters accept as a plain real
// double scalar. Just the shape, complexity, storage or class differs, so a rejection cannot come
// from the range test.
const auto emptyArr = [] { return standin::emptyArray(); };
const auto twoElements = [] { return standin::doubleArray(1, 2, {2, 2}); };
const auto complexTwo = [] { return standin::complexScalar(2, 1); };
const auto sparseTwo = [] { return standin::sparseScalar(2); };
const auto int32Two = [] { return standin::int32Scalar(2); };
const auto textTwo = [] { return standin::text("2"); };

// The bit count is a valid 8 in all but the last case, so the input type alone decides. 1 and 2
// pass, while 0, 3 and 1.5 lie next to or between them. The last case makes both parameters bad, 0
// and 3, and expects the input type text, which pins that parameter as the one checked first.
INSTANTIATE_TEST_SUITE_P(
    InputType, CheckParameters,
    ::testing::Values(
        ParameterCase{"one", num(8), num(1), 0, NONE}, ParameterCase{"two", num(8), num(2), 0, NONE},
        ParameterCase{"zero", num(8), num(0), 0, INPUT_TYPE_TEXT},
        ParameterCase{"three", num(8), num(3), 0, INPUT_TYPE_TEXT},
        ParameterCase{"fraction", num(8), num(1.5), 0, INPUT_TYPE_TEXT},
        ParameterCase{"negative", num(8), num(-1), 0, INPUT_TYPE_TEXT},
        ParameterCase{"nan", num(8), num(NaN), 0, INPUT_TYPE_TEXT},
        ParameterCase{"inf", num(8), num(INF), 0, INPUT_TYPE_TEXT},
        ParameterCase{"empty", num(8), emptyArr, 0, INPUT_TYPE_TEXT},
        ParameterCase{"empty_sizes_only", num(8), emptyArr, 1, INPUT_TYPE_TEXT},
        ParameterCase{"two_elements", num(8), twoElements, 0, INPUT_TYPE_TEXT},
        ParameterCase{"complex", num(8), complexTwo, 0, INPUT_TYPE_TEXT},
        ParameterCase{"sparse", num(8), sparseTwo, 0, INPUT_TYPE_TEXT},
        ParameterCase{"int32", num(8), int32Two, 0, INPUT_TYPE_TEXT},
        ParameterCase{"text", num(8), textTwo, 0, INPUT_TYPE_TEXT},
        ParameterCase{"both_bad_reports_input_type", num(0), num(3), 0, INPUT_TYPE_TEXT}),
    [](const auto& info) { return std::string(info.param.name); });

// The input type stays valid throughout, since a bad one would be reported in place of the bit
// count. The last two cases show how far mode 1 relaxes the check: an empty bit count passes, but
// a 0 that is present is rejected as in mode 0.
INSTANTIATE_TEST_SUITE_P(
    NumBits, CheckParameters,
    ::testing::Values(ParameterCase{"one", num(1), num(2), 0, NONE},
                      ParameterCase{"thirty_one", num(31), num(1), 0, NONE},
                      ParameterCase{"zero", num(0), num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"thirty_two", num(32), num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"fraction", num(2.5), num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"negative", num(-3), num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"nan", num(NaN), num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"inf", num(INF), num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"minus_inf", num(-INF), num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"two_elements", twoElements, num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"complex", complexTwo, num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"sparse", sparseTwo, num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"int32", int32Two, num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"text", textTwo, num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"empty_normal_mode", emptyArr, num(2), 0, NUM_BITS_TEXT},
                      ParameterCase{"empty_sizes_only_passes", emptyArr, num(2), 1, NONE},
                      ParameterCase{"zero_sizes_only_still_rejected", num(0), num(2), 1, NUM_BITS_TEXT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckParametersRecord, NeverClearsAMessageAlreadyThere) {
    auto block = testing_support::blockWith(8, testing_support::INTEGERS_IN);
    // Set directly in the root record, where the check stores its own messages. A check that wrote
    // null on success would lose an error raised earlier.
    block->record()->root->errorStatus = "earlier";
    mdlCheckParameters(block->record());
    EXPECT_STREQ(block->errorStatus(), "earlier");
}

TEST(CheckParametersRecord, MissingParametersAreRejectedWithoutBeingRead) {
    standin::HostBlock block;  // no parameter arrays at all
    // With both parameters missing, the input type text is expected, in line with that parameter
    // being checked first.
    mdlCheckParameters(block.record());
    EXPECT_EQ(statusOf(block), INPUT_TYPE_TEXT);
}

}  // namespace

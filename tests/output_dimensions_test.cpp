// Dimension negotiation from the output port: the case table, the worked
// examples, the host refusing, connection, and the input-side setters.
#include <gtest/gtest.h>

#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"
#include "tests/dimensions_fixture.h"

namespace {

using standin::HostCallbackCall;
using testing_support::blockWith;
using testing_support::Dims;
using testing_support::NOTHING_SET;
using testing_support::proposalOf;
using testing_support::statusOf;
using testing_support::UNKNOWN;

constexpr const char* NONE = "(none)";
constexpr const char* NOT_1D_2D = "Output must be 1-D or 2-D.";
constexpr const char* COLUMN = "In frame-based mode, the input must be a column vector.";
constexpr const char* MULTIPLE =
    "In frame-based mode, the input must be a column vector whose width is an integer multiple of the "
    "number of bits per integer.";
constexpr const char* SCALAR = "In case of sample-based input, the input must be a scalar.";
constexpr const char* BITS_MATCH =
    "In case of sample-based input, the 'Number of bits per integer' parameter must match the output "
    "width and the input must be a scalar.";
constexpr const char* WIDTH_MATCH =
    "In case of sample-based input, the input width must match the 'Number of bits per integer' "
    "parameter and the output must be a scalar.";
constexpr const char* FAILED = "Port width propagation failed.";

struct OutputDimsCase {
    const char* name;
    int numBits;
    int inputType;
    int frame;
    Dims proposal;
    Dims settledInput;  // UNKNOWN: the input is not yet settled
    const char* expectedStatus;
    Dims expectedSet;  // the input dimensions set, or NOTHING_SET
};

class OutputPortDimensions : public ::testing::TestWithParam<OutputDimsCase> {};

TEST_P(OutputPortDimensions, JudgesTheProposalAndSetsOrComparesTheInput) {
    const OutputDimsCase& c = GetParam();
    auto block = blockWith(c.numBits, c.inputType);
    block->setInputFrame(c.frame);
    if (!c.settledInput.empty()) block->settleInput(c.settledInput);
    const Dims inputBefore = block->inputDims();
    const DimensionInfo proposal = proposalOf(c.proposal);

    mdlSetOutputPortDimensionInfo(block->record(), 0, &proposal);

    EXPECT_EQ(statusOf(*block), c.expectedStatus);
    EXPECT_EQ(block->outputDims(), c.proposal) << "the output keeps the accepted proposal";
    testing_support::expectAcceptanceThenSetter(*block, HostCallbackCall::SET_OUTPUT_DIMS,
                                                HostCallbackCall::SET_INPUT_DIMS, inputBefore, block->inputDims(),
                                                c.expectedSet);
}

auto named = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(
    InputUnsettled, OutputPortDimensions,
    ::testing::Values(
        OutputDimsCase{"no_dims", 8, 2, 0, {}, UNKNOWN, NOT_1D_2D, NOTHING_SET},
        OutputDimsCase{"three_dims", 8, 2, 1, {8, 1, 1}, UNKNOWN, NOT_1D_2D, NOTHING_SET},
        OutputDimsCase{"frame_integers_column", 8, 2, 1, {64, 1}, UNKNOWN, NONE, {8, 1}},
        OutputDimsCase{"frame_bits_column", 3, 1, 1, {5, 1}, UNKNOWN, NONE, {15, 1}},
        OutputDimsCase{"frame_two_columns", 8, 2, 1, {64, 2}, UNKNOWN, COLUMN, NOTHING_SET},
        OutputDimsCase{"frame_vector", 8, 2, 1, {64}, UNKNOWN, COLUMN, NOTHING_SET},
        OutputDimsCase{"frame_not_multiple", 8, 2, 1, {60, 1}, UNKNOWN, MULTIPLE, NOTHING_SET},
        OutputDimsCase{"sample_integers_vector", 8, 2, 0, {8}, UNKNOWN, NONE, {1}},
        OutputDimsCase{"sample_integers_row", 8, 2, 0, {1, 8}, UNKNOWN, NONE, {1}},
        OutputDimsCase{"sample_integers_column", 8, 2, 0, {8, 1}, UNKNOWN, NONE, {1}},
        OutputDimsCase{"sample_integers_multiple", 8, 2, 0, {16}, UNKNOWN, SCALAR, NOTHING_SET},
        OutputDimsCase{"sample_integers_not_multiple", 8, 2, 0, {12}, UNKNOWN, BITS_MATCH, NOTHING_SET},
        OutputDimsCase{"one_bit_any_other_width", 1, 2, 0, {3}, UNKNOWN, SCALAR, NOTHING_SET},
        OutputDimsCase{"inherited_is_sample_based", 8, 2, -1, {64, 1}, UNKNOWN, SCALAR, NOTHING_SET},
        OutputDimsCase{"sample_bits_vector", 5, 1, 0, {1}, UNKNOWN, NONE, {5}},
        OutputDimsCase{"sample_bits_one_by_one", 5, 1, 0, {1, 1}, UNKNOWN, NONE, {5}},
        OutputDimsCase{"sample_bits_not_scalar", 5, 1, 0, {2}, UNKNOWN, WIDTH_MATCH, NOTHING_SET},
        OutputDimsCase{"inherited_bits_vector", 5, 1, -1, {1}, UNKNOWN, NONE, {5}}),
    named);

INSTANTIATE_TEST_SUITE_P(
    InputSettled, OutputPortDimensions,
    ::testing::Values(
        OutputDimsCase{"vector_of_l_passes", 8, 1, 0, {1}, {8}, NONE, NOTHING_SET},
        OutputDimsCase{"row_fails_on_first_extent", 8, 1, 0, {1}, {1, 8}, FAILED, NOTHING_SET},
        OutputDimsCase{"column_passes", 8, 1, 0, {1}, {8, 1}, NONE, NOTHING_SET},
        OutputDimsCase{"frame_rows_compared", 8, 2, 1, {64, 1}, {7, 1}, FAILED, NOTHING_SET}),
    named);

INSTANTIATE_TEST_SUITE_P(
    Overflow, OutputPortDimensions,
    ::testing::Values(
        OutputDimsCase{"frame_bits_n_times_rows", 31, 1, 1, {100000000, 1}, UNKNOWN, FAILED, NOTHING_SET},
        OutputDimsCase{"sample_bits_n_times_rows", 31, 1, 0, {100000000, 1}, UNKNOWN, WIDTH_MATCH, NOTHING_SET}),
    named);

TEST(OutputPortDimensionsHost, RefusalAndUnconnectedPortsEndTheCall) {
    Dims dims = {1, 1, 1};  // even a 3-D proposal
    const DimensionInfo proposal = proposalOf(dims);

    auto refused = blockWith(8, 2);
    refused->refuseOutputDims = true;
    mdlSetOutputPortDimensionInfo(refused->record(), 0, &proposal);
    EXPECT_EQ(statusOf(*refused), NONE);
    EXPECT_EQ(refused->calls.size(), 1u);
    EXPECT_EQ(refused->output().width, -1);

    auto unconnected = blockWith(8, 2);
    unconnected->setConnected(false, false);
    mdlSetOutputPortDimensionInfo(unconnected->record(), 0, &proposal);
    EXPECT_EQ(statusOf(*unconnected), NONE);
    EXPECT_EQ(unconnected->calls.size(), 1u);
    EXPECT_EQ(unconnected->outputDims(), dims);

    auto oneConnected = blockWith(8, 2);
    oneConnected->setConnected(false, true);
    mdlSetOutputPortDimensionInfo(oneConnected->record(), 0, &proposal);
    EXPECT_EQ(statusOf(*oneConnected), NOT_1D_2D);
}

TEST(OutputPortDimensionsHost, ASettledInputIsNeverReset) {
    auto block = blockWith(8, 1);
    block->settleInput({1, 8});
    Dims dims = {1};
    const DimensionInfo proposal = proposalOf(dims);
    mdlSetOutputPortDimensionInfo(block->record(), 0, &proposal);
    EXPECT_EQ(statusOf(*block), FAILED);
    EXPECT_EQ(block->inputDims(), (Dims{1, 8}));
    EXPECT_EQ(block->input().width, 8);
}

struct InputSetterCase {
    const char* name;
    bool matrix;
    int rows, cols;
    int expectedWidth;
    Dims expectedDims;
};

class InputSetters : public ::testing::TestWithParam<InputSetterCase> {};

TEST_P(InputSetters, BuildTheDescriptorAndReturnTheHostAnswer) {
    const InputSetterCase& c = GetParam();
    auto block = blockWith(8, 2);
    auto call = [&] {
        return c.matrix ? setInputPortMatrixDims(block->record(), 0, c.rows, c.cols)
                        : setInputPortVectorDims(block->record(), 0, c.rows);
    };
    EXPECT_EQ(call(), 1);
    ASSERT_EQ(block->calls.size(), 1u);
    EXPECT_EQ(block->calls[0].kind, HostCallbackCall::SET_INPUT_DIMS);
    EXPECT_EQ(block->calls[0].width, c.expectedWidth);
    EXPECT_EQ(block->calls[0].dims, c.expectedDims);
    block->refuseInputDims = true;
    EXPECT_EQ(call(), 0);
    block->setDimensionCallbacks(false);
    EXPECT_EQ(call(), 1);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, InputSetters,
                         ::testing::Values(InputSetterCase{"vector", false, 5, 0, 5, {5}},
                                           InputSetterCase{"matrix", true, 8, 1, 8, {8, 1}},
                                           InputSetterCase{"matrix_unknown", true, -1, 1, -1, {-1, 1}}),
                         named);

TEST(InputSettersOverflow, AProductBeyondInt32FailsWithoutCallingTheHost) {
    auto block = blockWith(8, 2);
    EXPECT_EQ(setInputPortMatrixDims(block->record(), 0, -65536, 65536), 0);
    EXPECT_EQ(statusOf(*block), FAILED);
    EXPECT_TRUE(block->calls.empty());
}

}  // namespace

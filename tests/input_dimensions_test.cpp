// Dimension negotiation from the input port: the rows of both case tables,
// their worked examples, the host refusing, connection and frame rules, and
// the dimension setters.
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
constexpr const char* NOT_1D_2D = "Input must be 1-D or 2-D.";
constexpr const char* SCALAR = "For sample-based inputs, the input must be a scalar.";
constexpr const char* VECTOR_N =
    "For sample-based inputs, the input must be a vector whose width equals the number of bits per integer.";
constexpr const char* COLUMN = "In frame-based mode, input must be a column vector.";
constexpr const char* MULTIPLE =
    "In case of frame-based inputs, the input must be a column vector whose width is an integer multiple of "
    "the number of bits per integer.";
constexpr const char* FAILED = "Port width propagation failed.";

struct InputDimsCase {
    const char* name;
    int numBits;
    int inputType;
    int frame;
    Dims proposal;
    Dims knownOutput;  // UNKNOWN: the output is not yet known
    const char* expectedStatus;
    Dims expectedSet;  // the output dimensions set, or NOTHING_SET
};

class InputPortDimensions : public ::testing::TestWithParam<InputDimsCase> {};

TEST_P(InputPortDimensions, JudgesTheProposalAndSetsOrComparesTheOutput) {
    const InputDimsCase& c = GetParam();
    auto block = blockWith(c.numBits, c.inputType);
    block->setInputFrame(c.frame);
    if (!c.knownOutput.empty()) block->settleOutput(c.knownOutput);
    const Dims outputBefore = block->outputDims();
    const DimensionInfo proposal = proposalOf(c.proposal);

    mdlSetInputPortDimensionInfo(block->record(), 0, &proposal);

    EXPECT_EQ(statusOf(*block), c.expectedStatus);
    EXPECT_EQ(block->calls.at(0).dims, c.proposal);
    EXPECT_EQ(block->inputDims(), c.proposal) << "the accepted input stays accepted";
    testing_support::expectAcceptanceThenSetter(*block, HostCallbackCall::SET_INPUT_DIMS,
                                                HostCallbackCall::SET_OUTPUT_DIMS, outputBefore, block->outputDims(),
                                                c.expectedSet);
}

auto named = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(
    OutputUnknown, InputPortDimensions,
    ::testing::Values(
        InputDimsCase{"three_dims_sample", 4, 1, 0, {4, 1, 1}, UNKNOWN, NOT_1D_2D, NOTHING_SET},
        InputDimsCase{"three_dims_frame", 4, 2, 1, {4, 1, 1}, UNKNOWN, NOT_1D_2D, NOTHING_SET},
        InputDimsCase{"bits_sample_vector", 4, 1, 0, {4}, UNKNOWN, NONE, {1}},
        InputDimsCase{"bits_sample_column", 4, 1, 0, {4, 1}, UNKNOWN, NONE, {1, 1}},
        InputDimsCase{"bits_sample_row", 4, 1, 0, {1, 4}, UNKNOWN, NONE, {1, 1}},
        InputDimsCase{"bits_sample_square", 4, 1, 0, {2, 2}, UNKNOWN, VECTOR_N, NOTHING_SET},
        InputDimsCase{"bits_sample_wrong_width", 4, 1, 0, {5}, UNKNOWN, VECTOR_N, NOTHING_SET},
        InputDimsCase{"bits_sample_one_bit", 1, 1, 0, {1}, UNKNOWN, NONE, {1}},
        InputDimsCase{"integers_sample_vector", 8, 2, 0, {1}, UNKNOWN, NONE, {8}},
        InputDimsCase{"integers_sample_one_by_one_gives_1d", 8, 2, 0, {1, 1}, UNKNOWN, NONE, {8}},
        InputDimsCase{"integers_sample_not_scalar", 8, 2, 0, {2}, UNKNOWN, SCALAR, NOTHING_SET},
        InputDimsCase{"bits_frame_column", 4, 1, 1, {8, 1}, UNKNOWN, NONE, {2, 1}},
        InputDimsCase{"bits_frame_not_multiple", 4, 1, 1, {6, 1}, UNKNOWN, MULTIPLE, NOTHING_SET},
        InputDimsCase{"bits_frame_one_by_one", 4, 1, 1, {1, 1}, UNKNOWN, MULTIPLE, NOTHING_SET},
        InputDimsCase{"integers_frame_column", 4, 2, 1, {3, 1}, UNKNOWN, NONE, {12, 1}},
        InputDimsCase{"integers_frame_31_bits", 31, 2, 1, {2, 1}, UNKNOWN, NONE, {62, 1}},
        InputDimsCase{"frame_vector", 4, 2, 1, {3}, UNKNOWN, COLUMN, NOTHING_SET},
        InputDimsCase{"frame_two_columns", 4, 1, 1, {8, 2}, UNKNOWN, COLUMN, NOTHING_SET},
        InputDimsCase{"inherited_is_frame_based_column", 4, 1, -1, {8, 1}, UNKNOWN, NONE, {2, 1}},
        InputDimsCase{"inherited_is_frame_based_vector", 4, 1, -1, {4}, UNKNOWN, COLUMN, NOTHING_SET}),
    named);

INSTANTIATE_TEST_SUITE_P(
    OutputKnown, InputPortDimensions,
    ::testing::Values(
        InputDimsCase{"first_dimension_only_column", 4, 1, 1, {8, 1}, {2, 1}, NONE, NOTHING_SET},
        InputDimsCase{"first_dimension_only_vector", 4, 1, 1, {8, 1}, {2}, NONE, NOTHING_SET},
        InputDimsCase{"first_dimension_only_wide", 4, 1, 1, {8, 1}, {2, 5}, NONE, NOTHING_SET},
        InputDimsCase{"first_dimension_differs", 4, 1, 1, {8, 1}, {3, 1}, FAILED, NOTHING_SET},
        InputDimsCase{"sample_row_of_bits_needs_second", 4, 1, 0, {1, 4}, {1}, FAILED, NOTHING_SET},
        InputDimsCase{"sample_row_of_bits_matches", 4, 1, 0, {1, 4}, {1, 1}, NONE, NOTHING_SET},
        InputDimsCase{"sample_row_of_bits_second_differs", 4, 1, 0, {1, 4}, {1, 2}, FAILED, NOTHING_SET},
        InputDimsCase{"integers_known_column", 4, 2, 0, {1}, {4, 1}, NONE, NOTHING_SET},
        InputDimsCase{"integers_known_vector", 4, 2, 0, {1}, {4}, NONE, NOTHING_SET},
        InputDimsCase{"integers_known_row_fails", 4, 2, 0, {1}, {1, 4}, FAILED, NOTHING_SET},
        InputDimsCase{"message_before_comparison", 4, 2, 0, {2}, {4}, SCALAR, NOTHING_SET}),
    named);

// Products that do not fit a signed 32-bit int fail the propagation and set nothing.
INSTANTIATE_TEST_SUITE_P(
    Overflow, InputPortDimensions,
    ::testing::Values(
        InputDimsCase{"frame_integers_n_times_r", 31, 2, 1, {100000000, 1}, UNKNOWN, FAILED, NOTHING_SET},
        InputDimsCase{"sample_integers_n_times_r", 31, 2, 0, {1, 1}, UNKNOWN, NONE, {31}},
        InputDimsCase{"largest_that_fits", 2, 2, 1, {1073741823, 1}, UNKNOWN, NONE, {2147483646, 1}},
        InputDimsCase{"negative_extent_overflow", 31, 2, 1, {-100000000, 1}, UNKNOWN, FAILED, NOTHING_SET},
        InputDimsCase{"negative_extent_passed_on", 4, 2, 1, {-3, 1}, UNKNOWN, NONE, {-12, 1}}),
    named);

class InputPortDimensionsHost : public ::testing::Test {
protected:
    std::unique_ptr<standin::HostBlock> block = blockWith(4, 1);
    Dims dims = {8, 1};
    DimensionInfo proposal = proposalOf(dims);
    void run() { mdlSetInputPortDimensionInfo(block->record(), 0, &proposal); }
};

TEST_F(InputPortDimensionsHost, RefusalEndsTheCallWithoutAMessage) {
    block->setInputFrame(1);
    block->refuseInputDims = true;
    run();
    EXPECT_EQ(statusOf(*block), NONE);
    ASSERT_EQ(block->calls.size(), 1u);
    EXPECT_FALSE(block->calls[0].accepted);
    EXPECT_EQ(block->output().width, -1);
}

TEST_F(InputPortDimensionsHost, NeitherPortConnectedPropagatesNothing) {
    block->setInputFrame(1);
    block->setConnected(false, false);
    run();
    EXPECT_EQ(statusOf(*block), NONE);
    EXPECT_EQ(block->calls.size(), 1u);
    EXPECT_EQ(block->inputDims(), dims);
}

TEST_F(InputPortDimensionsHost, OneConnectedPortIsEnough) {
    for (auto [in, out] : {std::pair{true, false}, std::pair{false, true}}) {
        block->setInputFrame(1);
        block->unsettleOutput();
        block->calls.clear();
        block->setConnected(in, out);
        run();
        EXPECT_EQ(block->outputDims(), (Dims{2, 1}));
    }
}

TEST_F(InputPortDimensionsHost, WithoutAnAcceptanceCallbackThePortIsReadAsItStands) {
    block->setInputFrame(1);
    block->setDimensionCallbacks(false);
    block->settleInput(dims);
    run();
    EXPECT_EQ(statusOf(*block), NONE);
    EXPECT_TRUE(block->calls.empty());
}

TEST_F(InputPortDimensionsHost, AnEmptyNumberOfBitsIsReportedNotRead) {
    // Sizes-only mode lets an empty number of bits through the check.
    std::vector<standin::HostArray> params;
    params.push_back(standin::emptyArray());
    params.push_back(standin::scalar(1));
    block->setParameters(std::move(params));
    block->setInputFrame(1);
    run();
    EXPECT_EQ(statusOf(*block), "Number of bits parameter must be a scalar positive integer value less than 31.");
    EXPECT_EQ(block->calls.size(), 1u);
}

struct SetterCase {
    const char* name;
    bool matrix;
    int rows, cols;  // cols unused for a vector
    int expectedWidth;
    Dims expectedDims;
};

class OutputSetters : public ::testing::TestWithParam<SetterCase> {};

TEST_P(OutputSetters, BuildTheDescriptorAndReturnTheHostAnswer) {
    const SetterCase& c = GetParam();
    auto block = blockWith(4, 1);
    const int result = c.matrix ? setOutputPortMatrixDims(block->record(), 0, c.rows, c.cols)
                                : setOutputPortVectorDims(block->record(), 0, c.rows);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(block->calls.size(), 1u);
    EXPECT_EQ(block->calls[0].width, c.expectedWidth);
    EXPECT_EQ(block->calls[0].dims, c.expectedDims);

    block->refuseOutputDims = true;
    EXPECT_EQ(c.matrix ? setOutputPortMatrixDims(block->record(), 0, c.rows, c.cols)
                       : setOutputPortVectorDims(block->record(), 0, c.rows),
              0);
    block->setDimensionCallbacks(false);
    EXPECT_EQ(c.matrix ? setOutputPortMatrixDims(block->record(), 0, c.rows, c.cols)
                       : setOutputPortVectorDims(block->record(), 0, c.rows),
              1);
    EXPECT_EQ(block->calls.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, OutputSetters,
                         ::testing::Values(SetterCase{"vector", false, 12, 0, 12, {12}},
                                           SetterCase{"vector_unknown", false, -1, 0, -1, {-1}},
                                           SetterCase{"matrix", true, 3, 4, 12, {3, 4}},
                                           SetterCase{"matrix_rows_unknown", true, -1, 4, -1, {-1, 4}},
                                           SetterCase{"matrix_cols_unknown", true, 3, -1, -1, {3, -1}}),
                         named);

TEST(OutputSettersOverflow, AProductBeyondInt32FailsWithoutCallingTheHost) {
    auto block = blockWith(4, 1);
    EXPECT_EQ(setOutputPortMatrixDims(block->record(), 0, 65536, 65536), 0);
    EXPECT_EQ(statusOf(*block), FAILED);
    EXPECT_TRUE(block->calls.empty());
}

}  // namespace

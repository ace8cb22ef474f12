// Dimension negotiation from the input port: each proposal judged against the
// number of bits, the input type and the frame flag, the output set while it
// is unknown and compared once it is known, both by calling the method and
// through the module file. How the method meets the host (refusals, answers,
// connection, the port index) is in dimension_host_test.cpp, one table for
// both sides.
#include <gtest/gtest.h>

#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"
#include "tests/dimensions_fixture.h"

namespace {

using standin::HostCallbackCall;
using testing_support::BITS_IN;
using testing_support::blockWith;
using testing_support::Dims;
using testing_support::FRAME_BASED;
using testing_support::INHERITED;
using testing_support::INTEGERS_IN;
using testing_support::NOTHING_SET;
using testing_support::Path;
using testing_support::proposalOf;
using testing_support::SAMPLE_BASED;
using testing_support::statusOf;
using testing_support::UNKNOWN;
using testing_support::WIDTH_OF_EXTENTS;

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
    int32_t proposalWidth = WIDTH_OF_EXTENTS;  // the proposal's own width member
};

class InputPortDimensions : public ::testing::TestWithParam<std::tuple<InputDimsCase, Path>> {};

TEST_P(InputPortDimensions, JudgesTheProposalAndSetsOrComparesTheOutput) {
    const auto& [c, path] = GetParam();
    auto block = testing_support::negotiatingBlock(c.numBits, c.inputType, path);
    block->setInputFrame(c.frame);
    if (!c.knownOutput.empty()) block->settleOutput(c.knownOutput);
    const Dims outputBefore = block->outputDims();
    const DimensionInfo proposal = proposalOf(c.proposal, c.proposalWidth);

    testing_support::propose(*block, path, FLAG_INPUT_PORT_DIMENSION_INFO, 0, proposal);

    EXPECT_EQ(statusOf(*block), c.expectedStatus);
    EXPECT_EQ(block->calls.at(0).dims, c.proposal);
    EXPECT_EQ(block->inputDims(), c.proposal) << "the accepted input stays accepted";
    testing_support::expectAcceptanceThenSetter(*block, HostCallbackCall::SET_INPUT_DIMS,
                                                HostCallbackCall::SET_OUTPUT_DIMS, outputBefore, block->outputDims(),
                                                c.expectedSet);
}

auto named = [](const auto& info) { return std::string(info.param.name); };
auto onBothPaths = [](const auto&... cases) {
    return ::testing::Combine(::testing::Values(cases...), testing_support::BOTH_PATHS);
};
auto caseOnPath = testing_support::caseOnPathName<InputDimsCase>;

INSTANTIATE_TEST_SUITE_P(
    OutputUnknown, InputPortDimensions,
    onBothPaths(
        // name, N, input type, frame, proposal, known output, expected status, output set
        InputDimsCase{"three_dims_sample", 4, BITS_IN, SAMPLE_BASED, {4, 1, 1}, UNKNOWN, NOT_1D_2D, NOTHING_SET},
        InputDimsCase{"three_dims_frame", 4, INTEGERS_IN, FRAME_BASED, {4, 1, 1}, UNKNOWN, NOT_1D_2D, NOTHING_SET},
        InputDimsCase{"bits_sample_vector", 4, BITS_IN, SAMPLE_BASED, {4}, UNKNOWN, NONE, {1}},
        InputDimsCase{"bits_sample_column", 4, BITS_IN, SAMPLE_BASED, {4, 1}, UNKNOWN, NONE, {1, 1}},
        InputDimsCase{"bits_sample_row", 4, BITS_IN, SAMPLE_BASED, {1, 4}, UNKNOWN, NONE, {1, 1}},
        InputDimsCase{"bits_sample_square", 4, BITS_IN, SAMPLE_BASED, {2, 2}, UNKNOWN, VECTOR_N, NOTHING_SET},
        InputDimsCase{"bits_sample_wrong_width", 4, BITS_IN, SAMPLE_BASED, {5}, UNKNOWN, VECTOR_N, NOTHING_SET},
        InputDimsCase{"bits_sample_one_bit", 1, BITS_IN, SAMPLE_BASED, {1}, UNKNOWN, NONE, {1}},
        InputDimsCase{"integers_sample_vector", 8, INTEGERS_IN, SAMPLE_BASED, {1}, UNKNOWN, NONE, {8}},
        InputDimsCase{"integers_sample_one_by_one_gives_1d", 8, INTEGERS_IN, SAMPLE_BASED, {1, 1}, UNKNOWN, NONE, {8}},
        InputDimsCase{"integers_sample_not_scalar", 8, INTEGERS_IN, SAMPLE_BASED, {2}, UNKNOWN, SCALAR, NOTHING_SET},
        InputDimsCase{"bits_frame_column", 4, BITS_IN, FRAME_BASED, {8, 1}, UNKNOWN, NONE, {2, 1}},
        InputDimsCase{"bits_frame_not_multiple", 4, BITS_IN, FRAME_BASED, {6, 1}, UNKNOWN, MULTIPLE, NOTHING_SET},
        InputDimsCase{"bits_frame_one_by_one", 4, BITS_IN, FRAME_BASED, {1, 1}, UNKNOWN, MULTIPLE, NOTHING_SET},
        InputDimsCase{"integers_frame_column", 4, INTEGERS_IN, FRAME_BASED, {3, 1}, UNKNOWN, NONE, {12, 1}},
        InputDimsCase{"integers_frame_31_bits", 31, INTEGERS_IN, FRAME_BASED, {2, 1}, UNKNOWN, NONE, {62, 1}},
        InputDimsCase{"frame_vector", 4, INTEGERS_IN, FRAME_BASED, {3}, UNKNOWN, COLUMN, NOTHING_SET},
        InputDimsCase{"frame_two_columns", 4, BITS_IN, FRAME_BASED, {8, 2}, UNKNOWN, COLUMN, NOTHING_SET},
        InputDimsCase{"inherited_is_frame_based_column", 4, BITS_IN, INHERITED, {8, 1}, UNKNOWN, NONE, {2, 1}},
        InputDimsCase{"inherited_is_frame_based_vector", 4, BITS_IN, INHERITED, {4}, UNKNOWN, COLUMN, NOTHING_SET},
        // A scalar by its width: the output's extent is N times the first extent.
        InputDimsCase{"integers_sample_p_from_rows", 8, INTEGERS_IN, SAMPLE_BASED, {3, 1}, UNKNOWN, NONE, {24}, 1}),
    caseOnPath);

INSTANTIATE_TEST_SUITE_P(
    OutputKnown, InputPortDimensions,
    onBothPaths(
        // name, N, input type, frame, proposal, known output, expected status, output set
        InputDimsCase{"first_dimension_only_column", 4, BITS_IN, FRAME_BASED, {8, 1}, {2, 1}, NONE, NOTHING_SET},
        InputDimsCase{"first_dimension_only_vector", 4, BITS_IN, FRAME_BASED, {8, 1}, {2}, NONE, NOTHING_SET},
        InputDimsCase{"first_dimension_only_wide", 4, BITS_IN, FRAME_BASED, {8, 1}, {2, 5}, NONE, NOTHING_SET},
        InputDimsCase{"first_dimension_differs", 4, BITS_IN, FRAME_BASED, {8, 1}, {3, 1}, FAILED, NOTHING_SET},
        InputDimsCase{"sample_row_of_bits_needs_second", 4, BITS_IN, SAMPLE_BASED, {1, 4}, {1}, FAILED, NOTHING_SET},
        InputDimsCase{"sample_row_of_bits_matches", 4, BITS_IN, SAMPLE_BASED, {1, 4}, {1, 1}, NONE, NOTHING_SET},
        InputDimsCase{
            "sample_row_of_bits_second_differs", 4, BITS_IN, SAMPLE_BASED, {1, 4}, {1, 2}, FAILED, NOTHING_SET},
        InputDimsCase{"integers_known_column", 4, INTEGERS_IN, SAMPLE_BASED, {1}, {4, 1}, NONE, NOTHING_SET},
        InputDimsCase{"integers_known_vector", 4, INTEGERS_IN, SAMPLE_BASED, {1}, {4}, NONE, NOTHING_SET},
        InputDimsCase{"integers_known_row_fails", 4, INTEGERS_IN, SAMPLE_BASED, {1}, {1, 4}, FAILED, NOTHING_SET},
        InputDimsCase{"message_before_comparison", 4, INTEGERS_IN, SAMPLE_BASED, {2}, {4}, SCALAR, NOTHING_SET},
        // Known means a width other than -1, whatever the dimension count says.
        InputDimsCase{"output_width_unknown_extents_given", 4, BITS_IN, FRAME_BASED, {8, 1}, {-1, 1}, NONE, {2, 1}}),
    caseOnPath);

// Products that do not fit a signed 32-bit int fail the propagation and set nothing.
INSTANTIATE_TEST_SUITE_P(
    Overflow, InputPortDimensions,
    onBothPaths(
        // name, N, input type, frame, proposal, known output, expected status, output set
        InputDimsCase{
            "frame_integers_n_times_r", 31, INTEGERS_IN, FRAME_BASED, {100000000, 1}, UNKNOWN, FAILED, NOTHING_SET},
        InputDimsCase{"sample_integers_n_times_r", 31, INTEGERS_IN, SAMPLE_BASED, {1, 1}, UNKNOWN, NONE, {31}},
        InputDimsCase{
            "largest_that_fits", 2, INTEGERS_IN, FRAME_BASED, {1073741823, 1}, UNKNOWN, NONE, {2147483646, 1}},
        InputDimsCase{
            "negative_extent_overflow", 31, INTEGERS_IN, FRAME_BASED, {-100000000, 1}, UNKNOWN, FAILED, NOTHING_SET},
        InputDimsCase{"negative_extent_passed_on", 4, INTEGERS_IN, FRAME_BASED, {-3, 1}, UNKNOWN, NONE, {-12, 1}},
        // A scalar by its width whose first extent is large.
        InputDimsCase{"sample_integers_n_times_r_overflows",
                      31,
                      INTEGERS_IN,
                      SAMPLE_BASED,
                      {100000000, 1},
                      UNKNOWN,
                      FAILED,
                      NOTHING_SET,
                      1}),
    caseOnPath);


TEST(InputPortDimensionsParameters, AnEmptyNumberOfBitsIsReportedNotRead) {
    // Sizes-only mode lets an empty number of bits through the check.
    auto block = blockWith(4, BITS_IN);
    std::vector<standin::HostArray> params;
    params.push_back(standin::emptyArray());
    params.push_back(standin::scalar(BITS_IN));
    block->setParameters(std::move(params));
    block->setInputFrame(FRAME_BASED);
    const Dims dims = {8, 1};
    const DimensionInfo proposal = proposalOf(dims);
    mdlSetInputPortDimensionInfo(block->record(), 0, &proposal);
    EXPECT_EQ(statusOf(*block), "Number of bits parameter must be a scalar positive integer value less than 31.");
    EXPECT_EQ(block->calls.size(), 1u);
}

}  // namespace

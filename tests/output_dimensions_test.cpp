// Dimension negotiation from the output port: each proposal judged against the
// number of bits, the input type and the input's frame flag, the input set
// while it is unsettled and compared once it is settled, both by calling the
// method and through the module file. How the method meets the host
// (refusals, answers, connection, the port index) is in
// dimension_host_test.cpp, one table for both sides.
#include <gtest/gtest.h>

#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"
#include "tests/dimensions_fixture.h"

namespace {

using standin::HostCallbackCall;
using testing_support::BITS_IN;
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
    int32_t proposalWidth = WIDTH_OF_EXTENTS;  // the proposal's own width member
};

class OutputPortDimensions : public ::testing::TestWithParam<std::tuple<OutputDimsCase, Path>> {};

TEST_P(OutputPortDimensions, JudgesTheProposalAndSetsOrComparesTheInput) {
    const auto& [c, path] = GetParam();
    auto block = testing_support::negotiatingBlock(c.numBits, c.inputType, path);
    block->setInputFrame(c.frame);
    if (!c.settledInput.empty()) block->settleInput(c.settledInput);
    const Dims inputBefore = block->inputDims();
    const DimensionInfo proposal = proposalOf(c.proposal, c.proposalWidth);

    testing_support::propose(*block, path, FLAG_OUTPUT_PORT_DIMENSION_INFO, 0, proposal);

    EXPECT_EQ(statusOf(*block), c.expectedStatus);
    EXPECT_EQ(block->outputDims(), c.proposal) << "the output keeps the accepted proposal";
    testing_support::expectAcceptanceThenSetter(*block, HostCallbackCall::SET_OUTPUT_DIMS,
                                                HostCallbackCall::SET_INPUT_DIMS, inputBefore, block->inputDims(),
                                                c.expectedSet);
}

auto onBothPaths = [](const auto&... cases) {
    return ::testing::Combine(::testing::Values(cases...), testing_support::BOTH_PATHS);
};
auto caseOnPath = testing_support::caseOnPathName<OutputDimsCase>;

INSTANTIATE_TEST_SUITE_P(
    InputUnsettled, OutputPortDimensions,
    onBothPaths(
        // name, N, input type, frame, proposal, settled input, expected status, input set
        OutputDimsCase{"no_dims", 8, INTEGERS_IN, SAMPLE_BASED, {}, UNKNOWN, NOT_1D_2D, NOTHING_SET},
        OutputDimsCase{"three_dims", 8, INTEGERS_IN, FRAME_BASED, {8, 1, 1}, UNKNOWN, NOT_1D_2D, NOTHING_SET},
        OutputDimsCase{"frame_integers_column", 8, INTEGERS_IN, FRAME_BASED, {64, 1}, UNKNOWN, NONE, {8, 1}},
        OutputDimsCase{"frame_bits_column", 3, BITS_IN, FRAME_BASED, {5, 1}, UNKNOWN, NONE, {15, 1}},
        OutputDimsCase{"frame_two_columns", 8, INTEGERS_IN, FRAME_BASED, {64, 2}, UNKNOWN, COLUMN, NOTHING_SET},
        OutputDimsCase{"frame_vector", 8, INTEGERS_IN, FRAME_BASED, {64}, UNKNOWN, COLUMN, NOTHING_SET},
        OutputDimsCase{"frame_not_multiple", 8, INTEGERS_IN, FRAME_BASED, {60, 1}, UNKNOWN, MULTIPLE, NOTHING_SET},
        OutputDimsCase{"sample_integers_vector", 8, INTEGERS_IN, SAMPLE_BASED, {8}, UNKNOWN, NONE, {1}},
        OutputDimsCase{"sample_integers_row", 8, INTEGERS_IN, SAMPLE_BASED, {1, 8}, UNKNOWN, NONE, {1}},
        OutputDimsCase{"sample_integers_column", 8, INTEGERS_IN, SAMPLE_BASED, {8, 1}, UNKNOWN, NONE, {1}},
        OutputDimsCase{"sample_integers_multiple", 8, INTEGERS_IN, SAMPLE_BASED, {16}, UNKNOWN, SCALAR, NOTHING_SET},
        OutputDimsCase{
            "sample_integers_not_multiple", 8, INTEGERS_IN, SAMPLE_BASED, {12}, UNKNOWN, BITS_MATCH, NOTHING_SET},
        OutputDimsCase{"one_bit_any_other_width", 1, INTEGERS_IN, SAMPLE_BASED, {3}, UNKNOWN, SCALAR, NOTHING_SET},
        OutputDimsCase{"inherited_is_sample_based", 8, INTEGERS_IN, INHERITED, {64, 1}, UNKNOWN, SCALAR, NOTHING_SET},
        OutputDimsCase{"sample_bits_vector", 5, BITS_IN, SAMPLE_BASED, {1}, UNKNOWN, NONE, {5}},
        OutputDimsCase{"sample_bits_one_by_one", 5, BITS_IN, SAMPLE_BASED, {1, 1}, UNKNOWN, NONE, {5}},
        OutputDimsCase{"sample_bits_not_scalar", 5, BITS_IN, SAMPLE_BASED, {2}, UNKNOWN, WIDTH_MATCH, NOTHING_SET},
        OutputDimsCase{"inherited_bits_vector", 5, BITS_IN, INHERITED, {1}, UNKNOWN, NONE, {5}},
        // The width is the port's as acceptance left it, the extents the proposal's.
        OutputDimsCase{"sample_bits_l_from_rows", 5, BITS_IN, SAMPLE_BASED, {3, 1}, UNKNOWN, NONE, {15}, 1},
        OutputDimsCase{"frame_integers_l_from_rows", 8, INTEGERS_IN, FRAME_BASED, {32, 1}, UNKNOWN, NONE, {4, 1}, 64},
        OutputDimsCase{"frame_bits_l_from_rows", 3, BITS_IN, FRAME_BASED, {5, 1}, UNKNOWN, NONE, {15, 1}, 10}),
    caseOnPath);

INSTANTIATE_TEST_SUITE_P(
    InputSettled, OutputPortDimensions,
    onBothPaths(
        // name, N, input type, frame, proposal, settled input, expected status, input set
        OutputDimsCase{"vector_of_l_passes", 8, BITS_IN, SAMPLE_BASED, {1}, {8}, NONE, NOTHING_SET},
                OutputDimsCase{"row_fails_on_first_extent", 8, BITS_IN, SAMPLE_BASED, {1}, {1, 8}, FAILED, NOTHING_SET},
                OutputDimsCase{"column_passes", 8, BITS_IN, SAMPLE_BASED, {1}, {8, 1}, NONE, NOTHING_SET},
                OutputDimsCase{
                    "frame_rows_compared", 8, INTEGERS_IN, FRAME_BASED, {64, 1}, {7, 1}, FAILED, NOTHING_SET},
                // Settled means a width other than -1, whatever the dimension count says.
                OutputDimsCase{
                    "input_width_unknown_extents_given", 8, INTEGERS_IN, FRAME_BASED, {64, 1}, {-1, 1}, NONE, {8, 1}}),
    caseOnPath);

INSTANTIATE_TEST_SUITE_P(
    Overflow, OutputPortDimensions,
    onBothPaths(
        // name, N, input type, frame, proposal, settled input, expected status, input set
        OutputDimsCase{
            "frame_bits_n_times_rows", 31, BITS_IN, FRAME_BASED, {100000000, 1}, UNKNOWN, FAILED, NOTHING_SET},
        OutputDimsCase{
            "sample_bits_n_times_rows", 31, BITS_IN, SAMPLE_BASED, {100000000, 1}, UNKNOWN, WIDTH_MATCH, NOTHING_SET},
        OutputDimsCase{"sample_bits_scalar_n_times_rows",
                       31,
                       BITS_IN,
                       SAMPLE_BASED,
                       {100000000, 1},
                       UNKNOWN,
                       FAILED,
                       NOTHING_SET,
                       1}),
    caseOnPath);

// A settled input is compared with what the output implies, never reset.
class OutputPortDimensionsSettledInput : public ::testing::TestWithParam<Path> {};

TEST_P(OutputPortDimensionsSettledInput, IsNeverReset) {
    auto block = testing_support::negotiatingBlock(8, INTEGERS_IN, GetParam());
    const Dims dims = {64, 1};
    const DimensionInfo proposal = proposalOf(dims);
    block->setInputFrame(FRAME_BASED);
    block->settleInput({1, 8});
    testing_support::propose(*block, GetParam(), FLAG_OUTPUT_PORT_DIMENSION_INFO, 0, proposal);
    EXPECT_EQ(statusOf(*block), FAILED);
    EXPECT_EQ(block->inputDims(), (Dims{1, 8}));
    EXPECT_EQ(block->input().width, 8);
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputPortDimensionsSettledInput, testing_support::BOTH_PATHS,
                         [](const auto& info) { return testing_support::pathName(info.param); });

}  // namespace

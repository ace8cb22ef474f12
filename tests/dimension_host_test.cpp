// How both dimension methods meet the host: a refusal of the proposal, a
// refusing setter of the other port, any non-zero answer, the port index,
// connection, and a host without acceptance callbacks. One table over both
// sides (the method negotiating from the input port, and the one from the
// output port), each run both by calling the method and through the module
// file.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>

#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"
#include "tests/dimensions_fixture.h"

namespace {

using standin::HostBlock;
using standin::HostCallbackCall;
using testing_support::Dims;
using testing_support::Path;
using testing_support::proposalOf;
using testing_support::statusOf;

constexpr const char* NONE = "(none)";

// One side: the block it negotiates on, the proposal that settles the other
// port, and how to reach either port.
struct Side {
    const char* name;
    int numBits;
    int inputType;
    MethodFlag flag;
    HostCallbackCall::Kind acceptanceKind;
    Dims proposal;       // frame-based, accepted; the other port is set as a matrix
    Dims vectorProposal;  // sample-based, accepted; the other port is set as a vector
    Dims otherDims;      // what the other port is then set to
    int missingPort;     // a port index the host has no port for, and refuses
    int acceptAnswer;    // a non-zero answer other than 1
    Dims settledOwn;     // sample-based dimensions the proposed port already has
    int32_t otherWidth;  // a proposal width that differs from settledOwn's
    bool HostBlock::*refuseOwn;
    bool HostBlock::*refuseOther;
    const char* columnMessage;  // for a frame-based proposal that is not a column
    bool proposesInput() const { return flag == FLAG_INPUT_PORT_DIMENSION_INFO; }
};
void PrintTo(const Side& side, std::ostream* out) { *out << side.name; }

const Side FROM_INPUT = {
    "from_input",                      // name
    4,                                 // numBits
    testing_support::BITS_IN,          // inputType
    FLAG_INPUT_PORT_DIMENSION_INFO,    // flag
    HostCallbackCall::SET_INPUT_DIMS,  // acceptanceKind
    {8, 1},                            // proposal
    {4},                               // vectorProposal
    {2, 1},                            // otherDims
    2,                                 // missingPort
    -7,                                // acceptAnswer
    {4},                               // settledOwn
    5,                                 // otherWidth
    &HostBlock::refuseInputDims,       // refuseOwn
    &HostBlock::refuseOutputDims,      // refuseOther
    "In frame-based mode, input must be a column vector.",  // columnMessage
};
const Side FROM_OUTPUT = {
    "from_output",                      // name
    8,                                  // numBits
    testing_support::INTEGERS_IN,       // inputType
    FLAG_OUTPUT_PORT_DIMENSION_INFO,    // flag
    HostCallbackCall::SET_OUTPUT_DIMS,  // acceptanceKind
    {64, 1},                            // proposal
    {8},                                // vectorProposal
    {8, 1},                             // otherDims
    3,                                  // missingPort
    2,                                  // acceptAnswer
    {8},                                // settledOwn
    16,                                 // otherWidth
    &HostBlock::refuseOutputDims,       // refuseOwn
    &HostBlock::refuseInputDims,        // refuseOther
    "In frame-based mode, the input must be a column vector.",  // columnMessage
};

class DimensionHost : public ::testing::TestWithParam<std::tuple<Side, Path>> {
protected:
    const Side& side = std::get<0>(GetParam());
    const Path path = std::get<1>(GetParam());
    std::unique_ptr<HostBlock> block = testing_support::negotiatingBlock(side.numBits, side.inputType, path);
    Dims dims = side.proposal;
    DimensionInfo proposal = proposalOf(dims);

    void run(int port = 0) { testing_support::propose(*block, path, side.flag, port, proposal); }
    Dims ownDims() const { return side.proposesInput() ? block->inputDims() : block->outputDims(); }
    Dims otherDims() const { return side.proposesInput() ? block->outputDims() : block->inputDims(); }
    int32_t otherWidth() const { return side.proposesInput() ? block->output().width : block->input().width; }
    void unsettleOther() { side.proposesInput() ? block->unsettleOutput() : block->unsettleInput(); }
    void settleOwn(const Dims& d) { side.proposesInput() ? block->settleInput(d) : block->settleOutput(d); }
};

TEST_P(DimensionHost, RefusalEndsTheCallWithoutAMessage) {
    block->setInputFrame(testing_support::FRAME_BASED);
    (*block).*side.refuseOwn = true;
    run();
    EXPECT_EQ(statusOf(*block), NONE);
    ASSERT_EQ(block->calls.size(), 1u);
    EXPECT_FALSE(block->calls[0].accepted);
    EXPECT_EQ(otherWidth(), -1);
}

// The setter of the other port may refuse, in either of its shapes; its
// answer is not examined, so the call ends without a message either way.
TEST_P(DimensionHost, ASetterThatRefusesIsNotAFailure) {
    struct Shape {
        const char* name;
        int frame;
        const Dims& proposed;
        int setDims;  // the dimension count the setter hands the host
    };
    for (const Shape& shape : {Shape{"matrix", testing_support::FRAME_BASED, side.proposal, 2},
                               Shape{"vector", testing_support::SAMPLE_BASED, side.vectorProposal, 1}}) {
        block = testing_support::negotiatingBlock(side.numBits, side.inputType, path);
        block->setInputFrame(shape.frame);
        (*block).*side.refuseOther = true;
        dims = shape.proposed;
        proposal = proposalOf(dims);
        run();
        EXPECT_EQ(statusOf(*block), NONE) << shape.name;
        ASSERT_EQ(block->calls.size(), 2u) << shape.name << ": the acceptance, then the setter";
        EXPECT_TRUE(block->calls[0].accepted) << shape.name;
        EXPECT_FALSE(block->calls[1].accepted) << shape.name;
        EXPECT_EQ(block->calls[1].numDims, shape.setDims) << shape.name;
        EXPECT_EQ(otherWidth(), -1) << shape.name;
    }
}

TEST_P(DimensionHost, AnyNonZeroAnswerIsAcceptance) {
    block->setInputFrame(testing_support::FRAME_BASED);
    block->acceptAnswer = side.acceptAnswer;
    run();
    EXPECT_EQ(statusOf(*block), NONE);
    EXPECT_EQ(otherDims(), side.otherDims);
}

TEST_P(DimensionHost, HandsItsPortIndexToAcceptanceOnly) {
    block->setInputFrame(testing_support::FRAME_BASED);
    run(side.missingPort);
    ASSERT_EQ(block->calls.size(), 1u);
    EXPECT_EQ(block->calls[0].kind, side.acceptanceKind);
    EXPECT_EQ(block->calls[0].port, side.missingPort);
    EXPECT_EQ(statusOf(*block), NONE);
}

// Neither port connected: the call ends after the acceptance, whatever the
// proposal (even a 3-D one) and the frame flag.
TEST_P(DimensionHost, NeitherPortConnectedPropagatesNothing) {
    for (const Dims& proposed : {side.proposal, Dims{1, 1, 1}}) {
        block = testing_support::negotiatingBlock(side.numBits, side.inputType, path);
        block->setInputFrame(testing_support::FRAME_BASED);
        block->setConnected(HostBlock::UNCONNECTED, HostBlock::UNCONNECTED);
        dims = proposed;
        proposal = proposalOf(dims);
        run();
        EXPECT_EQ(statusOf(*block), NONE) << testing::PrintToString(proposed);
        EXPECT_EQ(block->calls.size(), 1u);
        EXPECT_EQ(ownDims(), dims);
        EXPECT_EQ(otherWidth(), -1);
    }
}

TEST_P(DimensionHost, AnyNonZeroConnectedOnEitherPortIsEnough) {
    for (const testing_support::Connection c : testing_support::ONE_PORT_CONNECTED) {
        block->setInputFrame(testing_support::FRAME_BASED);
        unsettleOther();
        block->calls.clear();
        block->setConnected(c.input, c.output);
        run();
        EXPECT_EQ(otherDims(), side.otherDims) << "connected " << c.input << " in, " << c.output << " out";
    }
}

TEST_P(DimensionHost, WithoutAnAcceptanceCallbackThePortIsReadAsItStands) {
    block->setInputFrame(testing_support::SAMPLE_BASED);
    block->setDimensionCallbacks(HostBlock::DimensionCallbacks::ABSENT);
    dims = side.settledOwn;
    settleOwn(dims);
    proposal = proposalOf(dims, side.otherWidth);  // the port's width is the one that counts
    run();
    EXPECT_EQ(statusOf(*block), NONE);
    EXPECT_TRUE(block->calls.empty());
}

// Without acceptance the proposal is read through the port's own dimension
// count: a 1-D port has no second extent, whatever the proposal holds, so a
// frame-based column proposed to it is not a column.
TEST_P(DimensionHost, WithoutAnAcceptanceCallbackA1DPortHasNoSecondExtent) {
    block->setInputFrame(testing_support::FRAME_BASED);
    block->setDimensionCallbacks(HostBlock::DimensionCallbacks::ABSENT);
    settleOwn({side.proposal[0]});
    run();
    EXPECT_EQ(statusOf(*block), side.columnMessage);
    EXPECT_EQ(otherWidth(), -1);
}

INSTANTIATE_TEST_SUITE_P(Sides, DimensionHost,
                         ::testing::Combine(::testing::Values(FROM_INPUT, FROM_OUTPUT), testing_support::BOTH_PATHS),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    testing_support::pathName(std::get<1>(info.param));
                         });

}  // namespace

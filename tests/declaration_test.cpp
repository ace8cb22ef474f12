// What the block declares on its record, and what is left after each early
// return of the declaration. Calls the declaration directly (the static
// library), to set up each early return on a record of its own.
#include <gtest/gtest.h>

#include "block/quarvelmonde.h"
#include "tests/block_fixture.h"

namespace {

using standin::HostBlock;
using standin::HostCallbackCall;
using testing_support::blockWith;
using testing_support::statusOf;

// The reference run with nothing refused: two scalar parameters, 8 and 2, then a check of every
// group of results the declaration leaves, namely the size words, the host calls in order, the
// port entries and the parameter attribute words.
TEST(DeclareSizes, DeclaresPortsOptionsAndParameterAttributesOnSuccess) {
    HostBlock block;
    std::vector<standin::HostArray> params;
    params.push_back(standin::scalar(8));
    params.push_back(standin::scalar(2));
    block.setParameters(std::move(params));
    // Both presets have bit 0 clear, so the mark the declaration adds shows as 0x10 becoming 0x11
    // and 0x20 becoming 0x21. The surviving upper bits show that the words are or-ed, not
    // overwritten.
    block.paramAttributes() = {0x10u, 0x20u};
    BlockRecord* r = block.record();

    mdlDeclareSizes(r);
    ASSERT_EQ(statusOf(block), "(none)");

    EXPECT_EQ(r->sizes[SizesWord::numParamsExpected], 2);
    EXPECT_EQ(r->sizes[SizesWord::numSampleTimes], 1);
    EXPECT_EQ(r->sizes[SizesWord::numInputPorts], 1);
    EXPECT_EQ(r->sizes[SizesWord::numOutputPorts], 1);
    EXPECT_EQ(static_cast<uint32_t>(r->sizes[SizesWord::options]), 0x02000002u);

    // Registrars first, each followed by its port's dynamic dimensions.
    ASSERT_EQ(block.calls.size(), 4u);
    EXPECT_EQ(block.calls[0].kind, HostCallbackCall::REGISTER_INPUTS);
    EXPECT_EQ(block.calls[0].port, 1);
    EXPECT_EQ(block.calls[1].kind, HostCallbackCall::SET_INPUT_DIMS);
    EXPECT_EQ(block.calls[2].kind, HostCallbackCall::REGISTER_OUTPUTS);
    EXPECT_EQ(block.calls[2].port, 1);
    EXPECT_EQ(block.calls[3].kind, HostCallbackCall::SET_OUTPUT_DIMS);
    // Calls 1 and 3 are the two dimension setters. A width and a dimension count of -1 leave the
    // size open, and the list of extents is empty because there are none to give yet.
    for (int i : {1, 3}) {
        EXPECT_EQ(block.calls[i].width, -1);
        EXPECT_EQ(block.calls[i].numDims, -1);
        EXPECT_TRUE(block.calls[i].dims.empty());
    }

    // The port entries are fetched only after the declaration, because registration supplies fresh
    // ones; a reference taken earlier need not refer to the entry that was filled in.
    const InputPortEntry& in = block.input();
    EXPECT_EQ(block.inputFrame(), FRAME_INHERITED);
    EXPECT_EQ(in.complexSignal, 0);
    EXPECT_EQ(in.directFeedThrough, 1);
    EXPECT_EQ(in.width, -1);
    const OutputPortEntry& out = block.output();
    EXPECT_EQ(block.outputFrame(), FRAME_INHERITED);
    EXPECT_EQ(out.complexSignal, 0);
    EXPECT_EQ(out.width, -1);
    EXPECT_EQ(block.paramAttributes()[0], 0x11u);
    EXPECT_EQ(block.paramAttributes()[1], 0x21u);
}

// Runs the declaration twice on one block with opposite starting bits, so that each bit it changes
// is seen going both ways where it matters, and each bit it must keep is seen both set and clear.
TEST(DeclareSizes, ChangesOnlyTheNamedAttributeBits) {
    auto block = blockWith(8, testing_support::BITS_IN);
    block->input().attributes = 0xFFFFFFC1u;   // bit 0 set, bits 1-5 clear
    block->output().attributes = 0xFFFFFFF3u;  // host options set, frame field clear
    // Registration supplies fresh entries; keep these instead.
    block->record()->regInputPortCount = [](void*, int) { return 1; };
    // The replacement must answer non-zero: a zero would count as a refusal and end the
    // declaration before it reaches the output attributes.
    block->record()->regOutputPortCount = [](void*, int) { return 1; };
    mdlDeclareSizes(block->record());
    ASSERT_EQ(statusOf(*block), "(none)");
    // Input: frame bits 3-4 set, bit 5 set, bits 1-2 cleared, bit 0 and the rest kept.
    EXPECT_EQ(block->input().attributes, 0xFFFFFFF9u);
    // Output: frame bits 2-3 set, bits 0-1 cleared.
    EXPECT_EQ(block->output().attributes, 0xFFFFFFFCu);

    // The second pass reuses the registrars installed above, so these words survive too. Input 0x6
    // loses bits 1-2 and gains bits 3-5, giving 0x38, with bit 0 still clear. Output 0x0 gains
    // only bits 2-3, giving 0xC.
    block->input().attributes = 0x6u;  // host options only
    block->output().attributes = 0x0u;
    mdlDeclareSizes(block->record());
    EXPECT_EQ(block->input().attributes, 0x38u);
    EXPECT_EQ(block->output().attributes, 0xCu);
}

enum class Parameters { ONE, TWO, TWO_WITH_BAD_INPUT_TYPE, THREE };
// The host callback that refuses, in the order the declaration reaches them; a row names at most
// one.
enum class Refusal { NONE, INPUT_COUNT, INPUT_DIMS, OUTPUT_COUNT, OUTPUT_DIMS };
// Whether the declaration marked the parameters' attribute words (bit 0),
// which it does last: a refusal anywhere before leaves them as the host set them.
enum class Attributes { AS_THE_HOST_SET_THEM, MARKED };

// The host's options word before the declaration; only a declaration that
// runs to its end replaces it, whole.
constexpr uint32_t HOST_OPTIONS = 0x40000001u;
// Shares no set bit with HOST_OPTIONS, so a declaration that merged the two words instead of
// replacing the old one would leave 0x42000003 and fail.
constexpr uint32_t DECLARED_OPTIONS = 0x02000002u;

// One row of the table: how the record and host are prepared, then how far the declaration is
// expected to get. The expected counts stay 0 for whatever lies beyond the stop.
struct DeclarationCase {
    const char* name;
    Parameters parameters;
    Refusal refusal;
    const char* messageBefore;  // already in errorStatus when the declaration runs, or null
    int acceptAnswer;           // what the host's callbacks answer when they accept
    const char* expectedStatus;
    // Becomes 1 once the parameter checks pass and no message is pending, before the first
    // registrar is called; a refusing input registrar therefore still leaves 1 here. Each port
    // count becomes 1 only after its own registrar accepts.
    int numSampleTimes;
    int numInputPorts;
    int numOutputPorts;
    // Includes the call that was refused: a refusal by the input registrar gives 1, by the input
    // dimensions 2, by the output registrar 3 and by the output dimensions 4.
    size_t hostCalls;
    uint32_t options;
    Attributes attributes;
};

// Builds the parameter list for a row. The input type is the only value that varies: 3 is the
// out-of-range one that the check rejects, and every other position holds 8.
std::vector<standin::HostArray> parametersOf(Parameters p) {
    const int count = p == Parameters::ONE ? 1 : p == Parameters::THREE ? 3 : 2;
    std::vector<standin::HostArray> params;
    for (int i = 0; i < count; ++i) {
        const bool inputType = i == INPUT_TYPE_PARAM;
        params.push_back(standin::scalar(
            inputType ? (p == Parameters::TWO_WITH_BAD_INPUT_TYPE ? 3 : testing_support::INTEGERS_IN) : 8));
    }
    return params;
}

class DeclareSizesCases : public ::testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclareSizesCases, DeclaresUpToItsFirstStopAndLeavesWhatItSet) {
    const DeclarationCase& c = GetParam();
    HostBlock block;
    block.setParameters(parametersOf(c.parameters));
    // The four flags are set from one enum value, so a single callback refuses at most, and NONE
    // leaves all of them accepting.
    block.refuseInputCount = c.refusal == Refusal::INPUT_COUNT;
    block.refuseInputDims = c.refusal == Refusal::INPUT_DIMS;
    block.refuseOutputCount = c.refusal == Refusal::OUTPUT_COUNT;
    block.refuseOutputDims = c.refusal == Refusal::OUTPUT_DIMS;
    block.acceptAnswer = c.acceptAnswer;
    BlockRecord* r = block.record();
    // Preset so that an early return can be told from a full run: the word must still be
    // HOST_OPTIONS after any stop.
    r->sizes[SizesWord::options] = static_cast<int32_t>(HOST_OPTIONS);
    r->root->errorStatus = c.messageBefore;
    // Every word preset by the host, each different, so that a changed or
    // swapped word shows.
    std::vector<uint32_t>& words = block.paramAttributes();
    for (size_t k = 0; k < words.size(); ++k) words[k] = 0x10u << k;

    mdlDeclareSizes(r);

    EXPECT_EQ(statusOf(block), c.expectedStatus);
    // Expected to be 2 in every row, even with one or three parameters or a rejected one, so it
    // has to be written before the first early return.
    EXPECT_EQ(r->sizes[SizesWord::numParamsExpected], 2);
    EXPECT_EQ(r->sizes[SizesWord::numSampleTimes], c.numSampleTimes);
    EXPECT_EQ(r->sizes[SizesWord::numInputPorts], c.numInputPorts);
    EXPECT_EQ(r->sizes[SizesWord::numOutputPorts], c.numOutputPorts);
    EXPECT_EQ(static_cast<uint32_t>(r->sizes[SizesWord::options]), c.options);
    EXPECT_EQ(block.calls.size(), c.hostCalls);
    for (size_t k = 0; k < words.size(); ++k) {
        // For a marked row, word 1 goes from 0x20 to 0x21. In the row with three parameters
        // nothing is marked, and the third word must still be 0x40.
        const uint32_t marked = c.attributes == Attributes::MARKED && k < 2 ? 1u : 0u;
        EXPECT_EQ(words[k], (0x10u << k) | marked) << "attribute word " << k;
    }
}

constexpr const char* NO_MESSAGE = nullptr;
constexpr const char* EARLIER = "a message of an earlier call";

// Columns: name, parameters, refusal, message before, accept answer, expected
// status, sample times, input ports, output ports, host calls, options word,
// attribute words.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeclareSizesCases,
    ::testing::Values(DeclarationCase{"declared", Parameters::TWO, Refusal::NONE, NO_MESSAGE, 1, "(none)", 1, 1, 1, 4,
                                      DECLARED_OPTIONS, Attributes::MARKED},
                      DeclarationCase{"any_non_zero_answer_accepts", Parameters::TWO, Refusal::NONE, NO_MESSAGE, 2,
                                      "(none)", 1, 1, 1, 4, DECLARED_OPTIONS, Attributes::MARKED},
                      DeclarationCase{"a_negative_answer_accepts", Parameters::TWO, Refusal::NONE, NO_MESSAGE, -1,
                                      "(none)", 1, 1, 1, 4, DECLARED_OPTIONS, Attributes::MARKED},
                      DeclarationCase{"one_parameter", Parameters::ONE, Refusal::NONE, NO_MESSAGE, 1, "(none)", 0, 0, 0,
                                      0, HOST_OPTIONS, Attributes::AS_THE_HOST_SET_THEM},
                      DeclarationCase{"three_parameters", Parameters::THREE, Refusal::NONE, NO_MESSAGE, 1, "(none)", 0,
                                      0, 0, 0, HOST_OPTIONS, Attributes::AS_THE_HOST_SET_THEM},
                      DeclarationCase{"rejected_parameter", Parameters::TWO_WITH_BAD_INPUT_TYPE, Refusal::NONE,
                                      NO_MESSAGE, 1, "Input type parameter is outside of expected range.", 0, 0, 0, 0,
                                      HOST_OPTIONS, Attributes::AS_THE_HOST_SET_THEM},
                      // The check passes, but the record already holds a failure: nothing is declared.
                      DeclarationCase{"message_already_there", Parameters::TWO, Refusal::NONE, EARLIER, 1, EARLIER, 0,
                                      0, 0, 0, HOST_OPTIONS, Attributes::AS_THE_HOST_SET_THEM},
                      DeclarationCase{"input_registrar_refuses", Parameters::TWO, Refusal::INPUT_COUNT, NO_MESSAGE, 1,
                                      "(none)", 1, 0, 0, 1, HOST_OPTIONS, Attributes::AS_THE_HOST_SET_THEM},
                      DeclarationCase{"input_dims_refused", Parameters::TWO, Refusal::INPUT_DIMS, NO_MESSAGE, 1,
                                      "(none)", 1, 1, 0, 2, HOST_OPTIONS, Attributes::AS_THE_HOST_SET_THEM},
                      DeclarationCase{"output_registrar_refuses", Parameters::TWO, Refusal::OUTPUT_COUNT, NO_MESSAGE, 1,
                                      "(none)", 1, 1, 0, 3, HOST_OPTIONS, Attributes::AS_THE_HOST_SET_THEM},
                      DeclarationCase{"output_dims_refused", Parameters::TWO, Refusal::OUTPUT_DIMS, NO_MESSAGE, 1,
                                      "(none)", 1, 1, 1, 4, HOST_OPTIONS, Attributes::AS_THE_HOST_SET_THEM}),
    [](const auto& info) { return std::string(info.param.name); });

// The input registrar has accepted by the time the dimensions are refused, so the port exists, yet
// its entry must still be zero: attributes and direct feedthrough are written only after the
// dimensions are accepted. The table above checks the counts for this stop but not the entry.
TEST(DeclareSizes, RefusedInputDimsLeaveThePortAttributesUntouched) {
    HostBlock block;
    std::vector<standin::HostArray> params;
    params.push_back(standin::scalar(8));
    params.push_back(standin::scalar(2));
    block.setParameters(std::move(params));
    block.refuseInputDims = true;
    mdlDeclareSizes(block.record());
    EXPECT_EQ(block.input().attributes, 0u);
    EXPECT_EQ(block.input().directFeedThrough, 0);
}

TEST(DeclareSizes, AbsentDimensionCallbacksCountAsSuccess) {
    auto block = blockWith(31, testing_support::BITS_IN);
    block->setDimensionCallbacks(standin::HostBlock::DimensionCallbacks::ABSENT);
    mdlDeclareSizes(block->record());
    EXPECT_EQ(statusOf(*block), "(none)");
    // The status alone would not prove success, since a refusal leaves no message either. The
    // options word is replaced only by a declaration that runs to its end.
    EXPECT_EQ(static_cast<uint32_t>(block->record()->sizes[SizesWord::options]), 0x02000002u);
}

// The flags word before and after the sample time declaration.
struct FlagsCase {
    uint32_t before;
    uint32_t after;
};

class DeclareSampleTimes : public ::testing::TestWithParam<FlagsCase> {};

// The field is bits 11-12, which must end as 01 whatever they held, with all other bits kept. The
// time and offset are compared exactly, as both values have exact double representations.
TEST_P(DeclareSampleTimes, SetsTheTimesAndTheTwoBitField) {
    auto block = blockWith(8, testing_support::INTEGERS_IN);
    block->record()->sizes[SizesWord::flags] = static_cast<int32_t>(GetParam().before);
    mdlDeclareSampleTimes(block->record());
    EXPECT_EQ(static_cast<uint32_t>(block->record()->sizes[SizesWord::flags]), GetParam().after);
    EXPECT_EQ(block->sampleTime(), -1.0);
    EXPECT_EQ(block->offsetTime(), 1.0);
    EXPECT_EQ(statusOf(*block), "(none)");
}

// The starting fields are 10, 11, 00 and 11. For instance 0x1801 loses bit 12 and keeps bits 11
// and 0, giving 0x0801; with all bits set, only bit 12 may change, giving 0xFFFFEFFF.
INSTANTIATE_TEST_SUITE_P(Flags, DeclareSampleTimes,
                         ::testing::Values(FlagsCase{0x1000u, 0x0800u}, FlagsCase{0x1801u, 0x0801u},
                                           FlagsCase{0x0u, 0x0800u}, FlagsCase{0xFFFFFFFFu, 0xFFFFEFFFu}));

}  // namespace

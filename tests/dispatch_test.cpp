// Host method calls through the module file: every flag with every slot
// filled, with every slot empty, and with every slot but its own filled; the
// width/dimension-information bit, the flag conversion and the task marker
// (what the output method receives is seen through the entry point linked
// into the test program, where the linker wraps the method). The flags are
// spelt as numbers on purpose, to pin the protocol's numbering.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "entry/simulink.h"
#include "tests/block_fixture.h"
#include "tests/method_call.h"

namespace {

using testing_support::callMethod;
using testing_support::statusOf;

// What the recording slot methods saw, in order.
std::vector<std::string> slotLog;

void note(const std::string& entry) { slotLog.push_back(entry); }
// The layout has to match the table's expected notes character for character: port 3 with value 7
// gives "(3,7)", without a space.
std::string args(int port, int value) { return "(" + std::to_string(port) + "," + std::to_string(value) + ")"; }

// Slot methods compare this object's address and never read its contents. The note therefore ends
// in 1 only when the entry point passes on the very pointer placed in the model information, and a
// copy with equal members would log 0.
const DimensionInfo CALL_DIMS = {4, 1, nullptr, nullptr};

// The name is pasted in as a literal, so the lambda captures nothing and can convert to the plain
// function pointer a slot holds. Taking the name from a variable would need a capture, and the
// conversion would no longer compile.
#define RECORD_METHOD(name) [](BlockRecord*) { note(name); }
#define PORT_VALUE_METHOD(name) [](BlockRecord*, int p, int v) { note(std::string(name) + args(p, v)); }
// std::to_string prints a double with six decimals, so 0.5 appears as 0.500000 in the expected
// notes.
#define SAMPLE_TIME_METHOD(name)                                                                                     \
    [](BlockRecord*, int p, double t, double o) {                                                                    \
        note(std::string(name) + "(" + std::to_string(p) + "," + std::to_string(t) + "," + std::to_string(o) + ")"); \
    }
#define DIMS_METHOD(name) \
    [](BlockRecord*, int p, const DimensionInfo* d) { note(std::string(name) + args(p, d == &CALL_DIMS)); }

// Selects which member of the two port sizing slots gets filled, and in the fixture whether the
// matching flags bit is set. The two must agree for a case to mean what its row says.
enum class Sizing { WIDTH_METHODS, DIMENSION_INFO_METHODS };

// One slot: its logging method, or empty when it is the one `except` names.
template <typename Slot, typename Method>
void fillSlot(Slot& slot, const char* name, Method method, const std::string& except) {
    // Assigning first makes the closure convert to the slot's function pointer type, even for the
    // slot that is cleared next. The comparison is by text, so a misspelt `except` clears nothing
    // and leaves every slot filled.
    slot = method;
    if (except == name) slot = nullptr;
}
// Relies on a variable called `except` in the calling function. METHOD is passed as a bare macro
// name and expands only here, once it is followed by (name), so the slot's logged name and the
// name used for clearing cannot differ.
#define FILL(slot, METHOD, name) fillSlot(slot, name, METHOD(name), except)

// Fills every slot with a method that logs its call; `except`, when given,
// names the one slot left empty.
void fillEverySlot(BlockRecord* r, ExtraMethodTable& extra, Sizing sizing, const std::string& except = "") {
    const bool dimensionInfoBit = sizing == Sizing::DIMENSION_INFO_METHODS;
    MethodTable& m = r->methods;
    FILL(m.sizesSlot, RECORD_METHOD, "sizes");
    // Only one kind of sizing method is stored, under names of its own. A row asking for the other
    // kind then has to find its method unavailable, as flag 115 does with dimension-information
    // methods.
    if (dimensionInfoBit) {
        FILL(m.inputPortSizingSlot.dimensionInfo, DIMS_METHOD, "inputDims");
        FILL(m.outputPortSizingSlot.dimensionInfo, DIMS_METHOD, "outputDims");
    } else {
        FILL(m.inputPortSizingSlot.width, PORT_VALUE_METHOD, "inputWidth");
        FILL(m.outputPortSizingSlot.width, PORT_VALUE_METHOD, "outputWidth");
    }
    FILL(m.mdlSetInputPortDataType, PORT_VALUE_METHOD, "inputDataType");
    FILL(m.mdlSetOutputPortDataType, PORT_VALUE_METHOD, "outputDataType");
    // Flag 101 expects an empty log although this slot is filled, which shows that the entry point
    // gets the sample times without going through the slot.
    FILL(m.sampleTimesSlot, RECORD_METHOD, "sampleTimes");
    FILL(m.mdlSetInputPortSampleTime, SAMPLE_TIME_METHOD, "inputSampleTime");
    FILL(m.mdlSetOutputPortSampleTime, SAMPLE_TIME_METHOD, "outputSampleTime");
    FILL(m.mdlSetWorkWidths, RECORD_METHOD, "workWidths");
    FILL(m.mdlInitializeConditions, RECORD_METHOD, "initializeConditions");
    FILL(m.mdlStart, RECORD_METHOD, "start");
    FILL(m.mdlCheckParameters, RECORD_METHOD, "checkParameters");
    FILL(m.mdlProcessParameters, RECORD_METHOD, "processParameters");
    FILL(m.mdlGetTimeOfNextVarHit, RECORD_METHOD, "nextVarHit");
    // Filled without FILL, so `except` cannot leave it empty. No row of the table uses flag 104,
    // so an "outputs" note in any table case means that a wrong method was called.
    m.outputsSlot = [](BlockRecord*, int) { note("outputs"); };
    FILL(m.mdlZeroCrossings, RECORD_METHOD, "zeroCrossings");
    FILL(m.slotAfterZeroCrossings, RECORD_METHOD, "afterZeroCrossings");
    FILL(m.mdlSetInputPortComplexSignal, PORT_VALUE_METHOD, "inputComplex");
    FILL(m.mdlSetOutputPortComplexSignal, PORT_VALUE_METHOD, "outputComplex");
    // These four methods live in a separate table that the caller hands over beside the record, so
    // filling the record's own methods alone would leave flags 128 and 131 to 133 without a slot.
    FILL(extra.mdlSetInputPortFrameData, PORT_VALUE_METHOD, "frameData");
    FILL(extra.mdlSetDefaultPortDimensionInfo, RECORD_METHOD, "defaultDims");
    FILL(extra.mdlSetDefaultPortDataTypes, RECORD_METHOD, "defaultDataTypes");
    FILL(extra.mdlSetDefaultPortComplexSignals, RECORD_METHOD, "defaultComplex");
}

// These texts are compared whole with the stored status, so any change of wording in the entry
// point has to be repeated here.
constexpr const char* INVALID = "Invalid flag encountered in simulink";
constexpr const char* VAR_HIT_TEXT =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a mdlGetTimeOfNextVarHit "
    "routine";
constexpr const char* ZERO_CROSSINGS_TEXT =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a mdlZeroCrossings routine";
// The text statusOf is expected to give when a call has stored no message, which lets success and
// failure be compared the same way.
constexpr const char* NONE = "(none)";

// Short names for the table's columns, as are the Answer constants further down.
constexpr Sizing WIDTH = Sizing::WIDTH_METHODS;
constexpr Sizing DIMS = Sizing::DIMENSION_INFO_METHODS;

// What a call leaves in the error status: nothing, one of the fixed texts,
// or the "Unexpected call to" message of the case's method (its slot empty,
// or holding the other kind of sizing method).
enum class Answer { NOTHING_STORED, INVALID_FLAG, NO_VARIABLE_SAMPLE_TIME, NO_ZERO_CROSSINGS, UNEXPECTED_CALL };
constexpr Answer OK = Answer::NOTHING_STORED;
constexpr Answer BAD_FLAG = Answer::INVALID_FLAG;
// Flag 103 expects this text even with every slot filled, the "nextVarHit" one included, so
// filling that slot does not make the flag valid. Flag 108 behaves the same way with
// "zeroCrossings".
constexpr Answer VAR_HIT = Answer::NO_VARIABLE_SAMPLE_TIME;
constexpr Answer CROSSING = Answer::NO_ZERO_CROSSINGS;
constexpr Answer NO_SLOT = Answer::UNEXPECTED_CALL;

// The slot methods' notes: nothing called, and the two sample-time calls.
constexpr const char* NOTHING = "";
// Port 3, sample time 0.5 and offset 0.25 are what the fixture's SetUp puts in the record and the
// model information. Changing them there means changing both of these notes.
constexpr const char* IN_TIMES_CALL = "inputSampleTime(3,0.500000,0.250000)";
constexpr const char* OUT_TIMES_CALL = "outputSampleTime(3,0.500000,0.250000)";
constexpr const char* NO_METHOD = "";

// One row drives three tests: all slots filled, only the row's own slot empty, and all slots
// empty. The last two share one expected status, because what the other slots hold must not affect
// the answer.
struct DispatchCase {
    // A double, because that is how the flag is handed to the entry point.
    double flag;
    Sizing sizing;                 // what flags bit 0 says the sizing slots hold
    const char* ownSlot;           // the slot the flag reads, "" for none
    // Rows 102 and 117 name an own slot but expect no note. Their slot is only checked for being
    // filled, and an empty one still gives the "Unexpected call to" message.
    const char* calledWhenFilled;  // the slot method's note, NOTHING for none
    Answer whenFilled;
    Answer whenEmpty;    // also with only its own slot empty
    const char* method;  // the method an UNEXPECTED_CALL names, after "mdl"

    std::string status(Answer answer) const {
        // There is no default branch, so a compiler that checks enum switches can point out an
        // enumerator added without a text. For UNEXPECTED_CALL the row's method completes the
        // message: "SetWorkWidths" gives "Unexpected call to mdlSetWorkWidths".
        switch (answer) {
            case Answer::NOTHING_STORED: return NONE;
            case Answer::INVALID_FLAG: return INVALID;
            case Answer::NO_VARIABLE_SAMPLE_TIME: return VAR_HIT_TEXT;
            case Answer::NO_ZERO_CROSSINGS: return ZERO_CROSSINGS_TEXT;
            case Answer::UNEXPECTED_CALL: return std::string("Unexpected call to mdl") + method;
        }
        // Reached only by a value outside the enumerators; it gives the function a result on every
        // path.
        return "";
    }
    std::string statusWhenFilled() const { return status(whenFilled); }
    std::string statusWhenEmpty() const { return status(whenEmpty); }
};

// clang-format off
const DispatchCase DISPATCH_CASES[] = {
    //flag  sizing own slot                called when filled     filled    empty     method, after "mdl"
    {101,  WIDTH, "",                     NOTHING,               OK,       OK,       NO_METHOD},
    {102,  WIDTH, "initializeConditions", NOTHING,               OK,       NO_SLOT,  "InitializeConditions"},
    {103,  WIDTH, "",                     NOTHING,               VAR_HIT,  VAR_HIT,  NO_METHOD},
    {105,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {106,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {107,  WIDTH, "",                     NOTHING,               OK,       OK,       NO_METHOD},
    {108,  WIDTH, "",                     NOTHING,               CROSSING, CROSSING, NO_METHOD},
    {109,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {110,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {111,  WIDTH, "workWidths",           "workWidths",          OK,       NO_SLOT,  "SetWorkWidths"},
    {112,  WIDTH, "checkParameters",      "checkParameters",     OK,       NO_SLOT,  "CheckParameters"},
    {113,  WIDTH, "inputDataType",        "inputDataType(3,7)",  OK,       NO_SLOT,  "SetInputPortDataType"},
    {114,  WIDTH, "outputDataType",       "outputDataType(3,7)", OK,       NO_SLOT,  "SetOutputPortDataType"},
    {115,  WIDTH, "inputWidth",           "inputWidth(3,7)",     OK,       NO_SLOT,  "SetInputPortWidth"},
    {115,  DIMS,  "",                     NOTHING,               NO_SLOT,  NO_SLOT,  "SetInputPortWidth"},
    {116,  WIDTH, "outputWidth",          "outputWidth(3,7)",    OK,       NO_SLOT,  "SetOutputPortWidth"},
    {116,  DIMS,  "",                     NOTHING,               NO_SLOT,  NO_SLOT,  "SetOutputPortWidth"},
    {117,  WIDTH, "start",                NOTHING,               OK,       NO_SLOT,  "Start"},
    {118,  WIDTH, "processParameters",    "processParameters",   OK,       NO_SLOT,  "ProcessParameters"},
    {119,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {120,  WIDTH, "inputComplex",         "inputComplex(3,7)",   OK,       NO_SLOT,  "SetInputPortComplexSignal"},
    {121,  WIDTH, "outputComplex",        "outputComplex(3,7)",  OK,       NO_SLOT,  "SetOutputPortComplexSignal"},
    {122,  WIDTH, "inputSampleTime",      IN_TIMES_CALL,         OK,       NO_SLOT,  "SetInputPortSampleTime"},
    {123,  WIDTH, "outputSampleTime",     OUT_TIMES_CALL,        OK,       NO_SLOT,  "SetOutputPortSampleTime"},
    {124,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {125,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {126,  DIMS,  "inputDims",            "inputDims(3,1)",      OK,       NO_SLOT,  "SetInputPortDimensionInfo"},
    {126,  WIDTH, "",                     NOTHING,               NO_SLOT,  NO_SLOT,  "SetInputPortDimensionInfo"},
    {127,  DIMS,  "outputDims",           "outputDims(3,1)",     OK,       NO_SLOT,  "SetOutputPortDimensionInfo"},
    {127,  WIDTH, "",                     NOTHING,               NO_SLOT,  NO_SLOT,  "SetOutputPortDimensionInfo"},
    {128,  WIDTH, "frameData",            "frameData(3,7)",      OK,       NO_SLOT,  "SetInputPortFrameData"},
    {129,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {130,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {131,  WIDTH, "defaultDims",          "defaultDims",         OK,       NO_SLOT,  "SetDefaultPortDimensionInfo"},
    {132,  WIDTH, "defaultDataTypes",     "defaultDataTypes",    OK,       NO_SLOT,  "SetDefaultPortDataTypes"},
    {133,  WIDTH, "defaultComplex",       "defaultComplex",      OK,       NO_SLOT,  "SetDefaultPortComplexSignals"},
    {100,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {134,  WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {0,    WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
    {-101, WIDTH, "",                     NOTHING,               BAD_FLAG, BAD_FLAG, NO_METHOD},
};
// clang-format on

std::string caseName(const ::testing::TestParamInfo<DispatchCase>& info) {
    // GoogleTest accepts only letters, digits and underscores in these names, so a minus sign is
    // spelt out and -101 becomes "flag_minus_101_width_methods". The sizing suffix is needed as
    // well: flags 115, 116, 126 and 127 each have two rows, and duplicate names are rejected.
    const int flag = static_cast<int>(info.param.flag);
    return (flag < 0 ? "flag_minus_" : "flag_") + std::to_string(flag < 0 ? -flag : flag) +
           (info.param.sizing == DIMS ? "_dimension_info_methods" : "_width_methods");
}

class Dispatch : public ::testing::TestWithParam<DispatchCase> {
protected:
    void SetUp() override {
        // The log is a global shared by all tests in the program, so notes from an earlier case
        // would otherwise be counted in this one.
        slotLog.clear();
        block = testing_support::blockWith(3, testing_support::INTEGERS_IN);
        BlockRecord* r = block->record();
        // Port 3 and value 7 differ so that swapped arguments show up, as "(7,3)" instead of
        // "(3,7)".
        r->sizes[SizesWord::callPortIndex] = 3;
        // Overwrites the whole flags word, leaving the sizing bit as the only one that can be set
        // when the call starts.
        r->sizes[SizesWord::flags] = GetParam().sizing == DIMS ? FLAG_DIMENSION_INFO_METHODS : 0;
        ModelInfo* m = r->modelInfo;
        m->callValue = 7;
        m->callSampleTime = 0.5;
        m->callOffsetTime = 0.25;
        m->callDimsInfo = &CALL_DIMS;
    }
    std::unique_ptr<standin::HostBlock> block;
};

TEST_P(Dispatch, WithEverySlotFilledCallsOnlyTheSlotOfTheFlag) {
    const DispatchCase& c = GetParam();
    fillEverySlot(block->record(), block->extraMethods(), c.sizing);
    const standin::CallOutcome outcome = callMethod(block->record(), c.flag);
    // Even an invalid flag must not raise an error out of the call; the failure is reported
    // through the error status alone.
    EXPECT_FALSE(outcome.raised);
    EXPECT_EQ(statusOf(*block), c.statusWhenFilled());
    // Comparing the complete log checks that the right method ran, that it ran once, and that no
    // neighbouring slot was called along with it.
    const std::vector<std::string> expected =
        *c.calledWhenFilled ? std::vector<std::string>{c.calledWhenFilled} : std::vector<std::string>{};
    EXPECT_EQ(slotLog, expected);
}

TEST_P(Dispatch, WithOnlyItsOwnSlotEmptyStoresItsMessage) {
    const DispatchCase& c = GetParam();
    // Without an own slot there is nothing to leave empty, and the run would only repeat the test
    // with every slot filled.
    if (*c.ownSlot == '\0') GTEST_SKIP() << "the flag reads no slot";
    fillEverySlot(block->record(), block->extraMethods(), c.sizing, c.ownSlot);
    callMethod(block->record(), c.flag);
    EXPECT_EQ(statusOf(*block), c.statusWhenEmpty());
    // Every other slot still holds a logging method, so an entry point that fell through to a
    // different slot would leave a note here.
    EXPECT_TRUE(slotLog.empty());
}

TEST_P(Dispatch, WithEverySlotEmptyStoresOnlyItsMessage) {
    const DispatchCase& c = GetParam();
    // Nothing is filled in this test, so it depends on blockWith handing out a record whose slots
    // are empty.
    const uint32_t flagsBefore = static_cast<uint32_t>(block->record()->sizes[SizesWord::flags]);
    callMethod(block->record(), c.flag);
    EXPECT_EQ(statusOf(*block), c.statusWhenEmpty());
    EXPECT_TRUE(slotLog.empty());
    // Flag 101 is left out because getting the sample times changes the flags word itself, to
    // 0x800 in the test by name below.
    if (c.flag != 101) {
        EXPECT_EQ(static_cast<uint32_t>(block->record()->sizes[SizesWord::flags]), flagsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Dispatch, ::testing::ValuesIn(DISPATCH_CASES), caseName);

TEST(DispatchByName, SampleTimesAndOutputsReachTheBlockWhateverTheSlotsHold) {
    auto block = testing_support::blockWith(3, testing_support::INTEGERS_IN);
    block->setInputSignal({6});
    block->allocateOutputSignal(3, 9.0);
    // No slot is filled here, so the sample times and the outputs can only come from the block's
    // own methods.
    callMethod(block->record(), 101);
    EXPECT_EQ(block->sampleTime(), -1.0);
    EXPECT_EQ(block->offsetTime(), 1.0);
    // The whole word is compared, so the call may leave no other bit set.
    EXPECT_EQ(block->record()->sizes[SizesWord::flags], 0x800);
    callMethod(block->record(), 104);
    // 6 is 110 in binary, and the three outputs are its bits from the highest to the lowest.
    EXPECT_EQ(block->outputSignal(), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(statusOf(*block), NONE);
}

TEST(DispatchByName, PresenceOnlyFlagsKeepAMessageAlreadyThere) {
    auto block = testing_support::blockWith(3, testing_support::INTEGERS_IN);
    // Flags 102 and 117 need a filled slot, or their "Unexpected call to" message would replace
    // the earlier one. Flag 107 reads no slot.
    block->record()->methods.mdlInitializeConditions = mdlNoOp;
    block->record()->methods.mdlStart = mdlNoOp;
    block->record()->root->errorStatus = "earlier";
    for (double flag : {102.0, 117.0, 107.0}) {
        callMethod(block->record(), flag);
        EXPECT_STREQ(block->errorStatus(), "earlier");
    }
}

TEST(DispatchByName, AFlagWithoutDoubleStorageIsInvalid) {
    auto block = testing_support::blockWith(3, testing_support::INTEGERS_IN);
    // The array is built by hand because the callMethod helper takes a double. It holds the number
    // of a real method, so the refusal comes from the int32 storage and not from the value.
    standin::HostArray flag = standin::int32Scalar(FLAG_SAMPLE_TIMES);
    standin::MethodCaller(testing_support::moduleEntry()).call(block->record(), flag.get());
    EXPECT_EQ(statusOf(*block), INVALID);
}

struct FlagValueCase {
    const char* name;
    double value;
    int32_t flag;
};

class FlagConversion : public ::testing::TestWithParam<FlagValueCase> {};

// The fraction is dropped towards zero, then the low 32 bits are kept as a signed number:
// 4294967397 is two to the 32 plus 101 and gives 101, while 4294967295 gives -1. NaN, the
// infinities and values that do not fit in 64 bits give 0.
TEST_P(FlagConversion, TruncatesToTheLow32Bits) { EXPECT_EQ(methodFlagOf(GetParam().value), GetParam().flag); }

// The cases sit on both sides of the 64-bit limit. Doubles just below two to the 63 are 1024
// apart, so the largest one is that power minus 1024, and its low 32 bits read as -1024.
INSTANTIATE_TEST_SUITE_P(
    Values, FlagConversion,
    ::testing::Values(FlagValueCase{"fraction_truncates", 101.9, 101}, FlagValueCase{"minus_half_is_zero", -0.5, 0},
                      FlagValueCase{"negative", -101.7, -101}, FlagValueCase{"nan", std::nan(""), 0},
                      FlagValueCase{"inf", std::numeric_limits<double>::infinity(), 0},
                      FlagValueCase{"minus_inf", -std::numeric_limits<double>::infinity(), 0},
                      FlagValueCase{"two_to_the_32_plus_101", 4294967397.0, 101},
                      FlagValueCase{"two_to_the_32_minus_1", 4294967295.0, -1},
                      FlagValueCase{"two_to_the_31", 2147483648.0, INT32_MIN},
                      FlagValueCase{"largest_below_two_to_the_63", 9223372036854774784.0, -1024},
                      FlagValueCase{"two_to_the_63", 9223372036854775808.0, 0},
                      FlagValueCase{"minus_two_to_the_63", -9223372036854775808.0, 0},
                      FlagValueCase{"beyond_int64", 1e300, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlagConversionThroughEntry, ANonIntegralFlagActsAsItsTruncation) {
    auto block = testing_support::blockWith(3, testing_support::INTEGERS_IN);
    callMethod(block->record(), 101.9);
    EXPECT_EQ(block->sampleTime(), -1.0);
    EXPECT_EQ(statusOf(*block), NONE);
    // Two to the 32 plus 101 is exact in a double, and its low 32 bits are 101, so the call is
    // accepted as flag 101.
    callMethod(block->record(), 4294967296.0 + 101.0);
    EXPECT_EQ(statusOf(*block), NONE);
    for (double flag : {-0.5, std::nan("")}) {
        // Each value has to store the message itself; without clearing, the second could pass on
        // the text left by the first. Both convert to 0, which the table lists as an invalid flag.
        block->clearErrorStatus();
        callMethod(block->record(), flag);
        EXPECT_EQ(statusOf(*block), INVALID);
    }
}

TEST(TaskMarker, IsMinusTwoOnlyForCallPortMinusTwo) {
    EXPECT_EQ(taskMarkerOf(-2), -2);
    // The neighbours -1 and -3 are included so that a test for any negative port, or for ports up
    // to -2, would fail.
    for (int port : {0, 1, -1, -3, 2}) EXPECT_EQ(taskMarkerOf(port), 0) << port;
}

#if defined(QUARVELMONDE_OUTPUTS_WRAPPED)
// What the output method received: unit_tests is linked with the output
// method wrapped (the linker's --wrap, which wants these reserved names), so
// that the marker the entry point hands it can be seen. This reaches the
// entry point linked into the test program, not the module file, whose
// calls stay its own.
thread_local std::vector<int> receivedTaskMarkers;
// With --wrap, calls from other object files go to the __wrap_ name, and __real_ reaches the
// original method. The rest of each name is the mangled mdlComputeOutputs(BlockRecord*, int), and
// extern "C" keeps it from being mangled again. Changing the method's name or parameters changes
// that symbol, so both declarations and the linker option must follow.
extern "C" void __real__Z17mdlComputeOutputsP11BlockRecordi(BlockRecord* record, int taskMarker);
extern "C" void __wrap__Z17mdlComputeOutputsP11BlockRecordi(BlockRecord* record, int taskMarker) {
    receivedTaskMarkers.push_back(taskMarker);
    // Passing the call on keeps the real method running for every other test in this program that
    // reaches it through the wrapped symbol.
    __real__Z17mdlComputeOutputsP11BlockRecordi(record, taskMarker);
}

TEST(TaskMarker, TheOutputMethodReceivesTheMarkerOfTheCallPort) {
    struct Case {
        int callPortIndex;
        int expectedMarker;
    };
    // Only the minor-step value is passed on as it stands. Ordinary ports such as 0, 1 and 7, and
    // the other negative ones, all arrive as 0.
    for (const Case c : {Case{TASK_MARKER_MINOR_STEP, TASK_MARKER_MINOR_STEP}, Case{0, 0}, Case{1, 0}, Case{-1, 0},
                         Case{-3, 0}, Case{7, 0}}) {
        auto block = testing_support::blockWith(3, testing_support::INTEGERS_IN);
        block->record()->sizes[SizesWord::callPortIndex] = c.callPortIndex;
        // The vector outlives each turn of the loop, and the check below expects exactly one
        // entry, so it also proves that the output method ran once per call.
        receivedTaskMarkers.clear();
        standin::callMethod(mexFunction, block->record(), FLAG_OUTPUTS);
        EXPECT_EQ(receivedTaskMarkers, std::vector<int>{c.expectedMarker}) << "call port " << c.callPortIndex;
    }
}
#endif

TEST(MessageMethods, StoreTheirTextsInTheRoot) {
    auto block = testing_support::blockWith(3, testing_support::INTEGERS_IN);
    reportNoZeroCrossings(block->record());
    EXPECT_EQ(statusOf(*block), ZERO_CROSSINGS_TEXT);
    // The status is not cleared in between, so the second check also shows that a later message
    // replaces the one already stored.
    reportNoVariableSampleTime(block->record());
    EXPECT_EQ(statusOf(*block), VAR_HIT_TEXT);
}

}  // namespace

// Host method calls: every flag of the dispatch table with its slots filled
// and empty, the width/dimension-information bit, the flag conversion and the
// task marker.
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
std::string args(int port, int value) { return "(" + std::to_string(port) + "," + std::to_string(value) + ")"; }

const DimensionInfo CALL_DIMS = {4, 1, nullptr, nullptr};

#define RECORD_METHOD(name) [](BlockRecord*) { note(name); }
#define PORT_VALUE_METHOD(name) [](BlockRecord*, int p, int v) { note(std::string(name) + args(p, v)); }
#define SAMPLE_TIME_METHOD(name) \
    [](BlockRecord*, int p, double t, double o) { note(std::string(name) + args(p, 0) + std::to_string(t + o)); }
#define DIMS_METHOD(name) \
    [](BlockRecord*, int p, const DimensionInfo* d) { note(std::string(name) + args(p, d == &CALL_DIMS)); }

void fillEverySlot(BlockRecord* r, ExtraMethodTable& extra, bool dimensionInfoBit) {
    MethodTable& m = r->methods;
    m.sizesSlot = RECORD_METHOD("sizes");
    if (dimensionInfoBit) {
        m.inputPortSizingSlot.dimensionInfo = DIMS_METHOD("inputDims");
        m.outputPortSizingSlot.dimensionInfo = DIMS_METHOD("outputDims");
    } else {
        m.inputPortSizingSlot.width = PORT_VALUE_METHOD("inputWidth");
        m.outputPortSizingSlot.width = PORT_VALUE_METHOD("outputWidth");
    }
    m.mdlSetInputPortDataType = PORT_VALUE_METHOD("inputDataType");
    m.mdlSetOutputPortDataType = PORT_VALUE_METHOD("outputDataType");
    m.sampleTimesSlot = RECORD_METHOD("sampleTimes");
    m.mdlSetInputPortSampleTime = SAMPLE_TIME_METHOD("inputSampleTime");
    m.mdlSetOutputPortSampleTime = SAMPLE_TIME_METHOD("outputSampleTime");
    m.mdlSetWorkWidths = RECORD_METHOD("workWidths");
    m.mdlInitializeConditions = RECORD_METHOD("initializeConditions");
    m.mdlStart = RECORD_METHOD("start");
    m.mdlCheckParameters = RECORD_METHOD("checkParameters");
    m.mdlProcessParameters = RECORD_METHOD("processParameters");
    m.mdlGetTimeOfNextVarHit = RECORD_METHOD("nextVarHit");
    m.outputsSlot = [](BlockRecord*, int) { note("outputs"); };
    m.mdlZeroCrossings = RECORD_METHOD("zeroCrossings");
    m.slotAfterZeroCrossings = RECORD_METHOD("afterZeroCrossings");
    m.mdlSetInputPortComplexSignal = PORT_VALUE_METHOD("inputComplex");
    m.mdlSetOutputPortComplexSignal = PORT_VALUE_METHOD("outputComplex");
    extra.mdlSetInputPortFrameData = PORT_VALUE_METHOD("frameData");
    extra.mdlSetDefaultPortDimensionInfo = RECORD_METHOD("defaultDims");
    extra.mdlSetDefaultPortDataTypes = RECORD_METHOD("defaultDataTypes");
    extra.mdlSetDefaultPortComplexSignals = RECORD_METHOD("defaultComplex");
}

constexpr const char* INVALID = "Invalid flag encountered in simulink";
constexpr const char* VAR_HIT =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a mdlGetTimeOfNextVarHit "
    "routine";
constexpr const char* ZERO_CROSSINGS =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a mdlZeroCrossings routine";
constexpr const char* NONE = "(none)";

struct DispatchCase {
    double flag;
    bool dimensionInfoBit;
    const char* calledWhenFilled;   // the slot method called, "" for none
    const char* statusWhenFilled;
    const char* statusWhenEmpty;
};

std::string caseName(const ::testing::TestParamInfo<DispatchCase>& info) {
    const int flag = static_cast<int>(info.param.flag);
    return (flag < 0 ? "flag_minus_" : "flag_") + std::to_string(flag < 0 ? -flag : flag) +
           (info.param.dimensionInfoBit ? "_bit_set" : "_bit_clear");
}

class Dispatch : public ::testing::TestWithParam<DispatchCase> {
protected:
    void SetUp() override {
        slotLog.clear();
        block = testing_support::blockWith(3, 2);
        BlockRecord* r = block->record();
        r->sizes[SizesWord::callPortIndex] = 3;
        r->sizes[SizesWord::flags] = GetParam().dimensionInfoBit ? 1 : 0;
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
    fillEverySlot(block->record(), block->extraMethods(), c.dimensionInfoBit);
    const standin::CallOutcome outcome = callMethod(block->record(), c.flag);
    EXPECT_FALSE(outcome.raised);
    EXPECT_EQ(statusOf(*block), c.statusWhenFilled);
    const std::vector<std::string> expected =
        *c.calledWhenFilled ? std::vector<std::string>{c.calledWhenFilled} : std::vector<std::string>{};
    EXPECT_EQ(slotLog, expected);
}

TEST_P(Dispatch, WithEverySlotEmptyStoresOnlyItsMessage) {
    const DispatchCase& c = GetParam();
    const uint32_t flagsBefore = static_cast<uint32_t>(block->record()->sizes[SizesWord::flags]);
    callMethod(block->record(), c.flag);
    EXPECT_EQ(statusOf(*block), c.statusWhenEmpty);
    EXPECT_TRUE(slotLog.empty());
    if (c.flag != 101) {
        EXPECT_EQ(static_cast<uint32_t>(block->record()->sizes[SizesWord::flags]), flagsBefore);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Dispatch,
    ::testing::Values(
        DispatchCase{101, false, "", NONE, NONE},
        DispatchCase{102, false, "", NONE, "Unexpected call to mdlInitializeConditions"},
        DispatchCase{103, false, "", VAR_HIT, VAR_HIT},
        DispatchCase{105, false, "", INVALID, INVALID},
        DispatchCase{106, false, "", INVALID, INVALID},
        DispatchCase{107, false, "", NONE, NONE},
        DispatchCase{108, false, "", ZERO_CROSSINGS, ZERO_CROSSINGS},
        DispatchCase{109, false, "", INVALID, INVALID},
        DispatchCase{110, false, "", INVALID, INVALID},
        DispatchCase{111, false, "workWidths", NONE, "Unexpected call to mdlSetWorkWidths"},
        DispatchCase{112, false, "checkParameters", NONE, "Unexpected call to mdlCheckParameters"},
        DispatchCase{113, false, "inputDataType(3,7)", NONE, "Unexpected call to mdlSetInputPortDataType"},
        DispatchCase{114, false, "outputDataType(3,7)", NONE, "Unexpected call to mdlSetOutputPortDataType"},
        DispatchCase{115, false, "inputWidth(3,7)", NONE, "Unexpected call to mdlSetInputPortWidth"},
        DispatchCase{115, true, "", "Unexpected call to mdlSetInputPortWidth", "Unexpected call to mdlSetInputPortWidth"},
        DispatchCase{116, false, "outputWidth(3,7)", NONE, "Unexpected call to mdlSetOutputPortWidth"},
        DispatchCase{116, true, "", "Unexpected call to mdlSetOutputPortWidth", "Unexpected call to mdlSetOutputPortWidth"},
        DispatchCase{117, false, "", NONE, "Unexpected call to mdlStart"},
        DispatchCase{118, false, "processParameters", NONE, "Unexpected call to mdlProcessParameters"},
        DispatchCase{119, false, "", INVALID, INVALID},
        DispatchCase{120, false, "inputComplex(3,7)", NONE, "Unexpected call to mdlSetInputPortComplexSignal"},
        DispatchCase{121, false, "outputComplex(3,7)", NONE, "Unexpected call to mdlSetOutputPortComplexSignal"},
        DispatchCase{122, false, "inputSampleTime(3,0)0.750000", NONE, "Unexpected call to mdlSetInputPortSampleTime"},
        DispatchCase{123, false, "outputSampleTime(3,0)0.750000", NONE,
                     "Unexpected call to mdlSetOutputPortSampleTime"},
        DispatchCase{124, false, "", INVALID, INVALID},
        DispatchCase{125, false, "", INVALID, INVALID},
        DispatchCase{126, true, "inputDims(3,1)", NONE, "Unexpected call to mdlSetInputPortDimensionInfo"},
        DispatchCase{126, false, "", "Unexpected call to mdlSetInputPortDimensionInfo",
                     "Unexpected call to mdlSetInputPortDimensionInfo"},
        DispatchCase{127, true, "outputDims(3,1)", NONE, "Unexpected call to mdlSetOutputPortDimensionInfo"},
        DispatchCase{127, false, "", "Unexpected call to mdlSetOutputPortDimensionInfo",
                     "Unexpected call to mdlSetOutputPortDimensionInfo"},
        DispatchCase{128, false, "frameData(3,7)", NONE, "Unexpected call to mdlSetInputPortFrameData"},
        DispatchCase{129, false, "", INVALID, INVALID},
        DispatchCase{130, false, "", INVALID, INVALID},
        DispatchCase{131, false, "defaultDims", NONE, "Unexpected call to mdlSetDefaultPortDimensionInfo"},
        DispatchCase{132, false, "defaultDataTypes", NONE, "Unexpected call to mdlSetDefaultPortDataTypes"},
        DispatchCase{133, false, "defaultComplex", NONE, "Unexpected call to mdlSetDefaultPortComplexSignals"},
        DispatchCase{100, false, "", INVALID, INVALID},
        DispatchCase{134, false, "", INVALID, INVALID},
        DispatchCase{0, false, "", INVALID, INVALID},
        DispatchCase{-101, false, "", INVALID, INVALID}),
    caseName);

TEST(DispatchByName, SampleTimesAndOutputsReachTheBlockWhateverTheSlotsHold) {
    auto block = testing_support::blockWith(3, 2);
    block->setInputSignal({6});
    block->allocateOutputSignal(3, 9.0);
    callMethod(block->record(), 101);
    EXPECT_EQ(block->sampleTime(), -1.0);
    EXPECT_EQ(block->offsetTime(), 1.0);
    EXPECT_EQ(block->record()->sizes[SizesWord::flags], 0x800);
    callMethod(block->record(), 104);
    EXPECT_EQ(block->outputSignal(), (std::vector<double>{1, 1, 0}));
    EXPECT_EQ(statusOf(*block), NONE);
}

TEST(DispatchByName, PresenceOnlyFlagsKeepAMessageAlreadyThere) {
    auto block = testing_support::blockWith(3, 2);
    block->record()->methods.mdlInitializeConditions = mdlNoOp;
    block->record()->methods.mdlStart = mdlNoOp;
    block->record()->root->errorStatus = "earlier";
    for (double flag : {102.0, 117.0, 107.0}) {
        callMethod(block->record(), flag);
        EXPECT_STREQ(block->errorStatus(), "earlier");
    }
}

TEST(DispatchByName, AFlagWithoutDoubleStorageIsInvalid) {
    auto block = testing_support::blockWith(3, 2);
    standin::HostArray flag = standin::int32Scalar(FLAG_SAMPLE_TIMES);
    standin::MethodCaller(mexFunction).call(block->record(), flag.get());
    EXPECT_EQ(statusOf(*block), INVALID);
}

struct FlagValueCase {
    const char* name;
    double value;
    int32_t flag;
};

class FlagConversion : public ::testing::TestWithParam<FlagValueCase> {};

TEST_P(FlagConversion, TruncatesToTheLow32Bits) { EXPECT_EQ(methodFlagOf(GetParam().value), GetParam().flag); }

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
    auto block = testing_support::blockWith(3, 2);
    callMethod(block->record(), 101.9);
    EXPECT_EQ(block->sampleTime(), -1.0);
    EXPECT_EQ(statusOf(*block), NONE);
    callMethod(block->record(), 4294967296.0 + 101.0);
    EXPECT_EQ(statusOf(*block), NONE);
    for (double flag : {-0.5, std::nan("")}) {
        block->clearErrorStatus();
        callMethod(block->record(), flag);
        EXPECT_EQ(statusOf(*block), INVALID);
    }
}

TEST(TaskMarker, IsMinusTwoOnlyForCallPortMinusTwo) {
    EXPECT_EQ(taskMarkerOf(-2), -2);
    for (int port : {0, 1, -1, -3, 2}) EXPECT_EQ(taskMarkerOf(port), 0) << port;
}

TEST(MessageMethods, StoreTheirTextsInTheRoot) {
    auto block = testing_support::blockWith(3, 2);
    reportNoZeroCrossings(block->record());
    EXPECT_EQ(statusOf(*block), ZERO_CROSSINGS);
    reportNoVariableSampleTime(block->record());
    EXPECT_EQ(statusOf(*block), VAR_HIT);
}

}  // namespace

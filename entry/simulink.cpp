// The exported entry point: host method calls are dispatched by their flag,
// direct calls answer the command-line sizes query.
#include "entry/simulink.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "block/quarvelmonde.h"

namespace {

// The block's function name; it must equal the module file's base name.
inline constexpr char BLOCK_FUNCTION_NAME[] = "quarvelmonde";
inline constexpr char FUNCTION_LABEL[] = "MEX level2 S-function \"quarvelmonde\"";

// ---- Messages of the dispatch ----
inline constexpr char INVALID_FLAG_MESSAGE[] = "Invalid flag encountered in simulink";
inline constexpr char NO_VARIABLE_SAMPLE_TIME_MESSAGE[] =
    "To have a variable sample time, you must define MDL_GET_TIME_OF_NEXT_VAR_HIT and add a "
    "mdlGetTimeOfNextVarHit routine";
inline constexpr char NO_ZERO_CROSSINGS_MESSAGE[] =
    "To have nonsampled zero crossings, you must define MDL_ZERO_CROSSINGS and have a "
    "mdlZeroCrossings routine";

// ---- Messages of the command-line query (%s is FUNCTION_LABEL) ----
inline constexpr char TOO_FEW_ARGUMENTS_FORMAT[] = "%s must be called with at least 4 right hand arguments";
inline constexpr char TOO_MANY_RESULTS_FORMAT[] = "%s called with too many left hand arguments";
inline constexpr char FLAG_NOT_INTEGER_FORMAT[] =
    "The 4th right hand argument, FLAG, passed to %s must be an integer";
inline constexpr char INVALID_FLAG_FORMAT[] = "Invalid flag passed to %s";
inline constexpr char NAME_MISMATCH_FORMAT[] =
    "S-function name mismatch. Name in source is \"#define S_FUNCTION_NAME %s\", whereas name of "
    "the S-function MEX file is \"%s\". The source needs to be updated";
inline constexpr char NO_MEMORY_FORMAT[] = "%s could not allocate its temporary record";

inline constexpr char SIMULINK_ONLY_FUNCTION_NAME[] = "simulink_only_sfcn";

// ---- The dispatch table, indexed by flag - FIRST_METHOD_FLAG ----

// What answers one flag, and the message it stores when the slot it needs is
// empty (null for the answers that need none).
using FlagHandler = void (*)(BlockRecord* record, const char* missing);

// A record without model information carries no call arguments: they read as zero.
constexpr ModelInfo NO_CALL_ARGUMENTS = {};
const ModelInfo& callArguments(const BlockRecord* r) {
    return r->modelInfo != nullptr ? *r->modelInfo : NO_CALL_ARGUMENTS;
}
int callPort(const BlockRecord* r) { return r->sizes[SizesWord::callPortIndex]; }
bool dimensionInfoMethods(const BlockRecord* r) {
    return (static_cast<uint32_t>(r->sizes[SizesWord::flags]) & FLAG_DIMENSION_INFO_METHODS) != 0;
}

// Answers that read no slot.
void storeMessage(BlockRecord* r, const char* message) { setErrorStatus(r, message); }
void doNothing(BlockRecord*, const char*) {}
void declareSampleTimes(BlockRecord* r, const char*) { mdlDeclareSampleTimes(r); }
void computeOutputs(BlockRecord* r, const char*) { mdlComputeOutputs(r, taskMarkerOf(callPort(r))); }

// A slot's presence only: the block's method there does nothing.
template <RecordMethod MethodTable::*Slot>
void presenceOnly(BlockRecord* r, const char* missing) {
    if (r->methods.*Slot == nullptr) setErrorStatus(r, missing);
}
// A slot method with the record alone, or its "Unexpected call to" message.
template <RecordMethod MethodTable::*Slot>
void callRecordSlot(BlockRecord* r, const char* missing) {
    if (r->methods.*Slot != nullptr) {
        (r->methods.*Slot)(r);
    } else {
        setErrorStatus(r, missing);
    }
}
template <PortValueMethod MethodTable::*Slot>
void callPortValueSlot(BlockRecord* r, const char* missing) {
    if (r->methods.*Slot != nullptr) {
        (r->methods.*Slot)(r, callPort(r), callArguments(r).callValue);
    } else {
        setErrorStatus(r, missing);
    }
}
template <PortSampleTimeMethod MethodTable::*Slot>
void callSampleTimeSlot(BlockRecord* r, const char* missing) {
    if (r->methods.*Slot != nullptr) {
        const ModelInfo& m = callArguments(r);
        (r->methods.*Slot)(r, callPort(r), m.callSampleTime, m.callOffsetTime);
    } else {
        setErrorStatus(r, missing);
    }
}
// The sizing slots hold width methods while the bit is clear, dimension
// methods while it is set; each flag reaches only its own kind.
template <PortSizingSlot MethodTable::*Slot>
void callWidthSlot(BlockRecord* r, const char* missing) {
    const PortSizingSlot& slot = r->methods.*Slot;
    if (!dimensionInfoMethods(r) && slot.width != nullptr) {
        slot.width(r, callPort(r), callArguments(r).callValue);
    } else {
        setErrorStatus(r, missing);
    }
}
template <PortSizingSlot MethodTable::*Slot>
void callDimensionInfoSlot(BlockRecord* r, const char* missing) {
    const PortSizingSlot& slot = r->methods.*Slot;
    if (dimensionInfoMethods(r) && slot.dimensionInfo != nullptr) {
        slot.dimensionInfo(r, callPort(r), callArguments(r).callDimsInfo);
    } else {
        setErrorStatus(r, missing);
    }
}
// The extra table may be missing; its slots then count as empty.
template <PortValueMethod ExtraMethodTable::*Slot>
void callExtraPortValueSlot(BlockRecord* r, const char* missing) {
    PortValueMethod m = r->extraMethods != nullptr ? r->extraMethods->*Slot : nullptr;
    if (m != nullptr) {
        m(r, callPort(r), callArguments(r).callValue);
    } else {
        setErrorStatus(r, missing);
    }
}
template <RecordMethod ExtraMethodTable::*Slot>
void callExtraRecordSlot(BlockRecord* r, const char* missing) {
    RecordMethod m = r->extraMethods != nullptr ? r->extraMethods->*Slot : nullptr;
    if (m != nullptr) {
        m(r);
    } else {
        setErrorStatus(r, missing);
    }
}

// One row per flag that the protocol names; every other flag from
// FIRST_METHOD_FLAG to LAST_METHOD_FLAG is invalid.
struct DispatchRow {
    int32_t flag;
    FlagHandler handler;
    const char* message;
};
constexpr DispatchRow DISPATCH_ROWS[] = {
    {FLAG_SAMPLE_TIMES, declareSampleTimes, nullptr},
    {FLAG_INITIALIZE_CONDITIONS, presenceOnly<&MethodTable::mdlInitializeConditions>,
     "Unexpected call to mdlInitializeConditions"},
    {FLAG_TIME_OF_NEXT_VAR_HIT, storeMessage, NO_VARIABLE_SAMPLE_TIME_MESSAGE},
    {FLAG_OUTPUTS, computeOutputs, nullptr},
    {FLAG_NO_ACTION, doNothing, nullptr},
    {FLAG_ZERO_CROSSINGS, storeMessage, NO_ZERO_CROSSINGS_MESSAGE},
    {FLAG_SET_WORK_WIDTHS, callRecordSlot<&MethodTable::mdlSetWorkWidths>, "Unexpected call to mdlSetWorkWidths"},
    {FLAG_CHECK_PARAMETERS, callRecordSlot<&MethodTable::mdlCheckParameters>, "Unexpected call to mdlCheckParameters"},
    {FLAG_INPUT_PORT_DATA_TYPE, callPortValueSlot<&MethodTable::mdlSetInputPortDataType>,
     "Unexpected call to mdlSetInputPortDataType"},
    {FLAG_OUTPUT_PORT_DATA_TYPE, callPortValueSlot<&MethodTable::mdlSetOutputPortDataType>,
     "Unexpected call to mdlSetOutputPortDataType"},
    {FLAG_INPUT_PORT_WIDTH, callWidthSlot<&MethodTable::inputPortSizingSlot>,
     "Unexpected call to mdlSetInputPortWidth"},
    {FLAG_OUTPUT_PORT_WIDTH, callWidthSlot<&MethodTable::outputPortSizingSlot>,
     "Unexpected call to mdlSetOutputPortWidth"},
    {FLAG_START, presenceOnly<&MethodTable::mdlStart>, "Unexpected call to mdlStart"},
    {FLAG_PROCESS_PARAMETERS, callRecordSlot<&MethodTable::mdlProcessParameters>,
     "Unexpected call to mdlProcessParameters"},
    {FLAG_INPUT_PORT_COMPLEX_SIGNAL, callPortValueSlot<&MethodTable::mdlSetInputPortComplexSignal>,
     "Unexpected call to mdlSetInputPortComplexSignal"},
    {FLAG_OUTPUT_PORT_COMPLEX_SIGNAL, callPortValueSlot<&MethodTable::mdlSetOutputPortComplexSignal>,
     "Unexpected call to mdlSetOutputPortComplexSignal"},
    {FLAG_INPUT_PORT_SAMPLE_TIME, callSampleTimeSlot<&MethodTable::mdlSetInputPortSampleTime>,
     "Unexpected call to mdlSetInputPortSampleTime"},
    {FLAG_OUTPUT_PORT_SAMPLE_TIME, callSampleTimeSlot<&MethodTable::mdlSetOutputPortSampleTime>,
     "Unexpected call to mdlSetOutputPortSampleTime"},
    {FLAG_INPUT_PORT_DIMENSION_INFO, callDimensionInfoSlot<&MethodTable::inputPortSizingSlot>,
     "Unexpected call to mdlSetInputPortDimensionInfo"},
    {FLAG_OUTPUT_PORT_DIMENSION_INFO, callDimensionInfoSlot<&MethodTable::outputPortSizingSlot>,
     "Unexpected call to mdlSetOutputPortDimensionInfo"},
    {FLAG_INPUT_PORT_FRAME_DATA, callExtraPortValueSlot<&ExtraMethodTable::mdlSetInputPortFrameData>,
     "Unexpected call to mdlSetInputPortFrameData"},
    {FLAG_DEFAULT_PORT_DIMENSION_INFO, callExtraRecordSlot<&ExtraMethodTable::mdlSetDefaultPortDimensionInfo>,
     "Unexpected call to mdlSetDefaultPortDimensionInfo"},
    {FLAG_DEFAULT_PORT_DATA_TYPES, callExtraRecordSlot<&ExtraMethodTable::mdlSetDefaultPortDataTypes>,
     "Unexpected call to mdlSetDefaultPortDataTypes"},
    {FLAG_DEFAULT_PORT_COMPLEX_SIGNALS, callExtraRecordSlot<&ExtraMethodTable::mdlSetDefaultPortComplexSignals>,
     "Unexpected call to mdlSetDefaultPortComplexSignals"},
};

constexpr int DISPATCH_TABLE_SIZE = LAST_METHOD_FLAG - FIRST_METHOD_FLAG + 1;
struct DispatchTable {
    DispatchRow rows[DISPATCH_TABLE_SIZE];
};
constexpr DispatchTable makeDispatchTable() {
    DispatchTable table{};
    for (DispatchRow& row : table.rows) row = {0, storeMessage, INVALID_FLAG_MESSAGE};
    for (const DispatchRow& row : DISPATCH_ROWS) table.rows[row.flag - FIRST_METHOD_FLAG] = row;
    return table;
}
constexpr DispatchTable DISPATCH_TABLE = makeDispatchTable();

// ---- The command-line query ----

// Formats `format` with FUNCTION_LABEL (and `name`, for the name check) into
// the message buffer, cutting what does not fit, and raises it.
[[noreturn]] void raiseCommandLineError(const char* format, const char* name = nullptr) {
    char message[COMMAND_LINE_MESSAGE_SIZE];
    if (name != nullptr) {
        std::snprintf(message, sizeof message, format, BLOCK_FUNCTION_NAME, name);
    } else {
        std::snprintf(message, sizeof message, format, FUNCTION_LABEL);
    }
    mexErrMsgTxt(message);
}

bool isDoubleScalar(const mxArray* flag) {
    return mxGetN(flag) * mxGetM(flag) == 1 && !mxIsComplex(flag) && mxIsNumeric(flag) &&
           mxIsDouble(flag) && mxGetPr(flag) != nullptr;
}

void registerMethods(BlockRecord* r) {
    MethodTable& m = r->methods;
    m.sizesSlot = mdlDeclareSizes;
    m.inputPortSizingSlot.dimensionInfo = mdlSetInputPortDimensionInfo;
    m.outputPortSizingSlot.dimensionInfo = mdlSetOutputPortDimensionInfo;
    m.sampleTimesSlot = mdlDeclareSampleTimes;
    m.mdlInitializeConditions = mdlNoOp;
    m.mdlStart = mdlNoOp;
    m.mdlCheckParameters = mdlCheckParameters;
    m.mdlProcessParameters = mdlNoOp;
    m.mdlGetTimeOfNextVarHit = reportNoVariableSampleTime;
    m.outputsSlot = mdlComputeOutputs;
    m.mdlZeroCrossings = reportNoZeroCrossings;
    m.slotAfterZeroCrossings = mdlNoOp;
    r->sizes[SizesWord::flags] =
        static_cast<int32_t>(static_cast<uint32_t>(r->sizes[SizesWord::flags]) | FLAG_DIMENSION_INFO_METHODS);
}

int registerPortCount(void* argument, int count, bool input) {
    if (count < 0) return 0;
    BlockRecord* r = static_cast<BlockRecord*>(argument);
    r->sizes[input ? SizesWord::numInputPorts : SizesWord::numOutputPorts] = count;
    r->sizes[SizesWord::flags] =
        static_cast<int32_t>(static_cast<uint32_t>(r->sizes[SizesWord::flags]) | FLAG_PORT_COUNTS_REGISTERED);
    if (count == 0) return 1;
    const size_t n = static_cast<size_t>(count);
    if (input) {
        auto* ports = static_cast<InputPortEntry*>(mxCalloc(n, sizeof(InputPortEntry)));
        if (ports == nullptr) return 0;
        r->inputPorts = ports;
    } else {
        auto* ports = static_cast<OutputPortEntry*>(mxCalloc(n, sizeof(OutputPortEntry)));
        if (ports == nullptr) return 0;
        r->outputPorts = ports;
    }
    return 1;
}

}  // namespace

int32_t methodFlagOf(double value) {
    // 2^63: the first value beyond the signed 64-bit range. NaN fails the test.
    constexpr double LIMIT = 9223372036854775808.0;
    if (!(value >= -LIMIT && value < LIMIT)) return 0;
    const int64_t truncated = static_cast<int64_t>(value);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(truncated)));
}

int taskMarkerOf(int callPortIndex) { return callPortIndex == TASK_MARKER_MINOR_STEP ? TASK_MARKER_MINOR_STEP : 0; }

void reportNoZeroCrossings(BlockRecord* record) { setErrorStatus(record, NO_ZERO_CROSSINGS_MESSAGE); }

void reportNoVariableSampleTime(BlockRecord* record) { setErrorStatus(record, NO_VARIABLE_SAMPLE_TIME_MESSAGE); }

namespace {

// Answers one host method call for `flag` on `record`.
void dispatchMethod(BlockRecord* record, int32_t flag) {
    const int64_t index = static_cast<int64_t>(flag) - FIRST_METHOD_FLAG;
    if (index < 0 || index >= DISPATCH_TABLE_SIZE) return setErrorStatus(record, INVALID_FLAG_MESSAGE);
    const DispatchRow& row = DISPATCH_TABLE.rows[index];
    row.handler(record, row.message);
}

// The record a record-address second argument names, or null when the
// argument is in the plain form (including addresses that cannot be a record).
BlockRecord* recordFromAddressForm(const mxArray* argument) {
    if (argument == nullptr || mxGetM(argument) != 2 || !mxIsDouble(argument) ||
        mxGetNumberOfElements(argument) < 2) {
        return nullptr;
    }
    const double* data = mxGetPr(argument);
    if (data == nullptr) return nullptr;
    uint64_t versionBits = 0;
    std::memcpy(&versionBits, &data[1], sizeof versionBits);
    if (versionBits != RECORD_VERSION_DOUBLE_BITS) return nullptr;

    // The address must be a whole number above the lowest 64 KiB (never
    // mapped on Linux or Windows, so never a record), below the pointer range
    // and below 2^53, and aligned for a record; anything else cannot name one.
    // From 2^53 on doubles are more than 1 apart, so such a number cannot be
    // known to be an exact address; no user-space address is that large.
    const double address = data[0];
    constexpr double LOWEST_MAPPED_ADDRESS = 65536.0;
    constexpr double POINTER_LIMIT = static_cast<double>(UINTPTR_MAX) + 1.0;  // 2^32 or 2^64
    constexpr double EXACT_LIMIT = 9007199254740992.0;                        // 2^53
    constexpr double ADDRESS_LIMIT = POINTER_LIMIT < EXACT_LIMIT ? POINTER_LIMIT : EXACT_LIMIT;
    if (!(address >= LOWEST_MAPPED_ADDRESS && address < ADDRESS_LIMIT) || address != std::trunc(address)) {
        return nullptr;
    }
    const uintptr_t bits = static_cast<uintptr_t>(address);
    if (bits % alignof(BlockRecord) != 0) return nullptr;
    return reinterpret_cast<BlockRecord*>(bits);
}

}  // namespace

int registerInputPortCount(void* record, int count) { return registerPortCount(record, count, true); }

int registerOutputPortCount(void* record, int count) { return registerPortCount(record, count, false); }

BlockRecord* createCommandLineRecord(int numRightArgs, const mxArray* rightArgs[]) {
    const int numParams =
        numRightArgs > DIRECT_FIRST_PARAMETER_ARGUMENT ? numRightArgs - DIRECT_FIRST_PARAMETER_ARGUMENT : 0;
    auto* record = static_cast<BlockRecord*>(mxCalloc(1, sizeof(BlockRecord)));
    auto* model = static_cast<ModelInfo*>(mxCalloc(1, sizeof(ModelInfo)));
    if (record == nullptr || model == nullptr) return nullptr;
    if (numParams > 0) {
        auto* params = static_cast<const mxArray**>(mxCalloc(static_cast<size_t>(numParams), sizeof(mxArray*)));
        if (params == nullptr) return nullptr;
        for (int i = 0; i < numParams; ++i) params[i] = rightArgs[DIRECT_FIRST_PARAMETER_ARGUMENT + i];
        record->params = params;
    }
    record->root = record;
    record->modelInfo = model;
    model->simMode = SIM_MODE_SIZES_ONLY;
    record->numParams = numParams;
    record->functionName = BLOCK_FUNCTION_NAME;
    record->pathName = BLOCK_FUNCTION_NAME;
    record->regInputPortCount = registerInputPortCount;
    record->regInputPortCountArg = record;
    record->regOutputPortCount = registerOutputPortCount;
    record->regOutputPortCountArg = record;
    return record;
}

namespace {

void processCommandLineCall(int numLeftArgs, mxArray* leftArgs[], int numRightArgs, const mxArray* rightArgs[]) {
    if (numRightArgs < DIRECT_MIN_RIGHT_ARGS) raiseCommandLineError(TOO_FEW_ARGUMENTS_FORMAT);
    if (numLeftArgs > DIRECT_MAX_LEFT_ARGS) raiseCommandLineError(TOO_MANY_RESULTS_FORMAT);
    const mxArray* flagArray = rightArgs[DIRECT_FLAG_ARGUMENT];
    // Storage other than double is never read as if it were double.
    if (!isDoubleScalar(flagArray)) raiseCommandLineError(FLAG_NOT_INTEGER_FORMAT);
    const double flagValue = mxGetPr(flagArray)[0];
    const int32_t flag = methodFlagOf(flagValue);
    if (flagValue != static_cast<double>(flag)) raiseCommandLineError(FLAG_NOT_INTEGER_FORMAT);
    if (flag != DIRECT_SIZES_FLAG) raiseCommandLineError(INVALID_FLAG_FORMAT);

    BlockRecord* record = recordFromAddressForm(rightArgs[DIRECT_RECORD_ARGUMENT]);
    if (record != nullptr) {
        if (std::strcmp(BLOCK_FUNCTION_NAME, SIMULINK_ONLY_FUNCTION_NAME) != 0) {
            const char* name = record->functionName;
            // Over the 12 characters and the terminating zero.
            if (name == nullptr || std::strncmp(name, BLOCK_FUNCTION_NAME, sizeof BLOCK_FUNCTION_NAME) != 0) {
                raiseCommandLineError(NAME_MISMATCH_FORMAT, name != nullptr ? name : "");
            }
        }
        registerMethods(record);
    } else {
        record = createCommandLineRecord(numRightArgs, rightArgs);
        if (record == nullptr) raiseCommandLineError(NO_MEMORY_FORMAT);
    }
    record->sizes[SizesWord::recordVersion] = RECORD_VERSION;
    mdlDeclareSizes(record);

    mxArray* vector = mxCreateDoubleMatrix(SIZES_COUNT, 1, mxREAL);
    if (vector == nullptr) raiseCommandLineError(NO_MEMORY_FORMAT);
    leftArgs[DIRECT_RESULT_ARGUMENT] = vector;
    double* entries = mxGetPr(vector);
    int32_t* sizes = record->sizes;
    for (int i = 0; i < SIZES_COUNT; ++i) entries[i] = sizes[i];
    sizes[SizesWord::options] =
        static_cast<int32_t>(static_cast<uint32_t>(sizes[SizesWord::options]) | OPTION_COMMAND_LINE_QUERIED);
    for (int i = 0; i < SIZES_COUNT; ++i) {
        if (isUnsignedSizesWord(i)) entries[i] = static_cast<uint32_t>(sizes[i]);
    }
}

}  // namespace

extern "C" MEX_EXPORT void MEX_CALL mexFunction(int numLeftArgs, mxArray* leftArgs[], int numRightArgs,
                                                 const mxArray* rightArgs[]) {
    if (numLeftArgs >= 0) {
        processCommandLineCall(numLeftArgs, leftArgs, numRightArgs, rightArgs);
        return;
    }
    // A flag without double storage, or without data, reads as 0: an invalid flag.
    const mxArray* flagArray = rightArgs[METHOD_FLAG_ARGUMENT];
    const double* flagData = mxIsDouble(flagArray) ? mxGetPr(flagArray) : nullptr;
    const int32_t flag = flagData != nullptr ? methodFlagOf(flagData[0]) : 0;
    dispatchMethod(reinterpret_cast<BlockRecord*>(leftArgs[METHOD_RECORD_ARGUMENT]), flag);
}

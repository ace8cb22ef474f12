// The record's tables of block methods. A slot is null or holds a method of
// the block; the host dispatches its numbered calls through them. Every method
// takes the record first and returns nothing.
#ifndef QUARVELMONDE_HOST_METHOD_TABLES_H
#define QUARVELMONDE_HOST_METHOD_TABLES_H

#include "host/dimension_info.h"

struct BlockRecord;

typedef void (*RecordMethod)(BlockRecord* record);
typedef void (*PortValueMethod)(BlockRecord* record, int port, int value);
typedef void (*PortDimsMethod)(BlockRecord* record, int port, const DimensionInfo* dims);
typedef void (*PortSampleTimeMethod)(BlockRecord* record, int port, double sampleTime, double offsetTime);
typedef void (*OutputsMethod)(BlockRecord* record, int taskMarker);

// A sizing slot holds a width method (PortValueMethod) while bit 0 of `flags`
// is clear and a dimension-information method (PortDimsMethod) while it is
// set; the member matching the bit is the one in use.
union PortSizingSlot {
    PortValueMethod width;
    PortDimsMethod dimensionInfo;
};

// In the order the record lays them out. Beside each slot: the flag that
// reaches it through mexFunction (host/protocol.h), what registration puts
// there, and what the call answers while the slot is empty. Registration
// (the record-address direct call) fills only the slots it names and leaves
// the others as the host set them. Every slot is called on the host's thread,
// one call per record at a time (host/block_record.h).
struct MethodTable {
    // No flag reaches it: the registration call runs mdlDeclareSizes itself,
    // and a host may call the slot directly after. Registration: mdlDeclareSizes.
    RecordMethod sizesSlot;
    // FLAG_INPUT_PORT_WIDTH (width member, while FLAG_DIMENSION_INFO_METHODS
    // is clear) or FLAG_INPUT_PORT_DIMENSION_INFO (dimensionInfo member,
    // while it is set), with callPortIndex and callValue or callDimsInfo.
    // Registration: mdlSetInputPortDimensionInfo, and sets the bit. Empty, or
    // the other kind: "Unexpected call to mdlSetInputPortWidth" or
    // "... mdlSetInputPortDimensionInfo".
    PortSizingSlot inputPortSizingSlot;
    // The same for the output port: FLAG_OUTPUT_PORT_WIDTH or
    // FLAG_OUTPUT_PORT_DIMENSION_INFO; mdlSetOutputPortDimensionInfo.
    PortSizingSlot outputPortSizingSlot;
    // FLAG_INPUT_PORT_DATA_TYPE, with callPortIndex and callValue. Registration:
    // left as it is. Empty: "Unexpected call to mdlSetInputPortDataType".
    PortValueMethod mdlSetInputPortDataType;
    // FLAG_OUTPUT_PORT_DATA_TYPE, likewise.
    PortValueMethod mdlSetOutputPortDataType;
    // No flag reads it: FLAG_SAMPLE_TIMES calls mdlDeclareSampleTimes by
    // name. Registration: mdlDeclareSampleTimes.
    RecordMethod sampleTimesSlot;
    // FLAG_INPUT_PORT_SAMPLE_TIME, with callPortIndex, callSampleTime and
    // callOffsetTime. Registration: left. Empty: its "Unexpected call to".
    PortSampleTimeMethod mdlSetInputPortSampleTime;
    // FLAG_OUTPUT_PORT_SAMPLE_TIME, likewise.
    PortSampleTimeMethod mdlSetOutputPortSampleTime;
    // FLAG_SET_WORK_WIDTHS. Registration: left. Empty: its "Unexpected call to".
    RecordMethod mdlSetWorkWidths;
    // FLAG_INITIALIZE_CONDITIONS tests only that the slot is filled and does
    // not call it. Registration: mdlNoOp. Empty: its "Unexpected call to".
    RecordMethod mdlInitializeConditions;
    // FLAG_START, likewise (presence only). Registration: mdlNoOp.
    RecordMethod mdlStart;
    // FLAG_CHECK_PARAMETERS. Registration: mdlCheckParameters. Empty: its
    // "Unexpected call to".
    RecordMethod mdlCheckParameters;
    // FLAG_PROCESS_PARAMETERS. Registration: mdlNoOp. Empty: its "Unexpected call to".
    RecordMethod mdlProcessParameters;
    // No flag reads it: FLAG_TIME_OF_NEXT_VAR_HIT always stores its message.
    // Registration: the method that stores that message.
    RecordMethod mdlGetTimeOfNextVarHit;
    // No flag reads it: FLAG_OUTPUTS calls mdlComputeOutputs by name, with
    // the task marker. Registration: mdlComputeOutputs.
    OutputsMethod outputsSlot;
    // No flag reads it: FLAG_ZERO_CROSSINGS always stores its message.
    // Registration: the method that stores that message.
    RecordMethod mdlZeroCrossings;
    // No flag reads it. Registration: mdlNoOp.
    RecordMethod slotAfterZeroCrossings;
    // FLAG_INPUT_PORT_COMPLEX_SIGNAL, with callPortIndex and callValue.
    // Registration: left. Empty: its "Unexpected call to".
    PortValueMethod mdlSetInputPortComplexSignal;
    // FLAG_OUTPUT_PORT_COMPLEX_SIGNAL, likewise.
    PortValueMethod mdlSetOutputPortComplexSignal;
};

// The host's own table, which the block never fills; the record may carry
// none (BlockRecord::extraMethods null), and then every slot counts as empty.
struct ExtraMethodTable {
    // FLAG_INPUT_PORT_FRAME_DATA, with callPortIndex and callValue. Empty:
    // "Unexpected call to mdlSetInputPortFrameData".
    PortValueMethod mdlSetInputPortFrameData;
    // FLAG_DEFAULT_PORT_DIMENSION_INFO. Empty: its "Unexpected call to".
    RecordMethod mdlSetDefaultPortDimensionInfo;
    // FLAG_DEFAULT_PORT_DATA_TYPES. Empty: its "Unexpected call to".
    RecordMethod mdlSetDefaultPortDataTypes;
    // FLAG_DEFAULT_PORT_COMPLEX_SIGNALS. Empty: its "Unexpected call to".
    RecordMethod mdlSetDefaultPortComplexSignals;
};

#endif

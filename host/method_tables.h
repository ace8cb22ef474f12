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

// In the order the record lays them out.
struct MethodTable {
    RecordMethod sizesSlot;
    PortSizingSlot inputPortSizingSlot;
    PortSizingSlot outputPortSizingSlot;
    PortValueMethod mdlSetInputPortDataType;
    PortValueMethod mdlSetOutputPortDataType;
    RecordMethod sampleTimesSlot;
    PortSampleTimeMethod mdlSetInputPortSampleTime;
    PortSampleTimeMethod mdlSetOutputPortSampleTime;
    RecordMethod mdlSetWorkWidths;
    RecordMethod mdlInitializeConditions;
    RecordMethod mdlStart;
    RecordMethod mdlCheckParameters;
    RecordMethod mdlProcessParameters;
    RecordMethod mdlGetTimeOfNextVarHit;
    OutputsMethod outputsSlot;
    RecordMethod mdlZeroCrossings;
    RecordMethod slotAfterZeroCrossings;
    PortValueMethod mdlSetInputPortComplexSignal;
    PortValueMethod mdlSetOutputPortComplexSignal;
};

struct ExtraMethodTable {
    PortValueMethod mdlSetInputPortFrameData;
    RecordMethod mdlSetDefaultPortDimensionInfo;
    RecordMethod mdlSetDefaultPortDataTypes;
    RecordMethod mdlSetDefaultPortComplexSignals;
};

#endif

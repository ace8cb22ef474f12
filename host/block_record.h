// The host's per-block record: everything the module knows of one block
// instance arrives in it with every call. The module keeps no state of its own.
//
// Ownership: the host owns the record and everything it points to (ports,
// signal buffers, dimension arrays, parameter arrays, method tables), except
// the temporary record of a command-line query, which the module builds from
// host memory (mxCalloc) that the host releases when that call returns.
// Nothing here assumes the width of a pointer.
#ifndef QUARVELMONDE_HOST_BLOCK_RECORD_H
#define QUARVELMONDE_HOST_BLOCK_RECORD_H

#include <cstdint>

#include "host/dimension_info.h"
#include "host/host_arrays.h"
#include "host/method_tables.h"

// Indices of the named words of BlockRecord::sizes.
namespace SizesWord {
enum : int {
    numOutputPorts = 2,
    numInputPorts = 3,
    callPortIndex = 4,  // the port a port call concerns; a task marker for outputs
    numSampleTimes = 6,
    numParamsExpected = 7,
    recordVersion = 19,
    options = 23,
    flags = 31,
};
}
inline constexpr int SIZES_COUNT = 38;

// Bits of the `flags` word.
inline constexpr uint32_t FLAG_DIMENSION_INFO_METHODS = 1u << 0;  // not width methods
inline constexpr uint32_t FLAG_PORT_COUNTS_REGISTERED = 1u << 1;  // by a temporary record's registrars
inline constexpr uint32_t FLAG_SAMPLE_TIME_FIELD_SHIFT = 11;      // two-bit field, bits 11-12
inline constexpr uint32_t FLAG_SAMPLE_TIME_FIELD_MASK = 3u << FLAG_SAMPLE_TIME_FIELD_SHIFT;

// Frame flag of a port: a two-bit signed field of its attribute word.
enum FrameFlag : int {
    FRAME_INHERITED = -1,  // both bits set
    FRAME_SAMPLE_BASED = 0,
    FRAME_FRAME_BASED = 1,
};

// Input attribute bits: 0 host's; 1-2 host options; 3-4 frame flag;
// 5 contiguous input required.
inline constexpr int INPUT_FRAME_SHIFT = 3;
inline constexpr uint32_t INPUT_HOST_OPTION_BITS = 3u << 1;
inline constexpr uint32_t INPUT_CONTIGUOUS_BIT = 1u << 5;
// Output attribute bits: 0-1 host options; 2-3 frame flag.
inline constexpr int OUTPUT_FRAME_SHIFT = 2;
inline constexpr uint32_t OUTPUT_HOST_OPTION_BITS = 3u << 0;

// Reads the two-bit signed frame field at `shift` of an attribute word.
inline int frameFlagAt(uint32_t attributes, int shift) {
    const uint32_t field = (attributes >> shift) & 3u;
    return field == 3u ? FRAME_INHERITED : static_cast<int>(field);
}
// Writes a frame flag (-1, 0 or 1) into the field at `shift`; other bits kept.
inline uint32_t withFrameFlag(uint32_t attributes, int shift, int frame) {
    return (attributes & ~(3u << shift)) | ((static_cast<uint32_t>(frame) & 3u) << shift);
}

enum SimMode : int {
    SIM_MODE_NORMAL = 0,
    SIM_MODE_SIZES_ONLY = 1,  // sizes only: parameters may be empty
};

struct BlockRecord;

// Host callback accepting a port's dimensions; zero on refusal. The host
// copies what it keeps: `dims` lives only for the duration of the call.
typedef int (*PortDimsSetter)(BlockRecord* record, int port, const DimensionInfo* dims);
// Host callback setting a port count and supplying the port entries;
// non-zero on success.
typedef int (*PortCountRegistrar)(void* argument, int count);

struct ModelInfo {
    int32_t simMode;
    // Arguments of the current port call, set by the host before the call.
    const DimensionInfo* callDimsInfo;  // host-owned, valid during the call
    int32_t callValue;
    double callSampleTime;
    double callOffsetTime;
    // Acceptance callbacks; an absent one counts as success.
    PortDimsSetter setInputPortDims;
    PortDimsSetter setOutputPortDims;
};

struct InputPortEntry {
    int32_t width;              // -1 while not yet known
    int32_t directFeedThrough;
    int32_t dataType;
    int32_t complexSignal;      // 0 = real
    const double* signal;       // `width` contiguous doubles, host-owned
    int32_t connected;
    uint32_t attributes;        // see the input attribute bits above
    const int32_t* dims;        // `numDims` extents, host-owned
    int32_t numDims;
};

struct OutputPortEntry {
    int32_t width;              // -1 while not yet known
    int32_t dataType;
    int32_t complexSignal;      // 0 = real
    double* signal;             // `width` contiguous doubles, host-owned
    int32_t connected;
    uint32_t attributes;        // see the output attribute bits above
    const int32_t* dims;        // `numDims` extents, host-owned
    int32_t numDims;
};

struct BlockRecord {
    const char* functionName;   // the name under which the host loaded the module
    const char* pathName;
    BlockRecord* root;          // its errorStatus is the one every method writes
    const char* errorStatus;    // null while all is well; points at a constant text
    int32_t sizes[SIZES_COUNT];
    PortCountRegistrar regInputPortCount;
    void* regInputPortCountArg;
    PortCountRegistrar regOutputPortCount;
    void* regOutputPortCountArg;
    InputPortEntry* inputPorts;
    OutputPortEntry* outputPorts;
    int32_t numParams;          // dialog parameters given
    const mxArray** params;     // numParams host arrays
    uint32_t* paramAttributes;  // one word per parameter; may be null
    MethodTable methods;
    ExtraMethodTable* extraMethods;  // may be null
    ModelInfo* modelInfo;
    double* sampleTimes;        // one per sample time
    double* offsetTimes;
    void* hostData;             // the host's own; never read by the module
};

#endif

// The host's per-block record: everything the module knows of one block
// instance arrives in it with every call. The module keeps no state of its own.
//
// Ownership: the host owns the record and everything it points to (ports,
// signal buffers, dimension arrays, parameter arrays, method tables), except
// the temporary record of a command-line query, which the module builds from
// host memory (mxCalloc) that the host releases when that call returns.
// Nothing here assumes the width of a pointer.
//
// Beside each member: who writes it ([host], [block], or both) and in which
// calls; "registration" is the direct call in the record-address form, the
// flags are those of host/protocol.h.
//
// Threads: the host MUST NOT make two calls on one record at the same time,
// nor on two records that share a root, a ModelInfo or port entries. Calls on
// unrelated records MAY run on different threads at once: the module keeps no
// state, takes no lock and touches only the record it is given and memory it
// allocated during the call. The host's callbacks of a record run on the
// thread of the call that invoked them.
#ifndef QUARVELMONDE_HOST_BLOCK_RECORD_H
#define QUARVELMONDE_HOST_BLOCK_RECORD_H

#include <cstdint>

#include "host/dimension_info.h"
#include "host/host_arrays.h"
#include "host/method_tables.h"
#include "host/protocol.h"

// Indices of the named words of BlockRecord::sizes.
namespace SizesWord {
enum : int {
    numOutputPorts = 2,     // [block] registrar of a temporary record; [host] otherwise
    numInputPorts = 3,      // [block] registrar of a temporary record; [host] otherwise
    callPortIndex = 4,      // [host] before a port call: the port it concerns; before FLAG_OUTPUTS, the task marker
    numSampleTimes = 6,     // [block] mdlDeclareSizes
    numParamsExpected = 7,  // [block] mdlDeclareSizes
    recordVersion = 19,     // [block] every direct call: RECORD_VERSION
    options = 23,           // [block] mdlDeclareSizes assigns it whole; the direct call then sets bit 13
    // [host] initially; [block] registration (bit 0), registrars (bit 1), FLAG_SAMPLE_TIMES (bits 11-12)
    flags = 31,
};
}
static_assert(SizesWord::options == OPTIONS_SIZES_WORD, "the options word is the one the sizes vector reads unsigned");

// Bit of `options` that every direct call sets after the declaration; the
// record keeps it.
inline constexpr uint32_t OPTION_COMMAND_LINE_QUERIED = 1u << 13;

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

// Host callback accepting a port's dimensions (ModelInfo::setInputPortDims,
// setOutputPortDims). The block calls it on the host's thread, inside
// mdlDeclareSizes (DYNAMIC_DIMS for each port) and the two dimension methods
// (the proposal for the called port, then the other port's dimensions it
// settles). Zero is a refusal: the block then returns at once without a
// message, except that a refusal of the other port's dimensions is not
// examined. Any non-zero answer is acceptance, after which the callback MUST
// have copied the descriptor into the port entry (width, dims, numDims): the
// block reads them back from there. `dims` lives only for the call.
typedef int (*PortDimsSetter)(BlockRecord* record, int port, const DimensionInfo* dims);
// Host callback setting a port count (BlockRecord::regInputPortCount,
// regOutputPortCount, with their argument). The block calls each once, with
// 1, in mdlDeclareSizes on the host's thread. Zero is a refusal: the
// declaration stops there, without a message. Non-zero is success, after
// which inputPorts or outputPorts SHOULD point at `count` entries; a
// registrar that answers non-zero and supplies none leaves the declaration
// stopped there too, as if it had refused.
typedef int (*PortCountRegistrar)(void* argument, int count);

// Written by the host only; the module reads it and calls its callbacks.
struct ModelInfo {
    int32_t simMode;  // [host] SIM_MODE_SIZES_ONLY for a temporary record
    // Arguments of the current port call, set by the host before the call.
    // [host] before the dimension-information calls; host-owned, valid during the call
    const DimensionInfo* callDimsInfo;
    int32_t callValue;      // [host] before the data-type, width, complex-signal and frame-data calls
    double callSampleTime;  // [host] before the port sample-time calls
    double callOffsetTime;  // [host] before the port sample-time calls
    // Acceptance callbacks; an absent one counts as success. The block calls
    // them during mdlDeclareSizes and the two dimension methods; on
    // acceptance they MUST copy the descriptor into the port entry.
    PortDimsSetter setInputPortDims;   // [host]
    PortDimsSetter setOutputPortDims;  // [host]
};

// Supplied by the port-count registrar. Width, dims and numDims change only
// through the host's acceptance callbacks (or the host's own settling).
struct InputPortEntry {
    int32_t width;              // [host] -1 while not yet known; acceptance callbacks
    int32_t directFeedThrough;  // [block] mdlDeclareSizes
    int32_t dataType;           // [host]
    int32_t complexSignal;      // [block] mdlDeclareSizes: 0 = real
    const double* signal;       // [host] before FLAG_OUTPUTS: `width` contiguous doubles, host-owned
    int32_t connected;          // [host] non-zero when connected
    uint32_t attributes;        // [block] mdlDeclareSizes (bits 1-5); [host] the frame flag later
    const int32_t* dims;        // [host] acceptance callbacks: `numDims` extents, host-owned
    int32_t numDims;            // [host] acceptance callbacks
};

struct OutputPortEntry {
    int32_t width;          // [host] -1 while not yet known; acceptance callbacks
    int32_t dataType;       // [host]
    int32_t complexSignal;  // [block] mdlDeclareSizes: 0 = real
    double* signal;         // [host] before FLAG_OUTPUTS: `width` doubles, host-owned; [block] fills it
    int32_t connected;      // [host] non-zero when connected
    uint32_t attributes;    // [block] mdlDeclareSizes (bits 0-3); [host] later
    const int32_t* dims;    // [host] acceptance callbacks: `numDims` extents, host-owned
    int32_t numDims;        // [host] acceptance callbacks
};

struct BlockRecord {
    const char* functionName;               // [host] the name under which the host loaded the module
    const char* pathName;                   // [host]
    BlockRecord* root;                      // [host] its errorStatus is the one every method writes
    const char* errorStatus;                // [block] any call, on failure; null while all is well; a constant text.
                                            // Only the host clears it.
    int32_t sizes[SIZES_COUNT];             // named words above
    PortCountRegistrar regInputPortCount;   // [host]; the block calls it in mdlDeclareSizes
    void* regInputPortCountArg;             // [host]
    PortCountRegistrar regOutputPortCount;  // [host]; the block calls it in mdlDeclareSizes
    void* regOutputPortCountArg;            // [host]
    InputPortEntry* inputPorts;             // [host] through the registrar
    OutputPortEntry* outputPorts;           // [host] through the registrar
    int32_t numParams;                      // [host] dialog parameters given
    const mxArray** params;                 // [host] numParams host arrays; the block reads them afresh at each use
    uint32_t* paramAttributes;       // [block] mdlDeclareSizes sets bit 0 of each; one word per parameter; may be null
    MethodTable methods;             // [block] registration fills the block's slots; [host] may fill others
    ExtraMethodTable* extraMethods;  // [host] may be null; the block fills none of it
    ModelInfo* modelInfo;            // [host]
    double* sampleTimes;             // [host] storage, one per sample time; [block] FLAG_SAMPLE_TIMES
    double* offsetTimes;             // [host] storage; [block] FLAG_SAMPLE_TIMES
    void* hostData;                  // [host] the host's own; never read by the module
};

#endif

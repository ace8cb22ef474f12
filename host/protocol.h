// The call protocol between the host and the module: which arguments of
// mexFunction carry what, the method flags of a host method call, and the
// words of the sizes vector. Both sides use these names; no flag number is
// written anywhere else.
//
// Two kinds of call reach mexFunction(numLeftArgs, leftArgs, numRightArgs,
// rightArgs):
//
//   direct call       numLeftArgs >= 0. The command-line sizes query, and the
//                     host's registration call (the record-address form).
//   host method call  numLeftArgs < 0. One method of one block instance,
//                     named by its flag.
//
// Call order. For each block instance the host:
//   1. MUST make the registration call (a direct call in the record-address
//      form, FLAG 0) before any method call on that record. It fills the
//      record's method slots, sets FLAG_DIMENSION_INFO_METHODS and declares
//      the block (parameter count, ports, options).
//   2. MUST call FLAG_SAMPLE_TIMES once the registration has succeeded.
//   3. MAY then negotiate dimensions, any number of times and from either
//      port (FLAG_INPUT_PORT_DIMENSION_INFO, FLAG_OUTPUT_PORT_DIMENSION_INFO),
//      and SHOULD end with FLAG_DEFAULT_PORT_DIMENSION_INFO for a port it
//      could not settle.
//   4. MUST call FLAG_INITIALIZE_CONDITIONS and FLAG_START once every port's
//      width is known and the signal buffers are in place.
//   5. MAY then call FLAG_OUTPUTS at every step; the input buffer MUST hold
//      the input port's width and the output buffer the output port's width.
// After every call, of either kind, the host reads the root record's
// errorStatus; a non-null one means the call failed.
#ifndef QUARVELMONDE_HOST_PROTOCOL_H
#define QUARVELMONDE_HOST_PROTOCOL_H

#include <cstdint>

// ---- Argument positions ----

// Host method call: leftArgs[METHOD_RECORD_ARGUMENT] carries the block
// record's address in place of an array; rightArgs[METHOD_FLAG_ARGUMENT] holds
// the flag as a double. No other argument is read.
inline constexpr int METHOD_RECORD_ARGUMENT = 1;
inline constexpr int METHOD_FLAG_ARGUMENT = 3;
inline constexpr int METHOD_RIGHT_ARGS = 4;

// Direct call: the sizes vector goes into leftArgs[DIRECT_RESULT_ARGUMENT]
// (also when numLeftArgs is 0); rightArgs[DIRECT_RECORD_ARGUMENT] is the
// record-address form or anything else; rightArgs[DIRECT_FLAG_ARGUMENT] is
// FLAG, which must be 0; dialog parameters follow from
// DIRECT_FIRST_PARAMETER_ARGUMENT. rightArgs[0] and rightArgs[2] are never read.
inline constexpr int DIRECT_RESULT_ARGUMENT = 0;
inline constexpr int DIRECT_RECORD_ARGUMENT = 1;
inline constexpr int DIRECT_FLAG_ARGUMENT = 3;
inline constexpr int DIRECT_FIRST_PARAMETER_ARGUMENT = 4;
inline constexpr int DIRECT_MIN_RIGHT_ARGS = 4;
inline constexpr int DIRECT_MAX_LEFT_ARGS = 1;
inline constexpr int32_t DIRECT_SIZES_FLAG = 0;

// The record-address form of rightArgs[DIRECT_RECORD_ARGUMENT]: a 2 × 1 double
// array {address of the BlockRecord as a whole number, RECORD_VERSION}. The
// version is compared bit for bit with RECORD_VERSION as a double.
inline constexpr int32_t RECORD_VERSION = 5200229;
inline constexpr uint64_t RECORD_VERSION_DOUBLE_BITS = 0x4153D65940000000ull;  // 5200229.0

// ---- Method flags of a host method call ----
//
// The flag is the double in rightArgs[METHOD_FLAG_ARGUMENT] truncated toward
// zero, its low 32 bits taken as a signed integer. Flags from FIRST_METHOD_FLAG
// to LAST_METHOD_FLAG without a name here, and every flag outside that range,
// are invalid.
enum MethodFlag : int32_t {
    FLAG_SAMPLE_TIMES = 101,           // the block's sample-time method, by name
    FLAG_INITIALIZE_CONDITIONS = 102,  // the slot's presence only
    FLAG_TIME_OF_NEXT_VAR_HIT = 103,   // always answered with its message
    FLAG_OUTPUTS = 104,                // the block's output method, by name
    FLAG_NO_ACTION = 107,              // answered by doing nothing
    FLAG_ZERO_CROSSINGS = 108,         // always answered with its message
    FLAG_SET_WORK_WIDTHS = 111,
    FLAG_CHECK_PARAMETERS = 112,
    FLAG_INPUT_PORT_DATA_TYPE = 113,
    FLAG_OUTPUT_PORT_DATA_TYPE = 114,
    FLAG_INPUT_PORT_WIDTH = 115,   // while FLAG_DIMENSION_INFO_METHODS is clear
    FLAG_OUTPUT_PORT_WIDTH = 116,  // while FLAG_DIMENSION_INFO_METHODS is clear
    FLAG_START = 117,              // the slot's presence only
    FLAG_PROCESS_PARAMETERS = 118,
    FLAG_INPUT_PORT_COMPLEX_SIGNAL = 120,
    FLAG_OUTPUT_PORT_COMPLEX_SIGNAL = 121,
    FLAG_INPUT_PORT_SAMPLE_TIME = 122,
    FLAG_OUTPUT_PORT_SAMPLE_TIME = 123,
    FLAG_INPUT_PORT_DIMENSION_INFO = 126,   // while FLAG_DIMENSION_INFO_METHODS is set
    FLAG_OUTPUT_PORT_DIMENSION_INFO = 127,  // while FLAG_DIMENSION_INFO_METHODS is set
    FLAG_INPUT_PORT_FRAME_DATA = 128,
    FLAG_DEFAULT_PORT_DIMENSION_INFO = 131,
    FLAG_DEFAULT_PORT_DATA_TYPES = 132,
    FLAG_DEFAULT_PORT_COMPLEX_SIGNALS = 133,
};
inline constexpr int32_t FIRST_METHOD_FLAG = 101;
inline constexpr int32_t LAST_METHOD_FLAG = 133;

// callPortIndex of the outputs call that marks a minor time step; the block's
// output method then receives this task marker, and 0 for any other index.
inline constexpr int32_t TASK_MARKER_MINOR_STEP = -2;

// ---- The sizes vector of a direct call ----
//
// SIZES_COUNT × 1 doubles, entry i being BlockRecord::sizes[i]. The words
// below are read as unsigned (0 to 2^32 - 1), every other one as signed.
inline constexpr int SIZES_COUNT = 38;
inline constexpr int FIRST_UNSIGNED_SIZES_WORD = 15;
inline constexpr int LAST_UNSIGNED_SIZES_WORD = 18;
inline constexpr int OPTIONS_SIZES_WORD = 23;  // also unsigned
inline constexpr bool isUnsignedSizesWord(int word) {
    return (word >= FIRST_UNSIGNED_SIZES_WORD && word <= LAST_UNSIGNED_SIZES_WORD) || word == OPTIONS_SIZES_WORD;
}

#endif

// The output method: the input signal converted by the input type.
#include "block/conversion_kernel.h"
#include "block/parameters.h"
#include "block/quarvelmonde.h"

namespace {
inline constexpr char NOT_BINARY_MESSAGE[] = "Input must be binary.";
inline constexpr char INTEGER_RANGE_MESSAGE[] =
    "Input must be an integer in the range of 0 to (2^(number of bits per integer) - 1).";
inline constexpr char INVALID_MODE_MESSAGE[] = "Invalid conversion mode.";
}  // namespace

void mdlComputeOutputs(BlockRecord* record, int /*taskMarker*/) {
    int inputType = 0;
    if (!readIntParameter(record, INPUT_TYPE_PARAM, &inputType) ||
        (inputType != INPUT_TYPE_BITS && inputType != INPUT_TYPE_INTEGERS)) {
        setErrorStatus(record, INVALID_MODE_MESSAGE);
        return;
    }
    // Validation normally guarantees N; a host that skipped it must not get a
    // division by zero or a shift out of range.
    int numBits = 0;
    if (!readNumberOfBits(record, &numBits)) return;
    if (record->inputPorts == nullptr || record->outputPorts == nullptr) return;
    const InputPortEntry& in = record->inputPorts[0];
    const OutputPortEntry& outPort = record->outputPorts[0];
    double* out = outPort.signal;
    const int width = in.width;
    const int count = inputType == INPUT_TYPE_BITS ? width / numBits : width;
    if (count <= 0 || in.signal == nullptr || out == nullptr) return;
    // Negotiation makes the output exactly as wide as the step writes; a
    // record that says otherwise must not have its buffer overrun.
    const long long written = inputType == INPUT_TYPE_BITS ? count : static_cast<long long>(count) * numBits;
    if (outPort.width < written) {
        setErrorStatus(record, PROPAGATION_FAILED_MESSAGE);
        return;
    }

    if (inputType == INPUT_TYPE_BITS) {
        if (conversion::bitsToIntegers(in.signal, count, numBits, out) != count) {
            setErrorStatus(record, NOT_BINARY_MESSAGE);
        }
    } else if (conversion::integersToBits(in.signal, count, numBits, out) != count) {
        setErrorStatus(record, INTEGER_RANGE_MESSAGE);
    }
}

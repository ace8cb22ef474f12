/*
 * Checks the two dialog parameters and reads them back as ints on demand. The check demands one
 * real, full, whole double within bounds. The readers are looser: they truncate the first element
 * and test its range, so 2.7 reads as 2 although the check refuses it. Both paths judge the input
 * type first, so its message is the one stored when both are bad.
 */
#include "block/parameters.h"

#include <cmath>

namespace {

// The scalar-integer test of one parameter against an upper bound. The value
// is read only once the array is known to hold exactly one real double.
bool isScalarIntegerUpTo(const mxArray* array, double upperBound) {
    if (array == nullptr) return false;
    if (mxGetNumberOfElements(array) != 1) return false;
    if (mxIsComplex(array)) return false;
    if (mxIsSparse(array)) return false;
    if (!mxIsDouble(array)) return false;
    const double* data = mxGetPr(array);
    if (data == nullptr) return false;
    const double v = data[0];
    if (mxIsInf(v)) return false;
    if (mxIsNaN(v)) return false;
    if (v != std::floor(v)) return false;
    if (v < 1.0) return false;
    return v <= upperBound;
}

}  // namespace

void mdlCheckParameters(BlockRecord* record) {
    // The bound is 2, so just 1 and 2 pass.
    if (!isScalarIntegerUpTo(dialogParameter(record, INPUT_TYPE_PARAM), INPUT_TYPE_INTEGERS)) {
        setErrorStatus(record, INPUT_TYPE_MESSAGE);
        return;
    }
    const mxArray* numBits = dialogParameter(record, NUM_BITS_PARAM);
    // Sizes-only mode may leave the number of bits empty.
    if (record->modelInfo != nullptr && record->modelInfo->simMode == SIM_MODE_SIZES_ONLY && numBits != nullptr &&
        mxIsEmpty(numBits)) {
        return;
    }
    // A missing array skips the sizes-only exception and is refused here.
    if (!isScalarIntegerUpTo(numBits, MAX_NUM_BITS)) setErrorStatus(record, NUM_BITS_MESSAGE);
}

const mxArray* dialogParameter(const BlockRecord* record, int index) {
    if (record->params == nullptr || index < 0 || index >= record->numParams) return nullptr;
    return record->params[index];
}

bool readIntParameter(const BlockRecord* record, int index, int* value) {
    const mxArray* array = dialogParameter(record, index);
    if (array == nullptr || !mxIsDouble(array) || mxGetNumberOfElements(array) == 0) return false;
    const double* data = mxGetPr(array);
    if (data == nullptr) return false;
    // Truncating before the range test lets 2147483647.5 fit as 2147483647.
    const double v = std::trunc(data[0]);
    // Converting a double outside the int range is undefined; NaN fails both.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    *value = static_cast<int>(v);
    return true;
}

bool readNumberOfBits(BlockRecord* record, int* numBits) {
    int n = 0;
    // The lower bound also keeps out zero, which the dimension methods would otherwise divide by.
    if (!readIntParameter(record, NUM_BITS_PARAM, &n) || n < MIN_NUM_BITS || n > MAX_NUM_BITS) {
        setErrorStatus(record, NUM_BITS_MESSAGE);
        return false;
    }
    *numBits = n;
    return true;
}

bool readValidatedParameters(BlockRecord* record, int* numBits, int* inputType) {
    int t = 0;
    if (!readIntParameter(record, INPUT_TYPE_PARAM, &t) ||
        (t != INPUT_TYPE_BITS && t != INPUT_TYPE_INTEGERS)) {
        setErrorStatus(record, INPUT_TYPE_MESSAGE);
        return false;
    }
    // Both outputs stay untouched on failure, since the type is stored only once the number of
    // bits has passed.
    if (!readNumberOfBits(record, numBits)) return false;
    *inputType = t;
    return true;
}

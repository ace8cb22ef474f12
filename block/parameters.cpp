#include "block/parameters.h"

#include <cmath>

const mxArray* dialogParameter(const BlockRecord* record, int index) {
    if (record->params == nullptr || index < 0 || index >= record->numParams) return nullptr;
    return record->params[index];
}

bool readIntParameter(const BlockRecord* record, int index, int* value) {
    const mxArray* array = dialogParameter(record, index);
    if (array == nullptr || !mxIsDouble(array) || mxGetNumberOfElements(array) == 0) return false;
    const double* data = mxGetPr(array);
    if (data == nullptr) return false;
    const double v = std::trunc(data[0]);
    // Converting a double outside the int range is undefined; NaN fails both.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    *value = static_cast<int>(v);
    return true;
}

void setErrorStatus(BlockRecord* record, const char* message) {
    record->root->errorStatus = message;
}

bool readNumberOfBits(BlockRecord* record, int* numBits) {
    int n = 0;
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
    if (!readNumberOfBits(record, numBits)) return false;
    *inputType = t;
    return true;
}

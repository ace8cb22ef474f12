// libmx: the stand-in host's arrays and the array interface the module calls.
#include <cmath>
#include <cstdlib>

#include "standin/libmx/call_allocation.h"
#include "standin/libmx/call_context.h"
#include "standin/libmx/libmx.h"

// A header with up to two separately allocated data blocks, all three owned by whoever owns the
// array. `sparse` is only a flag: the data is stored in full either way.
struct mxArray_tag {
    StandinClass storage;
    size_t rows;
    size_t cols;
    bool complex;
    bool sparse;
    void* real;    // rows*cols elements of the storage class; null when empty
    double* imag;  // rows*cols doubles when complex
};

namespace {
// Bytes per real element: a 2x3 array takes 6 * 4 = 24 bytes as int32, 12 as text and 48 as
// double.
size_t elementSize(StandinClass storage) {
    switch (storage) {
        case STANDIN_CLASS_INT32: return sizeof(int32_t);
        case STANDIN_CLASS_CHAR: return sizeof(uint16_t);
        case STANDIN_CLASS_DOUBLE: break;
    }
    return sizeof(double);
}
}  // namespace

extern "C" {

// Arrays made here join no call context, so leaving a call does not free them.
mxArray* standinCreateArray(StandinClass storage, size_t rows, size_t cols, bool complex, bool sparse) {
    // The zeroed header leaves both data pointers null, which lets standinDestroyArray take a
    // half-built array below.
    auto* array = static_cast<mxArray*>(std::calloc(1, sizeof(mxArray)));
    if (array == nullptr) return nullptr;
    array->storage = storage;
    array->rows = rows;
    array->cols = cols;
    array->complex = complex;
    array->sparse = sparse;
    const size_t count = rows * cols;
    // An empty array, such as 0x3, keeps its dimensions and flags but gets no data, even when
    // complex.
    if (count != 0) {
        array->real = std::calloc(count, elementSize(storage));
        if (complex) array->imag = static_cast<double*>(std::calloc(count, sizeof(double)));
        if (array->real == nullptr || (complex && array->imag == nullptr)) {
            standinDestroyArray(array);
            return nullptr;
        }
    }
    return array;
}

void standinDestroyArray(mxArray* array) {
    if (array == nullptr) return;
    std::free(array->real);
    std::free(array->imag);
    std::free(array);
}

StandinClass standinClassOf(const mxArray* array) { return array->storage; }
double* standinImagData(const mxArray* array) { return array->imag; }
void* standinData(const mxArray* array) { return array->real; }

double* mxGetPr(const mxArray* array) { return static_cast<double*>(array->real); }
size_t mxGetM(const mxArray* array) { return array->rows; }
size_t mxGetN(const mxArray* array) { return array->cols; }
size_t mxGetNumberOfElements(const mxArray* array) { return array->rows * array->cols; }
bool mxIsComplex(const mxArray* array) { return array->complex; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }
bool mxIsDouble(const mxArray* array) { return array->storage == STANDIN_CLASS_DOUBLE; }
// Only text is non-numeric; int32, complex and sparse arrays all count as numeric.
bool mxIsNumeric(const mxArray* array) { return array->storage != STANDIN_CLASS_CHAR; }
bool mxIsEmpty(const mxArray* array) { return array->rows * array->cols == 0; }
bool mxIsInf(double value) { return std::isinf(value); }
bool mxIsNaN(double value) { return std::isnan(value); }

void* mxCalloc(size_t count, size_t size) { return standin::callCalloc(count, size); }

// During a call the new array belongs to the innermost context, which frees it unless it is
// returned as a result. Outside any call adoptIntoCall accepts it without recording it, and the
// caller must destroy it.
mxArray* mxCreateDoubleMatrix(size_t rows, size_t cols, mxComplexity complexity) {
    mxArray* array = standinCreateArray(STANDIN_CLASS_DOUBLE, rows, cols, complexity == mxCOMPLEX, false);
    if (array != nullptr && !standin::adoptIntoCall(array)) {
        // No context has recorded the array at this point, so it would leak if not destroyed here.
        standinDestroyArray(array);
        return nullptr;
    }
    return array;
}

}  // extern "C"

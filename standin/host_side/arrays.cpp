/*
 * Builds and reads the arrays that the host passes to the module. The builders get their storage
 * from make, fill it, and return it as a HostArray that frees it when dropped; valuesOf goes the
 * other way and copies the numbers out.
 */
#include "standin/host_side/arrays.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace standin {

namespace {
// Turns a null from the array library into an exception, so the builders can write to the result
// unchecked.
HostArray make(StandinClass storage, size_t rows, size_t cols, bool complex, bool sparse) {
    HostArray array(standinCreateArray(storage, rows, cols, complex, sparse));
    if (!array) throw std::bad_alloc();
    return array;
}
}  // namespace

// The count must match the shape exactly: 2 by 3 takes six values.
HostArray doubleArray(size_t rows, size_t cols, const std::vector<double>& values) {
    if (values.size() != rows * cols) throw std::invalid_argument("doubleArray: value count differs from shape");
    HostArray array = make(STANDIN_CLASS_DOUBLE, rows, cols, false, false);
    // An empty vector may have a null data pointer, so the copy is skipped.
    if (!values.empty()) std::memcpy(mxGetPr(array.get()), values.data(), values.size() * sizeof(double));
    return array;
}

HostArray scalar(double value) { return doubleArray(1, 1, {value}); }

HostArray emptyArray() { return make(STANDIN_CLASS_DOUBLE, 0, 0, false, false); }

// Real and imaginary parts are written through separate pointers.
HostArray complexScalar(double real, double imag) {
    HostArray array = make(STANDIN_CLASS_DOUBLE, 1, 1, true, false);
    mxGetPr(array.get())[0] = real;
    standinImagData(array.get())[0] = imag;
    return array;
}

HostArray sparseScalar(double value) {
    HostArray array = make(STANDIN_CLASS_DOUBLE, 1, 1, false, true);
    mxGetPr(array.get())[0] = value;
    return array;
}

HostArray int32Scalar(int32_t value) {
    HostArray array = make(STANDIN_CLASS_INT32, 1, 1, false, false);
    static_cast<int32_t*>(standinData(array.get()))[0] = value;
    return array;
}

// "ab" becomes 1 by 2, an empty string 0 by 0.
HostArray text(const std::string& characters) {
    HostArray array = make(STANDIN_CLASS_CHAR, characters.empty() ? 0 : 1, characters.size(), false, false);
    auto* data = static_cast<uint16_t*>(standinData(array.get()));
    // Through unsigned char, byte 0xE9 is stored as 0x00E9; a signed char would extend it to
    // 0xFFE9.
    for (size_t i = 0; i < characters.size(); ++i) data[i] = static_cast<unsigned char>(characters[i]);
    return array;
}

HostArray recordAddressArray(const void* record, double version) {
    // A double holds integers exactly up to 2^53, so addresses below that survive the conversion.
    const double address = static_cast<double>(reinterpret_cast<uintptr_t>(record));
    return doubleArray(2, 1, {address, version});
}

std::vector<double> valuesOf(const mxArray* array) {
    if (array == nullptr || standinClassOf(array) != STANDIN_CLASS_DOUBLE || mxGetPr(array) == nullptr) return {};
    const double* data = mxGetPr(array);
    return std::vector<double>(data, data + mxGetNumberOfElements(array));
}

}  // namespace standin

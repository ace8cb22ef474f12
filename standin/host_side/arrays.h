// C++ conveniences over the stand-in host's arrays, for tests and the engine.
#ifndef QUARVELMONDE_STANDIN_HOST_SIDE_ARRAYS_H
#define QUARVELMONDE_STANDIN_HOST_SIDE_ARRAYS_H

#include <memory>
#include <string>
#include <vector>

#include "standin/libmx/libmx.h"

namespace standin {

struct ArrayDeleter {
    void operator()(mxArray* array) const { standinDestroyArray(array); }
};
// An array the host owns.
using HostArray = std::unique_ptr<mxArray, ArrayDeleter>;

// A real double array of rows × cols, filled column-major from `values`.
HostArray doubleArray(size_t rows, size_t cols, const std::vector<double>& values);
HostArray scalar(double value);
HostArray emptyArray();  // 0 × 0 double
HostArray complexScalar(double real, double imag);
HostArray sparseScalar(double value);
HostArray int32Scalar(int32_t value);
HostArray text(const std::string& characters);
// The record-address form: a 2 × 1 double array {address, version}.
HostArray recordAddressArray(const void* record, double version);

// The real double data of an array as a vector (empty when it has none).
std::vector<double> valuesOf(const mxArray* array);

}  // namespace standin

#endif

// Helpers shared by the two dimension-negotiation methods, and the one way the
// block calls the host's acceptance operations.
#ifndef QUARVELMONDE_BLOCK_DIMENSIONS_H
#define QUARVELMONDE_BLOCK_DIMENSIONS_H

#include <cstdint>

#include "host/block_record.h"

// Extent k of a descriptor whose dimension count is taken as `numDims`; 0 when
// k is beyond that count, or beyond what the descriptor itself holds.
inline int32_t extentOf(const DimensionInfo* info, int32_t numDims, int k) {
    if (info == nullptr || info->dims == nullptr || numDims <= k || info->numDims <= k) return 0;
    return info->dims[k];
}

// Extent k of a port entry's settled dimensions; 0 beyond its dimension count.
inline int32_t portExtent(const int32_t* dims, int32_t numDims, int k) {
    return (dims == nullptr || numDims <= k) ? 0 : dims[k];
}

// a × b into *product, false when it does not fit a signed 32-bit int.
inline bool multiplyFits(int32_t a, int32_t b, int32_t* product) {
    const int64_t p = static_cast<int64_t>(a) * b;
    if (p < INT32_MIN || p > INT32_MAX) return false;
    *product = static_cast<int32_t>(p);
    return true;
}

// Builds the matrix descriptor {rows, cols}: width rows × cols, or -1 when an
// extent is -1. False when the product does not fit.
inline bool matrixDescriptor(int32_t rows, int32_t cols, int32_t extents[2], DimensionInfo* info) {
    int32_t width = -1;
    if (rows != -1 && cols != -1 && !multiplyFits(rows, cols, &width)) return false;
    extents[0] = rows;
    extents[1] = cols;
    *info = DYNAMIC_DIMS;
    info->width = width;
    info->numDims = 2;
    info->dims = extents;
    return true;
}

// The host's acceptance operation for one side (ModelInfo::setInputPortDims or
// setOutputPortDims) called with (record, port, info): its answer, 0 for a
// refusal, or 1 when the host has none.
inline int hostAcceptsDims(BlockRecord* record, PortDimsSetter ModelInfo::*setter, int port,
                           const DimensionInfo* info) {
    const ModelInfo* model = record->modelInfo;
    if (model == nullptr || model->*setter == nullptr) return 1;
    return (model->*setter)(record, port, info);
}

// A one-dimensional descriptor of `width` handed to the host.
inline int setVectorDims(BlockRecord* record, PortDimsSetter ModelInfo::*setter, int port, int width) {
    DimensionInfo info = DYNAMIC_DIMS;
    info.width = width;
    info.numDims = 1;
    info.dims = &info.width;  // the single extent is the width itself
    return hostAcceptsDims(record, setter, port, &info);
}

// A rows × cols descriptor handed to the host; a product beyond a signed
// 32-bit int fails the propagation without calling the host.
int setMatrixDims(BlockRecord* record, PortDimsSetter ModelInfo::*setter, int port, int rows, int cols);

#endif

// Dimensions of one port, as the host and the block exchange them.
#ifndef QUARVELMONDE_HOST_DIMENSION_INFO_H
#define QUARVELMONDE_HOST_DIMENSION_INFO_H

#include <cstdint>

// A proposal or a descriptor of a port's dimensions.
// Ownership: whoever builds the descriptor owns it and its `dims` array; the
// receiver reads them during the call only and copies what it keeps.
struct DimensionInfo {
    int32_t width;        // number of elements, -1 while not yet known
    int32_t numDims;      // 1 (vector) or 2 (matrix); -1 while not yet known
    const int32_t* dims;  // numDims extents; null while not yet known
    const void* reserved; // always null in this block
};

// Nothing known yet: the value a port starts from.
inline constexpr DimensionInfo DYNAMIC_DIMS = {-1, -1, nullptr, nullptr};

#endif

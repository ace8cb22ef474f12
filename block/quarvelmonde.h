// The converter block: its dialog parameters, input types and methods.
#ifndef QUARVELMONDE_BLOCK_QUARVELMONDE_H
#define QUARVELMONDE_BLOCK_QUARVELMONDE_H

#include "block/conversion_kernel.h"
#include "host/block_record.h"

// The failure convention. Every method takes the block's record, returns
// nothing and reports failure only by pointing the root record's errorStatus
// at a constant message, then returning at once: what it wrote before stays
// written. No code of the block clears errorStatus; the host does.
inline void setErrorStatus(BlockRecord* record, const char* message) { record->root->errorStatus = message; }

// Dialog parameters, by index into BlockRecord::params.
inline constexpr int NUM_BITS_PARAM = 0;
inline constexpr int INPUT_TYPE_PARAM = 1;
inline constexpr int NUM_PARAMS = 2;

// Input types: the direction of the conversion.
inline constexpr int INPUT_TYPE_BITS = 1;      // bits in, one integer out per N bits
inline constexpr int INPUT_TYPE_INTEGERS = 2;  // integers in, N bits out per integer

// Shared by the parameter check and the methods that find a parameter unusable.
inline constexpr char NUM_BITS_MESSAGE[] =
    "Number of bits parameter must be a scalar positive integer value less than 31.";
inline constexpr char INPUT_TYPE_MESSAGE[] = "Input type parameter is outside of expected range.";
// Shared by both dimension methods.
inline constexpr char PROPAGATION_FAILED_MESSAGE[] = "Port width propagation failed.";

// The parameter check (block/parameters.cpp).
void mdlCheckParameters(BlockRecord* record);

// Declaration (block/declaration.cpp).
void mdlDeclareSizes(BlockRecord* record);
void mdlDeclareSampleTimes(BlockRecord* record);
void mdlNoOp(BlockRecord* record);

// Conversion (block/conversion.cpp). The task marker is ignored.
void mdlComputeOutputs(BlockRecord* record, int taskMarker);

// Dimension negotiation from the input port (block/input_dimensions.cpp).
void mdlSetInputPortDimensionInfo(BlockRecord* record, int port, const DimensionInfo* proposal);
int setOutputPortVectorDims(BlockRecord* record, int port, int width);
int setOutputPortMatrixDims(BlockRecord* record, int port, int rows, int cols);

// Dimension negotiation from the output port (block/output_dimensions.cpp).
void mdlSetOutputPortDimensionInfo(BlockRecord* record, int port, const DimensionInfo* proposal);
int setInputPortVectorDims(BlockRecord* record, int port, int width);
int setInputPortMatrixDims(BlockRecord* record, int port, int rows, int cols);

#endif

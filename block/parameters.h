// The dialog parameters: their check, and reading them afresh at each use;
// nothing is cached.
#ifndef QUARVELMONDE_BLOCK_PARAMETERS_H
#define QUARVELMONDE_BLOCK_PARAMETERS_H

#include "block/quarvelmonde.h"

// The parameter's host array, or null when the record does not carry it.
const mxArray* dialogParameter(const BlockRecord* record, int index);

// The first element of the parameter's real double data truncated toward
// zero, into *value. False, leaving *value alone, when there is no value to
// read (a missing or empty array, one without double storage) or the value
// does not fit an int: a validated parameter always reads true.
bool readIntParameter(const BlockRecord* record, int index, int* value);

// N as the methods need it: true only when it reads 1 to 31; otherwise
// stores the number-of-bits message and returns false.
bool readNumberOfBits(BlockRecord* record, int* numBits);

// N and T as the methods after validation need them: true only when N is 1 to
// 31 and T is 1 or 2. Otherwise stores the message of the first unusable one,
// in the order the parameter check uses, and returns false. Methods call this
// instead of trusting a validation that a host may have skipped.
bool readValidatedParameters(BlockRecord* record, int* numBits, int* inputType);

#endif

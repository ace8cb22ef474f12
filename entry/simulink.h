// The module's entry: method dispatch and the command-line sizes query.
#ifndef QUARVELMONDE_ENTRY_SIMULINK_H
#define QUARVELMONDE_ENTRY_SIMULINK_H

#include <cstdint>

#include "host/block_record.h"
#include "host/mex_entry.h"

// The block's function name; it must equal the module file's base name.
inline constexpr char BLOCK_FUNCTION_NAME[] = "quarvelmonde";
inline constexpr char FUNCTION_LABEL[] = "MEX level2 S-function \"quarvelmonde\"";
inline constexpr int COMMAND_LINE_MESSAGE_SIZE = 256;

// The method flag a host call carries: the low 32 bits of the value truncated
// toward zero; 0 for NaN, infinities and values beyond the signed 64-bit range.
int32_t methodFlagOf(double value);

// The task marker the outputs call passes: -2 for a call port index of -2,
// else 0.
int taskMarkerOf(int callPortIndex);

void reportNoZeroCrossings(BlockRecord* record);
void reportNoVariableSampleTime(BlockRecord* record);

// Answers one host method call for `flag` on `record`.
void dispatchMethod(BlockRecord* record, int32_t flag);

void processCommandLineCall(int numLeftArgs, mxArray* leftArgs[], int numRightArgs, const mxArray* rightArgs[]);
// The temporary record of a plain-form query, from host memory; null when
// the host cannot allocate it.
BlockRecord* createCommandLineRecord(int numRightArgs, const mxArray* rightArgs[]);
// The temporary record's port-count registrars; the argument is the record.
int registerInputPortCount(void* record, int count);
int registerOutputPortCount(void* record, int count);

// The record a record-address second argument names, or null when the
// argument is in the plain form (including addresses that cannot be a record).
BlockRecord* recordFromAddressForm(const mxArray* argument);

#endif

// The module's entry: method dispatch and the command-line sizes query. The
// names here are the ones the tests reach directly; mexFunction (host/mex_entry.h)
// is the module's only export.
#ifndef QUARVELMONDE_ENTRY_SIMULINK_H
#define QUARVELMONDE_ENTRY_SIMULINK_H

#include <cstdint>

#include "host/block_record.h"
#include "host/mex_entry.h"

// The size of the buffer the command-line query formats its messages into.
inline constexpr int COMMAND_LINE_MESSAGE_SIZE = 256;

// The method flag a host call carries: the low 32 bits of the value truncated
// toward zero; 0 for NaN, infinities and values beyond the signed 64-bit range.
int32_t methodFlagOf(double value);

// The task marker the outputs call passes: -2 for a call port index of -2,
// else 0.
int taskMarkerOf(int callPortIndex);

void reportNoZeroCrossings(BlockRecord* record);
void reportNoVariableSampleTime(BlockRecord* record);

// The temporary record of a plain-form query, from host memory; null when
// the host cannot allocate it.
BlockRecord* createCommandLineRecord(int numRightArgs, const mxArray* rightArgs[]);
// The temporary record's port-count registrars; the argument is the record.
int registerInputPortCount(void* record, int count);
int registerOutputPortCount(void* record, int count);

#endif

// workerallocation.h: in a contained worker (platform/childprocess.h), the
// C library's allocator wrapped so that a request the address-space limit
// refuses is seen whichever library made it, and a crash after such a
// refusal (a library that does not check) ends the worker with an exit
// status of its own. Linked into worker programs only.
#ifndef GV_PLATFORM_WORKERALLOCATION_H
#define GV_PLATFORM_WORKERALLOCATION_H

namespace platform {

// True once an allocation failed since the last ResetWorkerAllocation.
bool WorkerAllocationFailed();
void ResetWorkerAllocation();
// Counts a refusal seen by the worker itself (std::bad_alloc).
void NoteWorkerAllocationFailed();

// Installs the crash handlers: after a failed allocation a crash ends the
// worker with `overBudgetExit`; any other crash as the signal does.
void EndWorkerCrashesOverBudget(int overBudgetExit);

} // namespace platform

#endif

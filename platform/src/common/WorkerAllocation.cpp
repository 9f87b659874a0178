// WorkerAllocation.cpp: the allocation checks of the contained workers.
#include "platform/workerallocation.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>

#include <unistd.h>

extern "C" {
// Replaces the C allocation functions of the process with ones that forward to glibc's own entry
// points and remember a failed request in a flag. After EndWorkerCrashesOverBudget, a crash signal
// consults that flag: if it is set, the process exits with the chosen code, otherwise it dies of
// the signal as usual. The flag stays set until ResetWorkerAllocation, so a reset decides which
// failures a later crash is blamed on.
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *pointer, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *pointer);
}

namespace {

std::atomic<bool> g_allocationFailed{false};
int g_overBudgetExit = 1;

// A null result for an unwanted request, such as malloc(0) or realloc(p, 0), is a legal answer and
// leaves the flag alone.
void *Checked(void *pointer, bool wanted) {
  if (!pointer && wanted)
    g_allocationFailed.store(true, std::memory_order_relaxed);
  return pointer;
}

void OnCrash(int signal) {
  // _exit skips atexit handlers and stream flushing, which could touch the heap the crash
  // interrupted.
  if (g_allocationFailed.load(std::memory_order_relaxed))
    _exit(g_overBudgetExit);
  // Restoring the default action first lets the raised signal end the process instead of entering
  // this handler again.
  std::signal(signal, SIG_DFL);
  raise(signal);
}

} // namespace

extern "C" {
void *malloc(std::size_t size) {
  return Checked(__libc_malloc(size), size != 0);
}
void *calloc(std::size_t count, std::size_t size) {
  return Checked(__libc_calloc(count, size), count != 0 && size != 0);
}
void *realloc(void *pointer, std::size_t size) {
  return Checked(__libc_realloc(pointer, size), size != 0);
}
void free(void *pointer) { __libc_free(pointer); }
void *memalign(std::size_t alignment, std::size_t size) {
  return Checked(__libc_memalign(alignment, size), size != 0);
}
void *aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}
int posix_memalign(void **pointer, std::size_t alignment, std::size_t size) {
  void *got = memalign(alignment, size);
  // On failure *pointer stays as it was; a null for size 0 counts as success and is stored.
  if (!got && size != 0)
    return ENOMEM;
  *pointer = got;
  return 0;
}
}

namespace platform {

bool WorkerAllocationFailed() {
  return g_allocationFailed.load(std::memory_order_relaxed);
}

void ResetWorkerAllocation() {
  g_allocationFailed.store(false, std::memory_order_relaxed);
}

void NoteWorkerAllocationFailed() {
  g_allocationFailed.store(true, std::memory_order_relaxed);
}

void EndWorkerCrashesOverBudget(int overBudgetExit) {
  // Set before the handlers are installed, so that a crash right afterwards already finds the
  // right code.
  g_overBudgetExit = overBudgetExit;
  for (const int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
    std::signal(signal, OnCrash);
}

} // namespace platform

// ContainedFontRendering.cpp: feeding the font workers and checking their
// answers.
#include "text/ContainedFontRendering.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include "platform/waithook.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

namespace {

// Renders one font per call in a separate worker process. RenderFontContained takes g_mutex, has
// the single static worker started, sends it the request fields and the font's bytes, and decodes
// what comes back. Trouble with the process or the channel is turned into a CCausalException by
// the local fail, while a refusal the worker reports itself is returned as a normal result. The
// mutex covers the whole exchange, so fonts are loaded one after another.
constexpr const char *kWorkerName = "gv_font_worker";

// GV_FONT_WORKER, else gv_font_worker beside the library holding this
// code.
std::string WorkerPath() {
  // A variable that is set but empty counts as unset.
  if (const char *path = std::getenv("GV_FONT_WORKER"); path && *path)
    return path;
  Dl_info info{};
  // dladdr looks up the module containing WorkerPath itself, so the worker is found next to the
  // library even when the program lives elsewhere: /a/lib/libx.so gives /a/lib/gv_font_worker. A
  // name without a slash falls through to the current directory.
  if (dladdr(reinterpret_cast<void *>(&WorkerPath), &info) && info.dli_fname) {
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    if (slash != std::string::npos)
      return library.substr(0, slash + 1) + kWorkerName;
  }
  return std::string("./") + kWorkerName;
}

// Guards the static worker and the random generator in NewRequestNumber, neither of which has a
// lock of its own here.
std::mutex g_mutex;
// Atomic because FontWorkerStarts reads it without taking g_mutex.
std::atomic<unsigned> g_starts{0};

// The worker of the font being loaded. A program loads a font or two, so
// none is started ahead.
platform::CContainedWorker &Worker() {
  static platform::CContainedWorker worker;
  return worker;
}

// Counts a start only when Ensure leaves a different process id behind, so a call that finds its
// worker still running does not raise the number. On failure the reason is left in error and
// nothing is counted.
bool EnsureWorker(platform::CContainedWorker &worker,
                  const platform::SWorkerLaunch &launch, std::string *error) {
  const pid_t before = worker.ProcessId();
  if (!worker.Ensure(launch, error))
    return false;
  if (worker.ProcessId() != before)
    ++g_starts;
  return true;
}

// Call with g_mutex held: the generator is shared and is not synchronised. It is seeded once, at
// the first call.
std::uint32_t NewRequestNumber() {
  static std::mt19937 numbers{std::random_device{}()};
  return static_cast<std::uint32_t>(numbers());
}

} // namespace

platform::SWorkerLimits DefaultFontWorkerLimits() {
  platform::SWorkerLimits limits;
  limits.addressSpaceBytes = kFontWorkerBudgetBytes;
  // Whole seconds, rounded up so that a part of a second is not lost: 800 ms gives (800 + 999) /
  // 1000 = 1, where plain division would give 0.
  limits.cpuSeconds = (kFontWorkerProcessorMilliseconds + 999) / 1000;
  limits.wallBackstop = std::chrono::milliseconds(kFontWorkerMilliseconds);
  return limits;
}

unsigned FontWorkerStarts() { return g_starts.load(); }

SRenderedFont RenderFontContained(const std::vector<std::uint8_t> &bytes,
                                  const SFontRequest &request,
                                  const std::string &subject,
                                  const std::string &failure,
                                  const platform::SWorkerLimits &limits) {
  using platform::EChannelEnd;
  // Builds the exception without throwing it. The shift turns bytes into units of 2^20, so the
  // default budget reads as 192 MB.
  const auto overBudget = [&]() {
    return CCausalException(
        failure, FormatString(true,
                              "%s was refused: loading it needs more than "
                              "%llu MB.",
                              subject.c_str(),
                              static_cast<unsigned long long>(
                                  limits.addressSpaceBytes >> 20)));
  };
  const auto late = [&]() {
    return CCausalException(
        failure,
        FormatString(true, "%s was refused: it did not load within %g s.",
                     subject.c_str(),
                     static_cast<double>(limits.wallBackstop.count()) /
                         1000.0));
  };
  // A file larger than the whole budget cannot fit, so it is refused before a process is started.
  // A limit of 0 switches this test off.
  if (limits.addressSpaceBytes != 0 && bytes.size() > limits.addressSpaceBytes)
    throw overBudget();
  // Declared before ender, so it is destroyed after it: the worker is ended while the mutex is
  // still held, and the next caller cannot meet it half finished.
  const std::lock_guard<std::mutex> lock(g_mutex);
  // Asked after the lock is taken, since waiting for another font may have lasted until the
  // program began to end.
  if (platform::CallWaitHook())
    throw CCausalException(failure,
                           subject + " was not loaded: the program is ending.");
  platform::SWorkerLaunch launch;
  launch.path = WorkerPath();
  launch.childFd = kFontWorkerFd;
  launch.limits = limits;
  platform::CContainedWorker &worker = Worker();
  std::string error;
  if (!EnsureWorker(worker, launch, &error))
    throw CCausalException(failure, subject +
                                        " could not be loaded: the font "
                                        "worker could not be started: " +
                                        error);
  // Whatever way this font ends, its worker is never used again.
  struct SEnder {
    platform::CContainedWorker &Worker;
    ~SEnder() { Worker.End(); }
  } ender{worker};
  platform::CWorkerChannel &channel = worker.Channel();
  // Throws on every path, so the code after a call to it can rely on the step having succeeded.
  const auto fail = [&](EChannelEnd end) {
    // A closed channel means the worker's end is gone, and its exit status tells why. The budget
    // exit and the two processor time signals are picked out first because they have messages of
    // their own; other endings are reported by signal or exit status.
    if (end == EChannelEnd::Closed) {
      const int status = worker.Reap();
      if (WIFEXITED(status) && WEXITSTATUS(status) == kFontWorkerOverBudgetExit)
        throw overBudget();
      if (WIFSIGNALED(status) &&
          (WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGXCPU))
        throw late();
      const std::string how =
          WIFSIGNALED(status)
              ? FormatString(true, "signal %d (%s)", WTERMSIG(status),
                             strsignal(WTERMSIG(status)))
              : FormatString(true, "exit status %d", WEXITSTATUS(status));
      throw CCausalException(failure, subject +
                                          " could not be loaded: its font "
                                          "worker ended with " +
                                          how + ".");
    }
    // In the remaining cases the worker may still be running, so it is ended before the exception
    // is thrown.
    worker.End();
    if (end == EChannelEnd::TimedOut)
      throw late();
    if (end == EChannelEnd::Ending)
      throw CCausalException(failure, subject + " was not loaded: the "
                                                "program is ending.");
    throw CCausalException(failure, subject +
                                        " could not be loaded: the font "
                                        "worker sent a malformed answer.");
  };
  // Send and Receive are given the same deadline, so a slow send leaves less time for the answer.
  platform::WorkerDeadline deadline;
  if (const EChannelEnd end = worker.BeginPiece(&deadline, &error);
      end != EChannelEnd::Done)
    fail(end);

  const std::uint32_t number = NewRequestNumber();
  const CImageDecoderPayload fields = EncodeFontRequest(number, request);
  // The length goes first so that the worker can tell where the fields stop and the font's bytes
  // begin. Three code points make 6 + 3 words, or 36 bytes.
  const auto fieldBytes = static_cast<std::uint32_t>(fields.Bytes().size());
  if (const EChannelEnd end =
          channel.Send(ORVFWM_REQUEST,
                       {{&fieldBytes, sizeof fieldBytes},
                        {fields.Bytes().data(), fields.Bytes().size()},
                        {bytes.data(), bytes.size()}},
                       deadline);
      end != EChannelEnd::Done)
    fail(end);

  std::uint32_t kind = 0;
  std::vector<std::uint8_t> payload;
  // The cap follows from the number of code points asked for, with room for the request number
  // that MaxRenderedFontBytes leaves out.
  if (const EChannelEnd end = channel.Receive(
          &kind, &payload,
          MaxRenderedFontBytes(request.CodePoints.size()) + sizeof number,
          deadline);
      end != EChannelEnd::Done)
    fail(end);
  std::uint32_t answered = 0;
  if (payload.size() < sizeof answered)
    fail(EChannelEnd::Garbled);
  std::memcpy(&answered, payload.data(), sizeof answered);
  // An answer carrying another number does not belong to this request and is treated as malformed.
  if (answered != number)
    fail(EChannelEnd::Garbled);
  // DecodeRenderedFont expects the payload as EncodeRenderedFont wrote it, without the number in
  // front.
  payload.erase(payload.begin(), payload.begin() + sizeof answered);
  // An over-budget message carries nothing but the number. With bytes left over it falls through
  // to the kind test below and is rejected as malformed.
  if (kind == ORVFWM_OVER_BUDGET && payload.empty())
    throw overBudget();
  SRenderedFont font;
  // The kind is tested first, so an unknown one is not decoded. If decoding stops halfway, the
  // partly filled font is dropped with the exception.
  if ((kind != ORVFWM_GLYPHS && kind != ORVFWM_REFUSED) ||
      !DecodeRenderedFont(CImageDecoderPayload(std::move(payload)),
                          kind == ORVFWM_REFUSED, request, &font))
    fail(EChannelEnd::Garbled);
  return font;
}

// FontWorkerMain.cpp: gv_font_worker, the process in which the glyph image
// compile lets FreeType load a font's face and render its glyphs.
//
// A contained worker (platform/childprocess.h), with its end of its channel
// at descriptor 3 (text/FontWorkerChannel.h). It answers one request per
// font and leaves through _exit when the channel closes. Hinting programs,
// embedded bitmaps, composite glyphs and compressed tables are FreeType's
// work on untrusted bytes: here a whole font, its face and all its glyphs
// together, can cost at most the budget. An allocation beyond the address
// space limit fails and is answered as over the budget (or, should FreeType
// crash on it, told by the exit status); after
// kFontWorkerProcessorMilliseconds of processor time SIGPROF ends the
// process (its hard limit backs the timer).
#include "text/FontWorkerChannel.h"
#include "text/worker/FontRendering.h"

#include "platform/childprocess.h"
#include "platform/workerallocation.h"

#include <csignal>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

void SetProcessorTimer(unsigned milliseconds) {
  itimerval timer{};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  setitimer(ITIMER_PROF, &timer, nullptr);
}

platform::CWorkerChannel &Channel() {
  static platform::CWorkerChannel channel(kFontWorkerFd, false);
  return channel;
}

bool ReadExactly(void *data, std::size_t size) {
  return Channel().Read(data, size) == platform::EChannelEnd::Done;
}

bool Respond(std::uint32_t kind, std::uint32_t number,
             const std::vector<std::uint8_t> &payload) {
  return Channel().Send(kind, {{&number, sizeof number},
                               {payload.data(), payload.size()}}) ==
         platform::EChannelEnd::Done;
}

} // namespace

int main() {
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  close_range(kFontWorkerFd + 1, ~0u, 0);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGPROF, SIG_DFL);
  platform::EndWorkerCrashesOverBudget(kFontWorkerOverBudgetExit);
  // One arena, and large blocks mapped and given back whole.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  std::string error;
  if (!platform::EnterWorkerContainment(kFontWorkerFd, &error))
    _exit(4);

  while (true) {
    platform::SWorkerMessageHead head;
    if (Channel().ReceiveHead(&head) != platform::EChannelEnd::Done)
      _exit(0); // the compile closed the channel
    if (head.Kind != ORVFWM_REQUEST || head.Length > kFontWorkerBudgetBytes)
      _exit(3);
    // The whole font's time: the face, every glyph, the kerning.
    SetProcessorTimer(kFontWorkerProcessorMilliseconds);
    platform::ResetWorkerAllocation();
    std::uint32_t fieldBytes = 0;
    if (!ReadExactly(&fieldBytes, sizeof fieldBytes) ||
        fieldBytes > head.Length - sizeof fieldBytes)
      _exit(3);
    std::vector<std::uint8_t> fields(fieldBytes);
    if (!ReadExactly(fields.data(), fields.size()))
      _exit(3);
    std::uint32_t number = 0;
    SFontRequest request;
    if (!DecodeFontRequest(CImageDecoderPayload(std::move(fields)), &number,
                           &request))
      _exit(3);
    std::vector<std::uint8_t> bytes;
    SRenderedFont font;
    std::vector<std::uint8_t> answer;
    try {
      bytes.resize(head.Length - sizeof fieldBytes - fieldBytes);
      if (!ReadExactly(bytes.data(), bytes.size()))
        _exit(0);
      RenderFont(bytes.data(), bytes.size(), request, &font);
      answer = EncodeRenderedFont(font).Bytes();
    } catch (const std::bad_alloc &) {
      platform::NoteWorkerAllocationFailed();
    }
    SetProcessorTimer(0);
    // FreeType reports a refused allocation as an error of the step that
    // made it; the budget is the cause.
    // The exit status tells it too, should the compile still be sending.
    if (platform::WorkerAllocationFailed()) {
      Respond(ORVFWM_OVER_BUDGET, number, {});
      _exit(kFontWorkerOverBudgetExit);
    }
    if (!Respond(font.Refusal == ORVFR_NONE ? ORVFWM_GLYPHS : ORVFWM_REFUSED,
                 number, answer))
      _exit(0);
  }
}

// StandInImageDecoder.cpp: gv_standin_image_decoder, a decoder taken over by
// a file, as GV_IMAGE_DECODER may name it: what it does with every request
// is named by the name it was started under (a link to it), one of
//   stops-reading  never reads the request
//   huge-size      answers 28 bytes that state a 32767 x 32767 image
//   wrong-pixels   answers a 2 x 2 image with 10 bytes of pixels
//   stale-answer   answers a 2 x 2 image given for another request
//   forks-spinner  starts a process that spins, and refuses the file
//                  naming its process id ("spinner 1234")
//   escapes        refuses the file with a reason full of terminal
//                  escape sequences
// It speaks the channel of image/ImageDecoderChannel.h. It forks before it
// answers, so it does not enter the containment a real decoder enters.
#include "platform/childprocess.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::atomic<std::uint64_t> g_spins{0};

enum : std::uint32_t {
  kRequest = 1,
  kImage = 2,
  kRefused = 4,
};

void Put(std::vector<std::uint8_t> &bytes, std::uint32_t word) {
  const auto *p = reinterpret_cast<const std::uint8_t *>(&word);
  bytes.insert(bytes.end(), p, p + sizeof word);
}

void Put(std::vector<std::uint8_t> &bytes, const std::string &text) {
  Put(bytes, static_cast<std::uint32_t>(text.size()));
  bytes.insert(bytes.end(), text.begin(), text.end());
}

} // namespace

int main(int, char **argv) {
  std::string mode = argv[0];
  mode = mode.substr(mode.rfind('/') + 1);
  platform::CWorkerChannel channel(3, false);
  channel.Send(platform::kWorkerReadyMessage, std::vector<std::uint8_t>{});
  if (mode == "stops-reading")
    while (true)
      sleep(1000);
  while (true) {
    std::uint32_t kind = 0;
    std::vector<std::uint8_t> request;
    if (channel.Receive(&kind, &request, std::uint64_t{1} << 30) !=
            platform::EChannelEnd::Done ||
        kind != kRequest || request.size() < 12)
      return 0;
    // The text's length, then the request's number and the failure text.
    std::uint32_t number = 0, pathLength = 0, failureLength = 0;
    std::memcpy(&number, request.data() + 4, 4);
    std::memcpy(&pathLength, request.data() + 8, 4);
    std::memcpy(&failureLength, request.data() + 12 + pathLength, 4);
    const std::string failure(
        reinterpret_cast<const char *>(request.data()) + 16 + pathLength,
        failureLength);
    std::vector<std::uint8_t> answer;
    if (mode == "huge-size") {
      Put(answer, number);
      Put(answer, 32767u);
      Put(answer, 32767u);
      Put(answer, 0x0403u);
      answer.resize(28);
      channel.Send(kImage, answer);
    } else if (mode == "wrong-pixels" || mode == "stale-answer") {
      Put(answer, mode == "stale-answer" ? number + 1 : number);
      Put(answer, 2u);
      Put(answer, 2u);
      Put(answer, 0x0403u);
      answer.resize(answer.size() + (mode == "stale-answer" ? 16 : 10), 0x7F);
      channel.Send(kImage, answer);
    } else if (mode == "forks-spinner" || mode == "escapes") {
      std::string reason = "\x1b[2J\x1b]0;owned\x07Gone.";
      if (mode == "forks-spinner") {
        const pid_t spinner = fork();
        if (spinner == 0)
          while (true)
            g_spins.fetch_add(1, std::memory_order_relaxed);
        reason = "spinner " + std::to_string(spinner);
      }
      Put(answer, number);
      Put(answer, 1u);
      Put(answer, failure);
      Put(answer, reason);
      channel.Send(kRefused, answer);
    } else {
      return 2;
    }
  }
}

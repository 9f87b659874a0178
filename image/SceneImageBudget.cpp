// SceneImageBudget.cpp: the running total of a scene's image files.
#include "image/SceneImageBudget.h"

#include "foundation/TextFormat.h"

#include <algorithm>
#include <mutex>

namespace {

// Keeps one process-wide tally of what a scene's images have cost to decode, guarded by a single
// mutex. A caller asks what is left, checks whether that admits the file, and charges the real
// cost after decoding. Starting a new scene clears the tally and reports the refusals of the last
// one.
struct SSceneTotal {
  std::uint64_t Bytes = 0;
  std::uint64_t Milliseconds = 0;
  unsigned Refused = 0;
};

std::mutex g_sceneBudgetMutex;
SSceneTotal g_total;

} // namespace

std::string BeginSceneImageBudget() {
  const std::lock_guard<std::mutex> lock(g_sceneBudgetMutex);
  // Read before the reset below, which clears this count too.
  const unsigned refused = g_total.Refused;
  g_total = {};
  if (refused == 0)
    return "";
  return FormatString(true,
                      "%u image files of the scene before were refused: its "
                      "textures had used their total of %llu MB of image "
                      "data and %g s of decoding.",
                      refused,
                      static_cast<unsigned long long>(kSceneImageBudgetBytes >>
                                                      20),
                      kSceneImageBudgetMilliseconds / 1000.0);
}

// The bytes returned are a decoder budget, not the plain remainder: 100 MB left becomes 200 MB
// plus the base. Zero stays zero, so a used-up scene is not handed the base amount.
SImageDecodingBudget SceneImageBudgetLeft() {
  const std::lock_guard<std::mutex> lock(g_sceneBudgetMutex);
  SImageDecodingBudget left;
  // Charges can exceed the total, and the subtraction is unsigned. Capping first makes 2100 MB
  // used of 2048 MB leave 0 instead of wrapping to a huge value.
  left.Bytes = kSceneImageBudgetBytes - std::min(g_total.Bytes,
                                                 kSceneImageBudgetBytes);
  left.Milliseconds = static_cast<unsigned>(
      kSceneImageBudgetMilliseconds -
      std::min<std::uint64_t>(g_total.Milliseconds,
                              kSceneImageBudgetMilliseconds));
  // The decoder's own memory for a file is not the scene's: what the scene
  // has left of image data caps the image, and the decoder its copies.
  left.Bytes = left.Bytes == 0 ? 0 : left.Bytes * 2 + kImageDecodingBaseBytes;
  return left;
}

bool SceneImageBudgetAdmits(const SImageDecodingBudget &left,
                            std::uint64_t fileBytes) {
  // Judges the snapshot passed in, not the current tally; the lock is taken only to count a
  // refusal.
  const bool admitted =
      left.Bytes >= BaseImageDecodingBudget(fileBytes).Bytes &&
      left.Milliseconds >= kImageDecodingBaseMilliseconds / 10;
  if (!admitted) {
    const std::lock_guard<std::mutex> lock(g_sceneBudgetMutex);
    ++g_total.Refused;
  }
  return admitted;
}

void ChargeSceneImageBudget(std::uint64_t bytes, unsigned milliseconds) {
  const std::lock_guard<std::mutex> lock(g_sceneBudgetMutex);
  g_total.Bytes += bytes;
  g_total.Milliseconds += milliseconds;
}

unsigned SceneImageRefusals() {
  const std::lock_guard<std::mutex> lock(g_sceneBudgetMutex);
  return g_total.Refused;
}

std::string SceneImageBudgetReason() {
  // SceneImageRefusals locks the mutex itself, and std::mutex is not recursive, so this function
  // must not be called with the lock held.
  return FormatString(
      true,
      "The textures of this scene have used their total of %llu MB of image "
      "data and %g s of decoding (%u image files refused so far).",
      static_cast<unsigned long long>(kSceneImageBudgetBytes >> 20),
      kSceneImageBudgetMilliseconds / 1000.0, SceneImageRefusals());
}

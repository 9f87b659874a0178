// ImageDecoderMain.cpp: gv_image_decoder, the process in which the image
// loader lets FreeImage decode image files.
//
// A contained worker (platform/childprocess.h), with its end of its channel
// at descriptor 3 (image/ImageDecoderChannel.h). It answers decoding
// requests one at a time until the channel closes (the loader sends each
// one file), and leaves through _exit. The decoders behind FreeImage were
// not written for hostile files: here a file can cost at most its budget.
// The address space is limited to what the idle process holds plus the
// budget, less what of it is resident, so that the process's peak
// resident size stays within the budget; an allocation beyond it fails,
// which is answered as a refusal (or, should the decoder crash on it, told
// by the exit status). Each file starts with the base budget and the
// loader's cap (what the scene has left); once its header states the
// image, the budget follows it (image/ImageDecodingBudget.h), is told to
// the loader and set: the address-space limit (within the containment's),
// and the processor time after which SIGPROF ends the process (the
// process's hard limit backs it). The loader measures the processor time
// from outside too, and its own deadline covers the wall-clock time. A
// decoder that reads past the end of its file is stopped there: the file is
// refused as cut short and the process ends.
#include "image/FreeImageStream.h"
#include "image/ImageDecodingBudget.h"
#include "image/ImageDecoderChannel.h"
#include "image/ImageFileDecoding.h"

#include "foundation/CausalException.h"
#include "foundation/ImageData.h"

#include "platform/childprocess.h"
#include "platform/workerallocation.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <istream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// The file's bytes as a seekable stream, without a copy.
class CByteBuffer : public std::streambuf {
public:
  explicit CByteBuffer(std::vector<char> &bytes) {
    setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
  }

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                   std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in))
      return pos_type(off_type(-1));
    off_type base = 0;
    if (direction == std::ios_base::cur)
      base = gptr() - eback();
    else if (direction == std::ios_base::end)
      base = egptr() - eback();
    const off_type target = base + offset;
    if (target < 0 || target > egptr() - eback())
      return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }
};

void SetProcessorTimer(unsigned milliseconds) {
  itimerval timer{};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
  setitimer(ITIMER_PROF, &timer, nullptr);
}

// A value of /proc/self/status in bytes ("VmSize", "VmRSS"); 0 if unknown.
std::uint64_t StatusBytes(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::strtoull(line.c_str() + prefix.size(), nullptr, 10) * 1024;
  return 0;
}

// What the idle process holds of its address space beyond its resident
// size; a file's limit is this plus its budget, within the containment's.
std::uint64_t g_idleSpace = 0;
bool g_limited = false;

// Measured before the containment, which leaves no file to read.
void MeasureIdleSpace() {
  const std::uint64_t size = StatusBytes("VmSize");
  const std::uint64_t resident = StatusBytes("VmRSS");
  if (size == 0 || resident >= size)
    return;
  g_idleSpace = size - resident;
  g_limited = true;
}

void LimitAddressSpace(std::uint64_t budget) {
  if (!g_limited)
    return;
  rlimit space{};
  getrlimit(RLIMIT_AS, &space);
  space.rlim_cur = std::min<rlim_t>(g_idleSpace + budget, space.rlim_max);
  setrlimit(RLIMIT_AS, &space);
}

double ProcessorMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// The decoding under way: when it began (processor time), the loader's cap
// and the budget set so far.
struct SDecoding {
  double Began = 0;
  SImageDecodingBudget Cap;
  SImageDecodingBudget Budget;
  bool Stated = false; // the budget follows a stated image
} g_decoding;

void SetBudget(const SImageDecodingBudget &budget) {
  g_decoding.Budget = {std::min(budget.Bytes, g_decoding.Cap.Bytes),
                       std::min(budget.Milliseconds,
                                g_decoding.Cap.Milliseconds)};
  LimitAddressSpace(g_decoding.Budget.Bytes);
  const double used = ProcessorMilliseconds() - g_decoding.Began;
  const double left = g_decoding.Budget.Milliseconds - used;
  SetProcessorTimer(left < 1 ? 1 : static_cast<unsigned>(left));
}

platform::CWorkerChannel &Channel() {
  static platform::CWorkerChannel channel(kImageDecoderFd, false);
  return channel;
}

// The number of the request being answered.
std::uint32_t g_request = 0;

bool Respond(std::uint32_t kind, const std::vector<std::uint8_t> &payload) {
  return Channel().Send(kind, {{&g_request, sizeof g_request},
                               {payload.data(), payload.size()}}) ==
         platform::EChannelEnd::Done;
}

bool RespondImage(const CImageData &image) {
  CImageDecoderPayload header;
  header.PutWord(g_request);
  header.PutWord(image.Size.Width);
  header.PutWord(image.Size.Height);
  header.PutWord(image.Format.ToWord());
  return Channel().Send(ORVIDM_IMAGE,
                        {{header.Bytes().data(), header.Bytes().size()},
                         {image.Pixels.get(), image.GetByteSize()}}) ==
         platform::EChannelEnd::Done;
}

// A file that a decoder read past the end of is refused at once, from
// within the decoder's read: the process ends after the answer, as after
// any refusal, so that nothing of the decoder's state is needed again.
void RefuseEndedFile(const CCausalException &refusal) {
  SetProcessorTimer(0);
  Respond(ORVIDM_REFUSED,
          EncodeImageDecoderRefusal({SingleCauseOf(refusal)}).Bytes());
  _exit(0);
}

// The stated image's budget replaces the base (it may be less: a small
// image's processor time), and the larger of two statements holds; it is
// set and told to the loader.
void OnStatedImage(std::uint64_t width, std::uint64_t height,
                   FREE_IMAGE_TYPE type, unsigned bitsPerPixel,
                   FREE_IMAGE_FORMAT format, std::uint64_t fileBytes,
                   std::uint64_t holdablePixels) {
  SImageDecodingBudget stated = ImageDecodingBudgetFor(
      width, height, type, bitsPerPixel, format, fileBytes, holdablePixels);
  if (g_decoding.Stated) {
    if (stated.Bytes <= g_decoding.Budget.Bytes &&
        stated.Milliseconds <= g_decoding.Budget.Milliseconds)
      return;
    stated = {std::max(stated.Bytes, g_decoding.Budget.Bytes),
              std::max(stated.Milliseconds, g_decoding.Budget.Milliseconds)};
  }
  g_decoding.Stated = true;
  SetBudget(stated);
  CImageDecoderPayload told;
  told.PutWord(static_cast<std::uint32_t>(g_decoding.Budget.Bytes >> 20));
  told.PutWord(g_decoding.Budget.Milliseconds);
  if (!Respond(ORVIDM_BUDGET, told.Bytes()))
    _exit(0);
}

bool ReadExactly(void *data, std::size_t size) {
  return Channel().Read(data, size) == platform::EChannelEnd::Done;
}

// Decodes one file and answers; false when the channel broke.
bool Serve(const std::string &path, const std::string &failure,
           const std::string &fileName, std::vector<char> &bytes) {
  CByteBuffer buffer(bytes);
  std::istream stream(&buffer);
  std::vector<SCause> causes;
  CImageData image;
  bool decoded = false;
  try {
    FIBITMAP *bitmap = DecodeImageFile(&stream, path, failure, fileName);
    try {
      decoded = ReadImageDataFromBitmap(image, bitmap);
    } catch (const CCausalException &exception) {
      causes = {SingleCauseOf(exception), SCause{failure, ""}};
    } catch (const std::bad_alloc &) {
      platform::NoteWorkerAllocationFailed();
    }
    FreeImage_Unload(bitmap);
  } catch (const CCausalException &exception) {
    causes = {SingleCauseOf(exception)};
  } catch (const std::bad_alloc &) {
    platform::NoteWorkerAllocationFailed();
  } catch (const std::exception &exception) {
    causes = {SCause{failure, "The image file provided by the context at " +
                                  path +
                                  " could not be read: " + exception.what()}};
  }
  SetProcessorTimer(0);
  if (decoded)
    return RespondImage(image);
  if (platform::WorkerAllocationFailed())
    return Respond(ORVIDM_OVER_BUDGET, {});
  if (causes.empty())
    return Respond(ORVIDM_NO_IMAGE, {});
  return Respond(ORVIDM_REFUSED, EncodeImageDecoderRefusal(causes).Bytes());
}

} // namespace

int main(int argc, char **argv) {
  // A crash must not leave core files in the program's directory.
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Descriptors the engine opened without close-on-exec stay its own.
  close_range(kImageDecoderFd + 1, ~0u, 0);
  std::signal(SIGPIPE, SIG_IGN);
  // The processor-time limit ends the process, whatever the engine ignored.
  std::signal(SIGPROF, SIG_DFL);
  platform::EndWorkerCrashesOverBudget(kImageDecoderOverBudgetExit);
  // One arena, and large blocks mapped and given back whole: what one file
  // allocated is returned before the next.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  InitialiseFreeImageOnce();
  SetImageFileEndHandler(&RefuseEndedFile);
  SetImageFileStatedHandler(&OnStatedImage);
  // Started as the fork server, it loads FreeImage once and makes a fresh
  // decoder for each file; only those read a file.
  if (argc == 2 && std::strcmp(argv[1], kImageDecoderForkServerArgument) == 0)
    platform::ServeWorkerForks(kImageDecoderFd);
  MeasureIdleSpace();
  std::string error;
  if (!platform::EnterWorkerContainment(kImageDecoderFd, &error))
    _exit(4);

  while (true) {
    platform::SWorkerMessageHead head;
    if (Channel().ReceiveHead(&head) != platform::EChannelEnd::Done)
      _exit(0); // the loader closed the channel
    if (head.Kind != ORVIDM_REQUEST || head.Length > kImageDecodingCeilingBytes)
      _exit(3);
    g_decoding.Began = ProcessorMilliseconds();
    g_decoding.Cap = {kImageDecodingCeilingBytes,
                      kImageDecodingCeilingMilliseconds};
    g_decoding.Budget = {};
    g_decoding.Stated = false;
    SetBudget(BaseImageDecodingBudget(head.Length));
    platform::ResetWorkerAllocation();
    std::vector<std::uint8_t> fields;
    std::uint32_t textBytes = 0;
    if (!ReadExactly(&textBytes, sizeof textBytes) ||
        textBytes > head.Length - sizeof textBytes)
      _exit(3);
    fields.resize(textBytes);
    if (!ReadExactly(fields.data(), fields.size()))
      _exit(3);
    CImageDecoderPayload payload(std::move(fields));
    std::string path;
    if (!payload.TakeWord(&g_request))
      _exit(3);
    std::string failure;
    std::string fileName;
    std::uint32_t capMegabytes = 0, capMilliseconds = 0;
    if (!payload.TakeString(&path) || !payload.TakeString(&failure) ||
        !payload.TakeString(&fileName) || !payload.TakeWord(&capMegabytes) ||
        !payload.TakeWord(&capMilliseconds))
      _exit(3);
    g_decoding.Cap = {
        std::min(std::uint64_t{capMegabytes} << 20, kImageDecodingCeilingBytes),
        std::min(capMilliseconds, kImageDecodingCeilingMilliseconds)};
    SetBudget(BaseImageDecodingBudget(head.Length));
    std::vector<char> bytes;
    try {
      bytes.resize(head.Length - sizeof textBytes - textBytes);
    } catch (const std::bad_alloc &) {
      _exit(kImageDecoderOverBudgetExit);
    }
    if (!ReadExactly(bytes.data(), bytes.size()))
      _exit(0);
    if (!Serve(path, failure, fileName, bytes))
      _exit(0);
  }
}

// ContainedImageDecoding.cpp: feeding the image decoder processes and
// checking their answers.
#include "image/ContainedImageDecoding.h"

#include "image/ImageDecoderChannel.h"
#include "image/ImageDecodingBudget.h"
#include "image/ImageFileDecoding.h"
#include "image/SceneImageBudget.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include "platform/childprocess.h"
#include "platform/waithook.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>

namespace {

constexpr const char *kDecoderName = "gv_image_decoder";

// GV_IMAGE_DECODER, else gv_image_decoder beside the library holding this
// code.
std::string DecoderPath() {
  if (const char *path = std::getenv("GV_IMAGE_DECODER"); path && *path)
    return path;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&DecoderPath), &info) && info.dli_fname) {
    const std::string library = info.dli_fname;
    const std::size_t slash = library.rfind('/');
    if (slash != std::string::npos)
      return library.substr(0, slash + 1) + kDecoderName;
  }
  return std::string("./") + kDecoderName;
}

// gv_image_decoder serves forks: the decoders of the files are copies of
// it with FreeImage loaded. A program that GV_IMAGE_DECODER names is
// started for each file.
platform::SWorkerLaunch DecoderLaunch(const platform::SWorkerLimits &limits) {
  platform::SWorkerLaunch launch;
  launch.path = DecoderPath();
  const char *named = std::getenv("GV_IMAGE_DECODER");
  if (!named || !*named) {
    launch.arguments = {kImageDecoderForkServerArgument};
    launch.forkServer = true;
  }
  launch.childFd = kImageDecoderFd;
  launch.limits = limits;
  return launch;
}

// A decoder made ahead: a file finds one ready, forked and contained while
// the file before decoded.
constexpr unsigned kSpareImageDecoders = 1;

// The decoders: those started ahead, the one that decodes a file, and the
// one that decoded the last file, ended before the next.
struct SDecoders {
  platform::CWorkerPool Pool{kSpareImageDecoders};
  std::unique_ptr<platform::CContainedWorker> Current;
  std::unique_ptr<platform::CContainedWorker> Done;
};

std::mutex g_mutex;

SDecoders &Decoders() {
  static SDecoders decoders;
  return decoders;
}

std::string Subject(const std::string &streamPath,
                    const std::string &fileName) {
  return ImageFileSubject(streamPath, fileName);
}

[[noreturn]] void ThrowOverBudget(const std::string &subject,
                                  const std::string &failure,
                                  std::uint64_t bytes) {
  throw CCausalException(
      failure, FormatString(true,
                            "%s was refused: decoding needs more than "
                            "%llu MB.",
                            subject.c_str(),
                            static_cast<unsigned long long>(bytes >> 20)));
}

[[noreturn]] void ThrowOverSceneBudget(const std::string &subject,
                                       const std::string &failure) {
  throw CImageSceneBudgetSpent(
      failure, subject + " was refused: " + SceneImageBudgetReason());
}

[[noreturn]] void ThrowLate(const std::string &subject,
                            const std::string &failure, unsigned milliseconds) {
  throw CImageDecodingLate(
      failure, FormatString(true,
                            "%s did not decode within its %g s of processor "
                            "time.",
                            subject.c_str(), milliseconds / 1000.0));
}

// The processor time the process has used, in milliseconds; negative when
// it cannot be told.
double ProcessorMillisecondsOf(pid_t pid) {
  clockid_t clock{};
  timespec used{};
  if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0 ||
      clock_gettime(clock, &used) != 0)
    return -1;
  return used.tv_sec * 1000.0 + used.tv_nsec / 1e6;
}

// The limits of the decoding under way, as the loader holds it to them:
// the processor time the decoder used for it (measured from outside), the
// budget it told, and the wall-clock backstop, several times the
// processor time from the moment the file was sent.
struct SWatchedDecoding {
  pid_t Pid = -1;
  double Began = 0;
  SImageDecodingBudget Cap;
  SImageDecodingBudget Budget;
  std::chrono::steady_clock::time_point Sent;
  std::chrono::steady_clock::time_point Deadline;

  void SetBudget(const SImageDecodingBudget &budget) {
    Budget = {std::min(budget.Bytes, Cap.Bytes),
              std::min(budget.Milliseconds, Cap.Milliseconds)};
    Deadline =
        Sent + std::chrono::milliseconds(std::uint64_t{Budget.Milliseconds} *
                                         kImageDecodingWallClockFactor);
  }
  // The processor time so far; once the decoder is gone, the last that
  // was measured.
  double Used() const {
    const double now = ProcessorMillisecondsOf(Pid);
    if (now >= 0)
      LastUsed = std::max(LastUsed, now - Began);
    return LastUsed;
  }
  mutable double LastUsed = 0;
  // Past the processor time (with a margin for the decoder's own timer)?
  bool OverTime() const { return Used() > Budget.Milliseconds + 250.0; }
};

[[noreturn]] void ThrowAbandoned(const std::string &subject,
                                 const std::string &failure) {
  throw CImageDecodingAbandoned(
      failure, subject + " " + platform::kDecodingLeftAtTheEnd + ".");
}

[[noreturn]] void ThrowGarbled(const std::string &subject,
                               const std::string &failure) {
  throw CCausalException(failure, subject + " could not be decoded: the image "
                                            "decoder sent a malformed answer.");
}

// Why the decoder ended, from its wait status.
[[noreturn]] void ThrowEnded(int status, const std::string &subject,
                             const std::string &failure,
                             const SWatchedDecoding &watch) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == kImageDecoderOverBudgetExit)
    ThrowOverBudget(subject, failure, watch.Budget.Bytes);
  if (WIFSIGNALED(status) &&
      (WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGXCPU))
    ThrowLate(subject, failure, watch.Budget.Milliseconds);
  std::string how;
  if (WIFSIGNALED(status))
    how = FormatString(true, "signal %d (%s)", WTERMSIG(status),
                       strsignal(WTERMSIG(status)));
  else
    how = FormatString(true, "exit status %d", WEXITSTATUS(status));
  throw CCausalException(failure, subject +
                                      " could not be read: its decoder "
                                      "ended with " +
                                      how + ".");
}

// A text from the decoder as a message may show it: as it is when it holds
// printable characters only, escaped as file text otherwise.
std::string DecoderText(const std::string &text) {
  constexpr std::size_t kLongest = 4096;
  const bool plain = text.size() <= kLongest &&
                     std::all_of(text.begin(), text.end(), [](char c) {
                       return static_cast<unsigned char>(c) >= 32 &&
                              static_cast<unsigned char>(c) < 127;
                     });
  return plain ? text : EscapeFileText(text, kLongest / 4);
}

// A number no earlier answer carries.
std::uint32_t NewRequestNumber() {
  static std::mt19937 numbers{std::random_device{}()};
  return static_cast<std::uint32_t>(numbers());
}

} // namespace

platform::SWorkerLimits DefaultImageDecodingLimits() {
  platform::SWorkerLimits limits;
  limits.addressSpaceBytes = kImageDecodingCeilingBytes;
  limits.cpuSeconds = (kImageDecodingCeilingMilliseconds + 999) / 1000;
  limits.wallBackstop =
      std::chrono::milliseconds(std::uint64_t{kImageDecodingBaseMilliseconds} *
                                kImageDecodingWallClockFactor);
  return limits;
}

unsigned ImageDecoderStarts() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return Decoders().Pool.Starts();
}

int ImageDecoderProcessId() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  const SDecoders &decoders = Decoders();
  return decoders.Done ? static_cast<int>(decoders.Done->ProcessId()) : -1;
}

std::unique_ptr<CImageData> DecodeImageBytesContained(
    std::vector<char> bytes, const std::string &streamPath,
    const std::string &failure, const std::string &fileName,
    const platform::SWorkerLimits &limits) {
  using platform::EChannelEnd;
  using namespace std::chrono;
  const std::string subject = Subject(streamPath, fileName);
  // The most a file may cost: the ceiling, within the worker's limits.
  SImageDecodingBudget ceiling{kImageDecodingCeilingBytes,
                               kImageDecodingCeilingMilliseconds};
  if (limits.addressSpaceBytes != 0)
    ceiling.Bytes = std::min(ceiling.Bytes, limits.addressSpaceBytes);
  if (limits.cpuSeconds != 0)
    ceiling.Milliseconds =
        std::min(ceiling.Milliseconds, limits.cpuSeconds * 1000);
  if (bytes.size() > ceiling.Bytes)
    ThrowOverBudget(subject, failure, ceiling.Bytes);
  const std::lock_guard<std::mutex> lock(g_mutex);
  // The files that remain when the program is ending are not decoded.
  if (platform::CallWaitHook())
    ThrowAbandoned(subject, failure);
  // What the scene has left caps the file's budget; a scene with nothing
  // left refuses the file without decoding it.
  SWatchedDecoding watch;
  watch.Cap = SceneImageBudgetLeft();
  watch.Cap = {std::min(watch.Cap.Bytes, ceiling.Bytes),
               std::min(watch.Cap.Milliseconds, ceiling.Milliseconds)};
  if (!SceneImageBudgetAdmits(watch.Cap, bytes.size()))
    ThrowOverSceneBudget(subject, failure);

  SDecoders &decoders = Decoders();
  decoders.Pool.Retire(std::move(decoders.Done));
  const platform::SWorkerLaunch launch = DecoderLaunch(limits);
  std::string error;
  decoders.Current = decoders.Pool.Take(launch, &error);
  if (!decoders.Current)
    throw CCausalException(failure, subject +
                                        " could not be decoded: the image "
                                        "decoder could not be started: " +
                                        error);
  platform::CContainedWorker &decoder = *decoders.Current;
  platform::CWorkerChannel &channel = decoder.Channel();
  watch.SetBudget(BaseImageDecodingBudget(bytes.size()));
  const auto fail = [&](EChannelEnd end) {
    if (end == EChannelEnd::Closed)
      ThrowEnded(decoder.Reap(), subject, failure, watch);
    decoder.End();
    if (end == EChannelEnd::TimedOut)
      ThrowLate(subject, failure, watch.Budget.Milliseconds);
    if (end == EChannelEnd::Ending)
      ThrowAbandoned(subject, failure);
    ThrowGarbled(subject, failure);
  };
  // A decoder that does not become ready within the base budget's backstop
  // is late.
  platform::WorkerDeadline ready;
  if (const EChannelEnd end = decoder.BeginPiece(&ready, &error);
      end != EChannelEnd::Done)
    fail(end);

  // The processor time counts from here, the wall clock from the sending.
  watch.Pid = decoder.ProcessId();
  watch.Began = std::max(0.0, ProcessorMillisecondsOf(watch.Pid));
  watch.Sent = steady_clock::now();
  watch.SetBudget(BaseImageDecodingBudget(bytes.size()));
  const std::uint32_t number = NewRequestNumber();
  CImageDecoderPayload fields;
  fields.PutWord(number);
  fields.PutString(streamPath);
  fields.PutString(failure);
  fields.PutString(fileName);
  fields.PutWord(static_cast<std::uint32_t>(watch.Cap.Bytes >> 20));
  fields.PutWord(watch.Cap.Milliseconds);
  const auto textBytes = static_cast<std::uint32_t>(fields.Bytes().size());
  if (const EChannelEnd end =
          channel.Send(ORVIDM_REQUEST,
                       {{&textBytes, sizeof textBytes},
                        {fields.Bytes().data(), fields.Bytes().size()},
                        {bytes.data(), bytes.size()}},
                       watch.Deadline);
      end != EChannelEnd::Done)
    fail(end);
  // The decoder holds the bytes now. The decoders of the files to come
  // start while it decodes.
  std::vector<char>().swap(bytes);
  decoders.Pool.Refill(launch);
  // The decoder's processor time counts to the scene, however it ended.
  struct SCharge {
    const SWatchedDecoding &Watch;
    std::uint64_t Bytes = 0;
    ~SCharge() {
      ChargeSceneImageBudget(
          Bytes, static_cast<unsigned>(std::max(0.0, Watch.Used())));
    }
  } charge{watch};

  const auto receive = [&](void *data, std::size_t size) {
    if (const EChannelEnd end = channel.Read(data, size, watch.Deadline);
        end != EChannelEnd::Done)
      fail(end);
  };
  // Every message starts with the request's number; nothing is allocated
  // for it before its length is known to fit. The budgets the decoder
  // tells come before its answer; while it works, its processor time is
  // measured every slice of the wait.
  platform::SWorkerMessageHead head;
  std::uint64_t length = 0;
  while (true) {
    while (true) {
      if (watch.OverTime())
        fail(EChannelEnd::TimedOut);
      const auto slice = std::min(
          watch.Deadline, steady_clock::now() + platform::kWaitHookInterval);
      const EChannelEnd end = channel.Await(slice);
      if (end == EChannelEnd::Done)
        break;
      if (end != EChannelEnd::TimedOut || steady_clock::now() >= watch.Deadline)
        fail(end);
    }
    receive(&head, sizeof head);
    std::uint32_t answered = 0;
    if (head.Length < sizeof answered)
      fail(EChannelEnd::Garbled);
    receive(&answered, sizeof answered);
    if (answered != number)
      fail(EChannelEnd::Garbled);
    length = head.Length - sizeof answered;
    if (head.Kind != ORVIDM_BUDGET)
      break;
    std::uint32_t told[2] = {};
    if (length != sizeof told)
      fail(EChannelEnd::Garbled);
    receive(told, sizeof told);
    watch.SetBudget({std::uint64_t{told[0]} << 20, told[1]});
  }
  switch (head.Kind) {
  case ORVIDM_IMAGE: {
    std::uint32_t words[3] = {};
    if (length < sizeof words)
      fail(EChannelEnd::Garbled);
    receive(words, sizeof words);
    const SSize size{words[0], words[1]};
    const SVectorType format =
        SVectorType::FromWord(static_cast<std::uint16_t>(words[2]));
    const std::uint64_t pixels = std::uint64_t{size.Width} * size.Height;
    const std::uint64_t pixelBytes = pixels * format.GetSize();
    if (words[2] > 0xFFFF || format.EntrySet < 1 || format.EntrySet > 4 ||
        format.GetSize() == 0 || size.Width == 0 || size.Height == 0 ||
        size.Width > kMaxImageFileSide || size.Height > kMaxImageFileSide ||
        pixelBytes != length - sizeof words || pixelBytes > watch.Cap.Bytes ||
        pixelBytes > 0xFFFFFFFFu)
      fail(EChannelEnd::Garbled);
    auto image = std::make_unique<CImageData>();
    try {
      image->Resize(size, format);
    } catch (const std::bad_alloc &) {
      decoder.End();
      ThrowOverBudget(subject, failure, watch.Budget.Bytes);
    }
    receive(image->Pixels.get(), image->GetByteSize());
    charge.Bytes = image->GetByteSize();
    // Never used again: ended before the next file.
    std::swap(decoders.Current, decoders.Done);
    return image;
  }
  case ORVIDM_NO_IMAGE:
    if (length != 0)
      fail(EChannelEnd::Garbled);
    std::swap(decoders.Current, decoders.Done);
    return nullptr;
  case ORVIDM_REFUSED: {
    if (length > kMaxImageDecoderRefusalBytes)
      fail(EChannelEnd::Garbled);
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(length));
    receive(payload.data(), payload.size());
    std::vector<SCause> causes;
    if (!DecodeImageDecoderRefusal(CImageDecoderPayload(std::move(payload)),
                                   &causes))
      fail(EChannelEnd::Garbled);
    // What a refused file left in the decoder ends with it.
    decoder.End();
    const auto text = [&](const std::string &given) {
      return given == failure ? given : DecoderText(given);
    };
    CCausalException exception(text(causes[0].Text),
                               DecoderText(causes[0].Reason));
    for (std::size_t i = 1; i < causes.size(); ++i)
      exception.AddCause(text(causes[i].Text), DecoderText(causes[i].Reason));
    throw exception;
  }
  case ORVIDM_OVER_BUDGET:
    if (length != 0)
      fail(EChannelEnd::Garbled);
    decoder.End();
    ThrowOverBudget(subject, failure, watch.Budget.Bytes);
  default:
    fail(EChannelEnd::Garbled);
  }
  return nullptr;
}

std::vector<char> ReadImageFileBytes(std::istream *stream,
                                     const std::string &streamPath,
                                     const std::string &failure,
                                     const std::string &fileName) {
  if (!stream)
    throw CCausalException(failure,
                           "The image file format of the file provided by "
                           "the context at " +
                               streamPath + " could not be determined.");
  // Read in pieces up to one byte past the ceiling, whatever the stream
  // says its size is.
  const std::string subject = Subject(streamPath, fileName);
  stream->clear();
  stream->seekg(0, std::ios::end);
  const std::streamoff size = stream->tellg();
  if (size > 0 && static_cast<std::uint64_t>(size) > kImageDecodingCeilingBytes)
    ThrowOverBudget(subject, failure, kImageDecodingCeilingBytes);
  // The stated size and one byte to tell the end are reserved, so that the
  // bytes are never moved (a move held the file twice).
  std::vector<char> bytes;
  const std::uint64_t stated = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  if (stated > 0)
    bytes.reserve(static_cast<std::size_t>(stated) + 1);
  stream->clear();
  stream->seekg(0);
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  while (bytes.size() <= kImageDecodingCeilingBytes) {
    const std::size_t had = bytes.size();
    std::uint64_t piece =
        std::min<std::uint64_t>(kPiece, kImageDecodingCeilingBytes + 1 - had);
    if (had < stated)
      piece = std::min<std::uint64_t>(piece, stated - had);
    else if (had == stated && stated > 0)
      piece = 1;
    bytes.resize(had + piece);
    stream->read(bytes.data() + had,
                 static_cast<std::streamsize>(bytes.size() - had));
    bytes.resize(had + static_cast<std::size_t>(stream->gcount()));
    if (!*stream)
      break;
  }
  stream->clear();
  stream->seekg(0);
  if (bytes.size() > kImageDecodingCeilingBytes)
    ThrowOverBudget(subject, failure, kImageDecodingCeilingBytes);
  return bytes;
}

std::unique_ptr<CImageData>
DecodeImageFileContained(std::istream *stream, const std::string &streamPath,
                         const std::string &failure,
                         const std::string &fileName) {
  return DecodeImageBytesContained(
      ReadImageFileBytes(stream, streamPath, failure, fileName), streamPath,
      failure, fileName);
}

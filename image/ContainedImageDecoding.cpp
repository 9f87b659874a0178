// ContainedImageDecoding.cpp: feeding the image decoder processes and
// checking their answers.
#include "image/ContainedImageDecoding.h"

#include "image/ImageDecoderChannel.h"
#include "image/ImageFileDecoding.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"

#include "platform/childprocess.h"
#include "platform/waithook.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <cstring>
#include <mutex>
#include <string>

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

platform::SWorkerSpec DecoderSpec(const platform::SWorkerLimits &limits) {
  platform::SWorkerSpec spec;
  spec.path = DecoderPath();
  spec.childFd = kImageDecoderFd;
  spec.limits = limits;
  return spec;
}

// The decoders: the one that decodes a file, the one started for the next
// file, and the one that decoded the last file, ended before the next.
struct SDecoders {
  std::unique_ptr<platform::CContainedWorker> Current =
      std::make_unique<platform::CContainedWorker>();
  std::unique_ptr<platform::CContainedWorker> Next =
      std::make_unique<platform::CContainedWorker>();
  std::unique_ptr<platform::CContainedWorker> Done =
      std::make_unique<platform::CContainedWorker>();
};

std::mutex g_mutex;
std::atomic<unsigned> g_starts{0};

SDecoders &Decoders() {
  static SDecoders decoders;
  return decoders;
}

// Starts `worker` for the spec unless it runs with it.
bool EnsureDecoder(platform::CContainedWorker &worker,
                   const platform::SWorkerSpec &spec, std::string *error) {
  const pid_t before = worker.ProcessId();
  if (!worker.Ensure(spec, error))
    return false;
  if (worker.ProcessId() != before)
    ++g_starts;
  return true;
}

std::string Subject(const std::string &streamPath,
                    const std::string &fileName) {
  return ImageFileSubject(streamPath, fileName);
}

[[noreturn]] void ThrowOverBudget(const std::string &subject,
                                  const std::string &failure,
                                  const platform::SWorkerLimits &limits) {
  throw CCausalException(
      failure, FormatString(true,
                            "%s was refused: decoding needs more than "
                            "%llu MB.",
                            subject.c_str(),
                            static_cast<unsigned long long>(
                                limits.addressSpaceBytes >> 20)));
}

[[noreturn]] void ThrowLate(const std::string &subject,
                            const std::string &failure,
                            const platform::SWorkerLimits &limits) {
  throw CCausalException(
      failure,
      FormatString(true, "%s did not decode within %g s.", subject.c_str(),
                   static_cast<double>(limits.wallBackstop.count()) / 1000.0));
}

[[noreturn]] void ThrowAbandoned(const std::string &subject,
                                 const std::string &failure) {
  throw CImageDecodingAbandoned(
      failure, subject + " was not decoded: the program is ending.");
}

[[noreturn]] void ThrowGarbled(const std::string &subject,
                               const std::string &failure) {
  throw CCausalException(failure, subject +
                                      " could not be decoded: the image "
                                      "decoder sent a malformed answer.");
}

// Why the decoder ended, from its wait status.
[[noreturn]] void ThrowEnded(int status, const std::string &subject,
                             const std::string &failure,
                             const platform::SWorkerLimits &limits) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == kImageDecoderOverBudgetExit)
    ThrowOverBudget(subject, failure, limits);
  if (WIFSIGNALED(status) &&
      (WTERMSIG(status) == SIGPROF || WTERMSIG(status) == SIGXCPU))
    ThrowLate(subject, failure, limits);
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
  const bool plain =
      text.size() <= kLongest &&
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
  limits.addressSpaceBytes = kImageDecodingBudgetBytes;
  limits.cpuSeconds = (kImageDecodingMilliseconds + 999) / 1000;
  limits.wallBackstop = std::chrono::milliseconds(kImageDecodingMilliseconds);
  return limits;
}

unsigned ImageDecoderStarts() { return g_starts.load(); }

int ImageDecoderProcessId() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(Decoders().Done->ProcessId());
}

std::unique_ptr<CImageData> DecodeImageBytesContained(
    const std::vector<char> &bytes, const std::string &streamPath,
    const std::string &failure, const std::string &fileName,
    const platform::SWorkerLimits &limits) {
  using platform::EChannelEnd;
  const std::string subject = Subject(streamPath, fileName);
  if (limits.addressSpaceBytes != 0 && bytes.size() > limits.addressSpaceBytes)
    ThrowOverBudget(subject, failure, limits);
  const std::lock_guard<std::mutex> lock(g_mutex);
  // The files that remain when the program is ending are not decoded.
  if (platform::CallWaitHook())
    ThrowAbandoned(subject, failure);
  SDecoders &decoders = Decoders();
  decoders.Done->End();
  const platform::SWorkerSpec spec = DecoderSpec(limits);
  std::swap(decoders.Current, decoders.Next);
  std::string error;
  if (!EnsureDecoder(*decoders.Current, spec, &error))
    throw CCausalException(failure, subject +
                                        " could not be decoded: the image "
                                        "decoder could not be started: " +
                                        error);
  // The next file's decoder starts while this one decodes.
  EnsureDecoder(*decoders.Next, spec, &error);
  platform::CContainedWorker &decoder = *decoders.Current;
  platform::CWorkerChannel &channel = decoder.Channel();
  const auto fail = [&](EChannelEnd end) {
    if (end == EChannelEnd::Closed)
      ThrowEnded(decoder.Reap(), subject, failure, limits);
    decoder.End();
    if (end == EChannelEnd::TimedOut)
      ThrowLate(subject, failure, limits);
    if (end == EChannelEnd::Ending)
      ThrowAbandoned(subject, failure);
    ThrowGarbled(subject, failure);
  };
  platform::WorkerDeadline deadline;
  if (const EChannelEnd end = decoder.BeginPiece(&deadline, &error);
      end != EChannelEnd::Done)
    fail(end);

  const std::uint32_t number = NewRequestNumber();
  CImageDecoderPayload fields;
  fields.PutWord(number);
  fields.PutString(streamPath);
  fields.PutString(failure);
  fields.PutString(fileName);
  const auto textBytes = static_cast<std::uint32_t>(fields.Bytes().size());
  if (const EChannelEnd end = channel.Send(
          ORVIDM_REQUEST,
          {{&textBytes, sizeof textBytes},
           {fields.Bytes().data(), fields.Bytes().size()},
           {bytes.data(), bytes.size()}},
          deadline);
      end != EChannelEnd::Done)
    fail(end);

  platform::SWorkerMessageHead head;
  const auto receive = [&](void *data, std::size_t size) {
    if (const EChannelEnd end = channel.Read(data, size, deadline);
        end != EChannelEnd::Done)
      fail(end);
  };
  receive(&head, sizeof head);
  // Every answer starts with the request's number; nothing is allocated
  // for it before its length is known to fit.
  std::uint32_t answered = 0;
  if (head.Length < sizeof answered)
    fail(EChannelEnd::Garbled);
  receive(&answered, sizeof answered);
  if (answered != number)
    fail(EChannelEnd::Garbled);
  const std::uint64_t length = head.Length - sizeof answered;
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
        pixelBytes != length - sizeof words ||
        (limits.addressSpaceBytes != 0 &&
         pixelBytes > limits.addressSpaceBytes) ||
        pixelBytes > 0xFFFFFFFFu)
      fail(EChannelEnd::Garbled);
    auto image = std::make_unique<CImageData>();
    try {
      image->Resize(size, format);
    } catch (const std::bad_alloc &) {
      decoder.End();
      ThrowOverBudget(subject, failure, limits);
    }
    receive(image->Pixels.get(), image->GetByteSize());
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
    ThrowOverBudget(subject, failure, limits);
  default:
    fail(EChannelEnd::Garbled);
  }
  return nullptr;
}

std::unique_ptr<CImageData>
DecodeImageFileContained(std::istream *stream, const std::string &streamPath,
                         const std::string &failure,
                         const std::string &fileName) {
  const platform::SWorkerLimits limits = DefaultImageDecodingLimits();
  if (!stream)
    throw CCausalException(failure,
                           "The image file format of the file provided by "
                           "the context at " +
                               streamPath + " could not be determined.");
  stream->clear();
  stream->seekg(0, std::ios::end);
  const std::streamoff size = stream->tellg();
  stream->clear();
  stream->seekg(0);
  if (size < 0 || static_cast<std::uint64_t>(size) > limits.addressSpaceBytes)
    ThrowOverBudget(Subject(streamPath, fileName), failure, limits);
  std::vector<char> bytes(static_cast<std::size_t>(size));
  stream->read(bytes.data(), size);
  bytes.resize(static_cast<std::size_t>(stream->gcount()));
  stream->clear();
  stream->seekg(0);
  return DecodeImageBytesContained(bytes, streamPath, failure, fileName,
                                   limits);
}

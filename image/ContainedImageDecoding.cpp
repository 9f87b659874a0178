// ContainedImageDecoding.cpp: starting, feeding, watching and ending the
// image decoder process.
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
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<unsigned> g_starts{0};

constexpr const char *kDecoderName = "gv_image_decoder";

// How often a wait for the decoder asks the thread's wait hook whether the
// program is ending.
constexpr long long kWaitSliceMilliseconds = 20;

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

// The decoder process and the caller's end of its channel.
class CImageDecoderProcess {
public:
  ~CImageDecoderProcess() {
    // Closing the channel ends the decoder; it is reaped so that its
    // resources count to this process's children.
    if (m_fd >= 0)
      ::close(m_fd);
    if (m_pid > 0)
      Wait(true);
  }

  // Starts the decoder unless it runs. False, with the reason, when it
  // cannot be started.
  bool Ensure(std::string *error) {
    if (m_pid > 0)
      return true;
    platform::SChildProcess child;
    if (!platform::SpawnWithChannel(DecoderPath(), {}, kImageDecoderFd, &child,
                                    error))
      return false;
    m_pid = child.pid;
    m_fd = child.channel;
    ++g_starts;
    return true;
  }

  int Channel() const { return m_fd; }
  pid_t ProcessId() const { return m_pid; }

  // Ends the decoder and returns its wait status: at once with SIGKILL, or
  // (gently) after closing the channel, killing it after a second.
  int End(bool gently = false) {
    if (m_fd >= 0)
      ::close(m_fd);
    m_fd = -1;
    if (m_pid <= 0)
      return 0;
    if (!gently)
      ::kill(m_pid, SIGKILL);
    return Wait(gently);
  }

private:
  int Wait(bool gently) {
    int status = 0;
    using namespace std::chrono;
    const auto limit = steady_clock::now() + seconds(1);
    while (true) {
      const pid_t done = ::waitpid(m_pid, &status, gently ? WNOHANG : 0);
      if (done < 0 && errno == EINTR)
        continue;
      if (done != 0)
        break;
      if (steady_clock::now() >= limit) {
        ::kill(m_pid, SIGKILL);
        gently = false;
        continue;
      }
      ::usleep(200);
    }
    m_pid = -1;
    return status;
  }

  pid_t m_pid = -1;
  int m_fd = -1;
};

std::mutex g_mutex;

CImageDecoderProcess &Decoder() {
  static CImageDecoderProcess decoder;
  return decoder;
}

// "The image file", its name when the stream is a file, and the stream's
// path.
std::string Subject(const std::string &streamPath,
                    const std::string &fileName) {
  return ImageFileSubject(streamPath, fileName);
}

[[noreturn]] void ThrowOverBudget(const std::string &subject,
                                  const std::string &failure,
                                  std::uint64_t bytes) {
  throw CCausalException(
      failure,
      FormatString(true,
                   "%s was refused: decoding needs more than "
                   "%llu MB.",
                   subject.c_str(),
                   static_cast<unsigned long long>(bytes >> 20)));
}

[[noreturn]] void ThrowOverSceneBudget(const std::string &subject,
                                       const std::string &failure) {
  throw CImageSceneBudgetSpent(failure, subject + " was refused: " +
                                             SceneImageBudgetReason());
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
    Deadline = Sent + std::chrono::milliseconds(
                          std::uint64_t{Budget.Milliseconds} *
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
      failure, subject + " was not decoded: the program is ending.");
}

// Waits until the decoder's answer begins to arrive (or its channel closes),
// the wall-clock deadline passes or the decoder's processor time runs out,
// asking the thread's wait hook every slice; true when the hook said the
// program is ending.
bool EndingWhileWaiting(int fd, const SWatchedDecoding &watch) {
  using namespace std::chrono;
  while (true) {
    const long long left =
        duration_cast<milliseconds>(watch.Deadline - steady_clock::now())
            .count();
    if (left <= 0 || watch.OverTime())
      return false;
    pollfd p{fd, POLLIN, 0};
    const int ready =
        ::poll(&p, 1, static_cast<int>(std::min(left, kWaitSliceMilliseconds)));
    if (ready > 0 || (ready < 0 && errno != EINTR))
      return false; // the reads that follow tell what came
    if (platform::CallWaitHook())
      return true;
  }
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

bool SendRequest(int fd, const std::vector<char> &bytes,
                 const std::string &streamPath, const std::string &failure,
                 const std::string &fileName, const SImageDecodingBudget &cap) {
  CImageDecoderPayload fields;
  fields.PutString(streamPath);
  fields.PutString(failure);
  fields.PutString(fileName);
  fields.PutWord(static_cast<std::uint32_t>(cap.Bytes >> 20));
  fields.PutWord(cap.Milliseconds);
  const auto textBytes = static_cast<std::uint32_t>(fields.Bytes().size());
  const SImageDecoderHead head{ORVIDM_REQUEST, 0,
                               sizeof textBytes + textBytes + bytes.size()};
  return WriteToImageDecoderChannel(fd, &head, sizeof head) &&
         WriteToImageDecoderChannel(fd, &textBytes, sizeof textBytes) &&
         WriteToImageDecoderChannel(fd, fields.Bytes().data(),
                                    fields.Bytes().size()) &&
         WriteToImageDecoderChannel(fd, bytes.data(), bytes.size());
}

} // namespace

unsigned ImageDecoderStarts() { return g_starts.load(); }

int ImageDecoderProcessId() {
  const std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<int>(Decoder().ProcessId());
}

std::unique_ptr<CImageData>
DecodeImageBytesContained(std::vector<char> bytes,
                          const std::string &streamPath,
                          const std::string &failure,
                          const std::string &fileName) {
  const std::string subject = Subject(streamPath, fileName);
  if (bytes.size() > kImageDecodingCeilingBytes)
    ThrowOverBudget(subject, failure, kImageDecodingCeilingBytes);
  const std::lock_guard<std::mutex> lock(g_mutex);
  // The files that remain when the program is ending are not decoded.
  if (platform::CallWaitHook())
    ThrowAbandoned(subject, failure);
  // What the scene has left caps the file's budget; a scene with nothing
  // left refuses the file without decoding it.
  SWatchedDecoding watch;
  watch.Cap = SceneImageBudgetLeft();
  watch.Cap = {std::min(watch.Cap.Bytes, kImageDecodingCeilingBytes),
               std::min(watch.Cap.Milliseconds,
                        kImageDecodingCeilingMilliseconds)};
  if (!SceneImageBudgetAdmits(watch.Cap, bytes.size()))
    ThrowOverSceneBudget(subject, failure);
  CImageDecoderProcess &decoder = Decoder();
  std::string error;
  bool sent = false;
  int status = 0;
  // A decoder that ended while idle is replaced once; one that ends again
  // before it takes the request is refused with its end.
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (!decoder.Ensure(&error))
      throw CCausalException(failure, subject +
                                          " could not be decoded: the image "
                                          "decoder could not be started: " +
                                          error);
    watch.Pid = decoder.ProcessId();
    watch.Began = std::max(0.0, ProcessorMillisecondsOf(watch.Pid));
    watch.Sent = std::chrono::steady_clock::now();
    watch.SetBudget(BaseImageDecodingBudget(bytes.size()));
    sent = SendRequest(decoder.Channel(), bytes, streamPath, failure, fileName,
                       watch.Cap);
    if (!sent)
      status = decoder.End(true);
  }
  if (!sent)
    ThrowEnded(status, subject, failure, watch);
  // The decoder holds the bytes now.
  std::vector<char>().swap(bytes);
  // The decoder's processor time counts to the scene, however it ended.
  struct SCharge {
    const SWatchedDecoding &Watch;
    std::uint64_t Bytes = 0;
    ~SCharge() {
      ChargeSceneImageBudget(Bytes,
                             static_cast<unsigned>(std::max(0.0, Watch.Used())));
    }
  } charge{watch};
  SImageDecoderHead head;
  const auto late = [&]() {
    decoder.End();
    ThrowLate(subject, failure, watch.Budget.Milliseconds);
  };
  const auto receive = [&](void *data, std::size_t size) {
    bool timedOut = false;
    if (ReadFromImageDecoderChannel(decoder.Channel(), data, size,
                                    watch.Deadline, &timedOut))
      return;
    if (timedOut)
      late();
    ThrowEnded(decoder.End(true), subject, failure, watch);
  };
  const auto garbled = [&]() {
    decoder.End();
    throw CCausalException(failure, subject +
                                        " could not be decoded: the image "
                                        "decoder sent a malformed answer.");
  };
  // The budgets the decoder tells come before its answer.
  while (true) {
    if (EndingWhileWaiting(decoder.Channel(), watch)) {
      decoder.End();
      ThrowAbandoned(subject, failure);
    }
    if (watch.OverTime())
      late();
    receive(&head, sizeof head);
    if (head.Kind != ORVIDM_BUDGET)
      break;
    std::uint32_t told[2] = {};
    if (head.Length != sizeof told)
      garbled();
    receive(told, sizeof told);
    watch.SetBudget({std::uint64_t{told[0]} << 20, told[1]});
  }
  switch (head.Kind) {
  case ORVIDM_IMAGE: {
    std::uint32_t words[3] = {};
    if (head.Length < sizeof words ||
        head.Length - sizeof words > kImageDecodingCeilingBytes)
      garbled();
    receive(words, sizeof words);
    auto image = std::make_unique<CImageData>();
    try {
      image->Resize(
          SSize{words[0], words[1]},
          SVectorType::FromWord(static_cast<std::uint16_t>(words[2])));
    } catch (const std::bad_alloc &) {
      decoder.End();
      ThrowOverBudget(subject, failure, watch.Budget.Bytes);
    } catch (const CCausalException &) {
      garbled();
    }
    if (image->GetByteSize() != head.Length - sizeof words || !image->Pixels)
      garbled();
    receive(image->Pixels.get(), image->GetByteSize());
    charge.Bytes = image->GetByteSize();
    return image;
  }
  case ORVIDM_NO_IMAGE:
    if (head.Length != 0)
      garbled();
    return nullptr;
  case ORVIDM_REFUSED: {
    if (head.Length > (1u << 20))
      garbled();
    std::vector<std::uint8_t> payload(head.Length);
    receive(payload.data(), payload.size());
    std::vector<SCause> causes;
    if (!DecodeImageDecoderRefusal(CImageDecoderPayload(std::move(payload)),
                                   &causes))
      garbled();
    // What a refused file left in the decoder stays out of the next one.
    decoder.End();
    CCausalException exception(causes[0].Text, causes[0].Reason);
    for (std::size_t i = 1; i < causes.size(); ++i)
      exception.AddCause(causes[i].Text, causes[i].Reason);
    throw exception;
  }
  case ORVIDM_OVER_BUDGET:
    decoder.End();
    ThrowOverBudget(subject, failure, watch.Budget.Bytes);
  default:
    garbled();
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
  std::vector<char> bytes;
  if (size > 0)
    bytes.reserve(static_cast<std::size_t>(size));
  stream->clear();
  stream->seekg(0);
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  while (bytes.size() <= kImageDecodingCeilingBytes) {
    const std::size_t had = bytes.size();
    bytes.resize(had + std::min<std::uint64_t>(
                           kPiece, kImageDecodingCeilingBytes + 1 - had));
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

// GlFrameCapture.cpp: the OpenGL entry points of the executor, forwarded to
// libOpenGL and recorded between BeginCapture and EndCapture.
#include "bench/GlFrameCapture.h"

#include "bench/harness/BenchHarness.h"

#include "platform/src/gl/GlApi.h"

#include <EGL/egl.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace benchgl {

namespace {

// The kinds of object a frame may make and delete.
enum EKind { kTexture, kFramebuffer, kBuffer, kVertexArray, kSampler, kKinds };

// An object name as a replay sees it: made before the frame (`name`), or
// the `slot`-th object the frame made, made again by each replay.
struct SName {
  // Used only while slot is negative; Name leaves it 0 for an object that the frame made.
  GLuint name = 0;
  // An index into SReplayState::slots. It stays the same for all replays, while the GL name stored
  // there changes with each one.
  int slot = -1;
};

using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Copies the caller's memory, which GL lets the caller free or change once the call returns. The
// copy is shared, so copying a recorded call does not copy the bytes again. Null stays null, since
// GL gives a null pointer a meaning of its own, such as storage without initial contents.
Bytes Copy(const void *data, std::size_t bytes) {
  if (!data)
    return nullptr;
  const auto *from = static_cast<const std::uint8_t *>(data);
  return std::make_shared<const std::vector<std::uint8_t>>(from, from + bytes);
}

// The counterpart of Copy: hands a replayed call the kept bytes, or the null pointer that the
// frame passed.
const void *Data(const Bytes &bytes) { return bytes ? bytes->data() : nullptr; }

} // namespace

// Everything the recorded calls need beyond the values they captured. The capture fills the tables
// and the replay works on them; slots, slotKinds and alive run in parallel, one entry for each
// object the frame made.
struct SReplayState {
  // Holds 0 until a replay runs the recorded maker, which then writes the name GL gave it.
  std::vector<GLuint> slots; // the replay's names of the objects it made
  std::vector<EKind> slotKinds;
  // True between a replay's making and deleting of the object. What is still true after the last
  // call is deleted by Replay, so that repeated replays do not pile up objects.
  std::vector<bool> alive;
  // Filled by glBindBufferRange while recording, with each range starting at a multiple of the
  // device's uniform offset alignment.
  std::vector<std::uint8_t> constantBytes; // every bound constant range
  // Made by EndCapture once all the ranges are known, and deleted with the frame. It stays 0 when
  // the frame bound no uniform range.
  GLuint constants = 0;                    // the same bytes on the device
  // The bytes each read-back of the frame gave, and the replay's memory.
  std::vector<std::vector<std::uint8_t>> readBacks;
  // One block for each read-back, of the same size. It is kept apart from readBacks so that a
  // replay never overwrites the bytes it is compared with.
  std::vector<std::vector<std::uint8_t>> scratch;
  // The last range the frame bound at each uniform binding: the executor
  // counts on it after the frame.
  std::map<GLuint, std::tuple<GLuint, GLintptr, GLsizeiptr>> lastUniform;
  // Set by Replay for a replay whose read-backs are to be compared. Timed repeats after a good
  // check leave the comparison out.
  bool check = false;
  // Describes the first read-back that differed in this replay; empty while all agree.
  std::string mismatch;
};

namespace {

// Turns a recorded name into the one to use in this replay. An object from before the frame keeps
// its name; one the frame made is read from its slot, so its recorded maker has to have run first.
GLuint N(const SReplayState &s, const SName &n) {
  return n.slot < 0 ? n.name : s.slots[static_cast<std::size_t>(n.slot)];
}

// libOpenGL's function, or EGL's for an entry point that libOpenGL does
// not export (an extension's).
void *Lookup(const char *name) {
  // RTLD_NEXT searches the libraries after this one. A plain lookup could find the function
  // defined here under the same name, and the forwarding call would then call itself without end.
  void *function = dlsym(RTLD_NEXT, name);
  if (!function && std::strncmp(name, "gl", 2) == 0) {
    using GetProcAddress = void *(*)(const char *);
    // RTLD_NEXT matters here too: the eglGetProcAddress defined below answers with the recording
    // functions, not with the driver's.
    static const auto egl =
        reinterpret_cast<GetProcAddress>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    function = egl ? egl(name) : nullptr;
  }
  if (!function) {
    // There is nothing to forward to, and the caller would jump through a null pointer, so the
    // process stops here and names the function.
    std::fprintf(stderr, "GlFrameCapture: libOpenGL has no %s\n", name);
    std::abort();
  }
  return function;
}

// The first argument serves only to deduce the function's type from its declaration, so that the
// looked-up pointer gets the right signature without writing it out.
template <class F> F Real(F, const char *name) {
  return reinterpret_cast<F>(Lookup(name));
}

// The static makes the lookup happen once for each entry point, on its first call. It also lets
// the recorded lambdas use `real` without capturing it, so a replay calls the driver directly and
// is not recorded itself.
#define GV_REAL(name) static const auto real = Real(&::name, #name)

// A copy of a vertex program that writes its outputs into a buffer.
struct SFeedbackProgram {
  // 0 marks a vertex program for which no copy could be made, so that it is not tried again in the
  // same capture.
  GLuint program = 0;
  std::vector<SDrawLoad::SOutput> outputs;
  // The floats written for one vertex, which is the stride of the captured vertices.
  int floats = 0;
};

// The recording of the current capture, and the unpack state that sizes
// uploads (kept while not recording too).
struct SRecorder {
  // True from BeginCapture to EndCapture. The entry points test it before they record, and they
  // forward to GL either way.
  bool recording = false;
  // Non-null while recording; EndCapture moves it out to the caller.
  std::unique_ptr<CGlFrame> frame;
  // The first reason why the frame cannot be replayed; empty while it can.
  std::string error;
  // For each kind, the slot of each object that the frame made and has not deleted. The kinds need
  // a map each because GL numbers them separately: texture 3 and buffer 3 are different objects.
  std::array<std::unordered_map<GLuint, int>, kKinds> made;
  // GL's own initial values, so they hold even if glPixelStorei is never called.
  GLint unpackAlignment = 4, unpackRowLength = 0, unpackImageHeight = 0;
  // The texture bound at each unit (kept while not recording too), for
  // the counts of a draw's load.
  std::map<GLuint, GLuint> unitTextures;
  // The capture's own objects, made in the frame's context when first
  // needed and deleted at the capture's end (a tree built again has a
  // context of its own): the query of the samples, the copies of the
  // vertex programs and the buffer they write into.
  GLuint samplesQuery = 0;
  // Keyed by the executor's vertex program.
  std::map<GLuint, SFeedbackProgram> feedback;
  // One buffer serves all the draws of a capture, since each draw's vertices are read back before
  // the next draw runs.
  GLuint feedbackBuffer = 0;
  // The bytes allocated for feedbackBuffer, which may be more than the last draw needed.
  std::size_t feedbackSize = 0;
  // The textures the frame so far drew into: a map or a pass's target, not
  // a texture of the scene.
  std::set<GLuint> targets;
  // The texture each view was made of (kept while not recording too), so
  // that a view sampled and a view drawn into are known as one texture.
  std::unordered_map<GLuint, GLuint> origins;
  // The GLSL of every vertex program made (kept while not recording too),
  // from which a draw's vertices are transformed once more into a buffer.
  std::unordered_map<GLuint, std::string> vertexSources;
  // The texture that owns the storage, or the texture itself when it is not a view. One lookup is
  // enough: glTextureView stores the origin of its source, so with B a view of A and C a view of
  // B, C maps straight to A.
  GLuint Origin(GLuint texture) const {
    const auto found = origins.find(texture);
    return found == origins.end() ? texture : found->second;
  }
};

// A local static is built on first use, so a GL call made while other globals are still being set
// up finds it ready.
SRecorder &Recorder() {
  static SRecorder recorder;
  return recorder;
}

bool Recording() { return Recorder().recording; }

} // namespace

// Gives the free functions here access to the members of the frame being recorded. Frame, and
// whatever goes through it, dereferences the recorder's frame without a test, so it may be used
// only while a capture runs. NewFrame and State(frame) do not depend on that.
class CGlFrameRecorder {
public:
  static CGlFrame &Frame() { return *Recorder().frame; }
  static SReplayState &State() { return *Frame().m_state; }
  static SReplayState &State(CGlFrame &frame) { return *frame.m_state; }
  // The calls are replayed in the order they are added here. Each must own the data it uses,
  // because the caller's arguments are gone by then.
  static void Record(std::function<void(SReplayState &)> call) {
    Frame().m_calls.push_back(std::move(call));
  }
  static void CountDraw(std::size_t triangles) {
    ++Frame().m_draws;
    Frame().m_triangles += triangles;
  }
  // Must run before the draw itself is recorded: the size of the call list at this moment is the
  // index the draw is about to get. Replay uses these indices to find where its passes end.
  static void CountLoad(const SDrawLoad &load) {
    Frame().m_loads.push_back(load);
    Frame().m_drawCalls.push_back(Frame().m_calls.size());
  }
  static std::unique_ptr<CGlFrame> NewFrame() {
    return std::unique_ptr<CGlFrame>(new CGlFrame());
  }
};

namespace {

void Record(std::function<void(SReplayState &)> call) {
  CGlFrameRecorder::Record(std::move(call));
}

// Only the first reason is kept, as later ones often follow from it. The capture goes on and the
// calls still reach GL, so the executor's frame is not disturbed; EndCapture then returns no
// frame.
void Fail(const std::string &why) {
  SRecorder &r = Recorder();
  if (r.error.empty())
    r.error = why;
}

// Must be called while recording, at the time of the call, because a GL name can be deleted and
// handed out again within a frame. Name 0 is never a made object, so it becomes {0, -1} and
// replays as 0, which is how an unbind is recorded.
SName Name(EKind kind, GLuint name) {
  const auto &made = Recorder().made[kind];
  const auto found = made.find(name);
  if (found == made.end())
    return {name, -1};
  return {0, found->second};
}

// Slots for `n` objects the frame just made, named in `names`; returns the
// first.
int Made(EKind kind, GLsizei n, const GLuint *names) {
  // The slots take consecutive indices. If the frame has made 5 objects and now makes 3, they get
  // slots 5 to 7 and the result is 5.
  SReplayState &s = CGlFrameRecorder::State();
  const int first = static_cast<int>(s.slots.size());
  for (GLsizei i = 0; i < n; ++i) {
    // Overwrites an older entry for the same name, so that later calls refer to the newest object
    // bearing it.
    Recorder().made[kind][names[i]] = first + i;
    s.slots.push_back(0);
    s.slotKinds.push_back(kind);
    // Dead until a replay makes it: the object the frame made belongs to the executor and is not
    // the replay's to delete.
    s.alive.push_back(false);
  }
  return first;
}

// Records the making of `n` objects through `make`, whose names the replay
// keeps in the slots from `first`.
template <class Make> void RecordMade(int first, GLsizei n, Make make) {
  // Captures by value: first, n and make are kept for every later replay. The replay asks GL for
  // names of its own and never reuses those of the frame.
  Record([=](SReplayState &s) {
    std::vector<GLuint> names(static_cast<std::size_t>(n));
    make(n, names.data());
    for (GLsizei i = 0; i < n; ++i) {
      s.slots[static_cast<std::size_t>(first + i)] = names[std::size_t(i)];
      s.alive[static_cast<std::size_t>(first + i)] = true;
    }
  });
}

// The slots of objects the frame deletes; a frame that deletes an object
// it did not make fails (a replay would use it after the executor let it
// go).
std::vector<int> Deleted(EKind kind, GLsizei n, const GLuint *names) {
  // Looks the names up and forgets them in one pass, so it has to run once for each deleting call.
  std::vector<int> slots;
  auto &made = Recorder().made[kind];
  for (GLsizei i = 0; i < n; ++i) {
    // GL ignores the name 0 in a deletion, so it is no error and has no slot.
    if (names[i] == 0)
      continue;
    const auto found = made.find(names[i]);
    if (found == made.end()) {
      // The object is left out of the result and the loop goes on, so the remaining names are
      // still taken from the map.
      Fail("the frame deletes an object made before it");
      continue;
    }
    slots.push_back(found->second);
    // The driver may give the name to the next object. Without the erase, a later use of a name
    // made outside the recorded makers would be taken for the dead object.
    made.erase(found);
  }
  return slots;
}

void DeleteObject(EKind kind, GLuint name);

// The kind comes from the slot, so the recorded call needs nothing but the slot numbers. Clearing
// alive keeps Replay's final clean-up from deleting the same name a second time.
template <class Delete> void RecordDeleted(std::vector<int> slots, Delete) {
  Record([slots](SReplayState &s) {
    for (const int slot : slots) {
      const auto at = static_cast<std::size_t>(slot);
      DeleteObject(s.slotKinds[at], s.slots[at]);
      s.alive[at] = false;
    }
  });
}

// Bytes per pixel of client memory in `format` and `type`; 0 when unknown.
std::size_t PixelBytes(GLenum format, GLenum type) {
  // The packed types come first because they hold a whole pixel in one value, whatever the format.
  // GL_RGBA with GL_UNSIGNED_INT_8_8_8_8_REV is 4 bytes, where four components of an unsigned int
  // would give 16.
  switch (type) {
  case GL_UNSIGNED_SHORT_5_6_5:
  case GL_UNSIGNED_SHORT_5_6_5_REV:
  case GL_UNSIGNED_SHORT_4_4_4_4:
  case GL_UNSIGNED_SHORT_4_4_4_4_REV:
  case GL_UNSIGNED_SHORT_5_5_5_1:
  case GL_UNSIGNED_SHORT_1_5_5_5_REV:
    return 2;
  case GL_UNSIGNED_INT_2_10_10_10_REV:
  case GL_UNSIGNED_INT_10_10_10_2:
  case GL_UNSIGNED_INT_10F_11F_11F_REV:
  case GL_UNSIGNED_INT_5_9_9_9_REV:
  case GL_UNSIGNED_INT_24_8:
  case GL_UNSIGNED_INT_8_8_8_8:
  case GL_UNSIGNED_INT_8_8_8_8_REV:
    return 4;
  // A 32-bit float depth followed by a 32-bit word that holds the stencil.
  case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
    return 8;
  default:
    break;
  }
  // For the other types a pixel is the component's size times the number of components: GL_RGB
  // with GL_HALF_FLOAT is 3 * 2 = 6 bytes.
  std::size_t component = 0;
  switch (type) {
  case GL_UNSIGNED_BYTE:
  case GL_BYTE:
    component = 1;
    break;
  case GL_UNSIGNED_SHORT:
  case GL_SHORT:
  case GL_HALF_FLOAT:
    component = 2;
    break;
  case GL_UNSIGNED_INT:
  case GL_INT:
  case GL_FLOAT:
    component = 4;
    break;
  default:
    // An unknown type gives 0, which UploadBytes turns into a failed capture.
    return 0;
  }
  switch (format) {
  case GL_RED:
  case GL_RED_INTEGER:
  case GL_GREEN:
  case GL_BLUE:
  case GL_ALPHA:
  case GL_DEPTH_COMPONENT:
  case GL_STENCIL_INDEX:
    return component;
  case GL_RG:
  case GL_RG_INTEGER:
    return 2 * component;
  case GL_RGB:
  case GL_BGR:
  case GL_RGB_INTEGER:
  case GL_BGR_INTEGER:
    return 3 * component;
  case GL_RGBA:
  case GL_BGRA:
  case GL_RGBA_INTEGER:
  case GL_BGRA_INTEGER:
    return 4 * component;
  default:
    return 0;
  }
}

// The client bytes an upload of w x h x d pixels reads under the unpack
// state; 0 (and the capture fails) for a format it cannot size.
std::size_t UploadBytes(GLsizei w, GLsizei h, GLsizei d, GLenum format,
                        GLenum type) {
  // Must be called only while recording, for the unpack state as it is at the upload.
  const SRecorder &r = Recorder();
  const std::size_t pixel = PixelBytes(format, type);
  if (pixel == 0) {
    // Guessing a size could read past the caller's memory or cut the upload short.
    Fail("an upload of a pixel format the capture cannot size");
    return 0;
  }
  // An empty upload reads nothing. The test also keeps the subtractions below from wrapping around
  // as unsigned numbers.
  if (w <= 0 || h <= 0 || d <= 0)
    return 0;
  // In GL a row length of 0 means that the rows are as long as the upload is wide.
  const auto rowLength =
      static_cast<std::size_t>(r.unpackRowLength > 0 ? r.unpackRowLength : w);
  // At least 1, so that the rounding below never divides by zero.
  const auto alignment =
      static_cast<std::size_t>(std::max(r.unpackAlignment, 1));
  // Rounds the row up to the unpack alignment. Three GL_RGB pixels of unsigned bytes take 9 bytes,
  // and with alignment 4 a row starts every (9 + 3) / 4 * 4 = 12 bytes.
  const std::size_t row =
      (rowLength * pixel + alignment - 1) / alignment * alignment;
  // As with the row length, 0 stands for the height of the upload.
  const auto imageHeight = static_cast<std::size_t>(
      r.unpackImageHeight > 0 ? r.unpackImageHeight : h);
  // The last row counts only its own pixels, because GL does not read the padding after it and the
  // caller need not have it. A 3 x 2 upload of GL_RGB bytes is 12 * 1 + 9 = 21 bytes, not 24. With
  // more layers, each one before the last counts its full image height.
  return row * (imageHeight * std::size_t(d - 1) + std::size_t(h - 1)) +
         std::size_t(w) * pixel;
}

// Records a read-back into `size` bytes: the frame's bytes are kept, and
// the replay reads into scratch memory of its own (the first, checking
// replay compares).
template <class Read>
void RecordReadBack(const void *out, std::size_t size, Read read) {
  // Called after the real read, so `out` already holds the frame's result; all `size` bytes of it
  // are copied.
  SReplayState &state = CGlFrameRecorder::State();
  const std::size_t index = state.readBacks.size();
  const auto *bytes = static_cast<const std::uint8_t *>(out);
  state.readBacks.emplace_back(bytes, bytes + size);
  state.scratch.emplace_back(size);
  // Keeps the index and not a reference, since the vectors may grow and move as the capture goes
  // on.
  Record([=](SReplayState &s) {
    std::vector<std::uint8_t> &memory = s.scratch[index];
    // Bytes the call does not write then compare equal.
    if (s.check)
      memory = s.readBacks[index];
    read(s, static_cast<void *>(memory.data()));
    if (s.check && memory != s.readBacks[index] && s.mismatch.empty())
      s.mismatch = "read-back " + std::to_string(index + 1) + " of " +
                   std::to_string(s.readBacks.size()) +
                   " differs from the frame's";
  });
}

} // namespace

} // namespace benchgl

using namespace benchgl;

// ---- Entry points ----
//
// Each forwards first and records after, so that the names a call makes
// are known when it is recorded.

// Calls whose arguments are values only.
#define GV_PLAIN(name, parameters, arguments)                                  \
  extern "C" void APIENTRY name parameters {                                   \
    GV_REAL(name);                                                             \
    real arguments;                                                            \
    if (Recording())                                                           \
      Record([=](SReplayState &) { real arguments; });                         \
  }

// Calls that a replay cannot repeat: the capture fails.
#define GV_FAILS(result, name, parameters, arguments, why)                     \
  extern "C" result APIENTRY name parameters {                                 \
    GV_REAL(name);                                                             \
    if (Recording())                                                           \
      Fail(why);                                                               \
    return real arguments;                                                     \
  }

// Makers and deleters of objects.
#define GV_MAKE(name, kind)                                                    \
  extern "C" void APIENTRY name(GLsizei n, GLuint *names) {                    \
    GV_REAL(name);                                                             \
    real(n, names);                                                            \
    if (Recording())                                                           \
      RecordMade(Made(kind, n, names), n,                                      \
                 [](GLsizei k, GLuint *out) { real(k, out); });                \
  }
// Looks the slots up before the names are given back to GL. While a replay runs nothing is
// recorded, so DeleteObject can use these same functions and they only forward.
#define GV_DELETE(name, kind)                                                  \
  extern "C" void APIENTRY name(GLsizei n, const GLuint *names) {              \
    if (Recording())                                                           \
      RecordDeleted(Deleted(kind, n, names), 0);                               \
    GV_REAL(name);                                                             \
    real(n, names);                                                            \
  }

// Each kind's makers and deleters share one map of made objects, so an entry point that makes such
// objects belongs in this list. A name that a maker did not note would be replayed as the frame's
// own name, and deleting it in the frame would fail the capture. glCreateTextures stands apart
// below because it takes a target as well.
GV_MAKE(glGenTextures, kTexture)
GV_MAKE(glCreateFramebuffers, kFramebuffer)
GV_MAKE(glGenFramebuffers, kFramebuffer)
GV_MAKE(glCreateBuffers, kBuffer)
GV_MAKE(glCreateVertexArrays, kVertexArray)
GV_MAKE(glCreateSamplers, kSampler)
GV_DELETE(glDeleteTextures, kTexture)
GV_DELETE(glDeleteFramebuffers, kFramebuffer)
GV_DELETE(glDeleteBuffers, kBuffer)
GV_DELETE(glDeleteVertexArrays, kVertexArray)
GV_DELETE(glDeleteSamplers, kSampler)

extern "C" void APIENTRY glCreateTextures(GLenum target, GLsizei n,
                                          GLuint *names) {
  // The target goes into the recorded call too, since a texture made this way has its type from
  // the start.
  GV_REAL(glCreateTextures);
  real(target, n, names);
  // GL may hand out the name of a deleted view again. The new texture is no view, and a stale
  // entry would count it as the old view's original. This runs outside a capture too, as origins
  // is kept all the time.
  for (GLsizei i = 0; i < n; ++i)
    Recorder().origins.erase(names[i]);
  if (Recording())
    RecordMade(Made(kTexture, n, names), n,
               [target](GLsizei k, GLuint *out) { real(target, k, out); });
}

namespace benchgl {
namespace {

// Goes through the entry points above, which only forward during a replay. It is declared earlier
// because RecordDeleted needs it before these functions are defined.
void DeleteObject(EKind kind, GLuint name) {
  switch (kind) {
  case kTexture:
    return glDeleteTextures(1, &name);
  case kFramebuffer:
    return glDeleteFramebuffers(1, &name);
  case kBuffer:
    return glDeleteBuffers(1, &name);
  case kVertexArray:
    return glDeleteVertexArrays(1, &name);
  case kSampler:
    return glDeleteSamplers(1, &name);
  // The count of the kinds, not a kind; no slot carries it.
  case kKinds:
    break;
  }
}

} // namespace
} // namespace benchgl

// Forwards the call whether or not a capture runs. Programs have no slots, so one made during the
// frame cannot be made again under a new name, and the capture fails.
extern "C" GLuint APIENTRY glCreateShaderProgramv(
    GLenum type, GLsizei count, const GLchar *const *strings) {
  GV_REAL(glCreateShaderProgramv);
  if (Recording())
    Fail("the frame compiles a program");
  const GLuint program = real(type, count, strings);
  // Kept from the start of the run, because programs are normally made long before a capture.
  // FeedbackProgram later compiles this text again.
  if (type == GL_VERTEX_SHADER && program) {
    std::string source;
    // GL joins the strings in the same way. This entry point takes no lengths, so each string ends
    // with a null character.
    for (GLsizei i = 0; i < count; ++i)
      source += strings[i];
    Recorder().vertexSources[program] = std::move(source);
  }
  return program;
}
// A replay could not use the program again after this, so the capture fails. The source is dropped
// because GL may give the number to another program.
extern "C" void APIENTRY glDeleteProgram(GLuint program) {
  GV_REAL(glDeleteProgram);
  if (Recording())
    Fail("the frame deletes a program");
  Recorder().vertexSources.erase(program);
  real(program);
}
// Pipelines are recorded by their plain name, so one made in the frame would have no slot. Writes
// through a mapped pointer go past the entry points altogether, and a replay would miss them.
GV_FAILS(void, glCreateProgramPipelines, (GLsizei n, GLuint *pipelines),
         (n, pipelines), "the frame makes a program pipeline")
GV_FAILS(void, glDeleteProgramPipelines, (GLsizei n, const GLuint *pipelines),
         (n, pipelines), "the frame deletes a program pipeline")
GV_FAILS(void *, glMapNamedBufferRange,
         (GLuint buffer, GLintptr offset, GLsizeiptr length, GLbitfield access),
         (buffer, offset, length, access), "the frame maps a buffer")
GV_FAILS(GLboolean, glUnmapNamedBuffer, (GLuint buffer), (buffer),
         "the frame unmaps a buffer")

// ---- Fixed-function state ----

GV_PLAIN(glEnable, (GLenum cap), (cap))
GV_PLAIN(glDisable, (GLenum cap), (cap))
GV_PLAIN(glEnablei, (GLenum cap, GLuint index), (cap, index))
GV_PLAIN(glDisablei, (GLenum cap, GLuint index), (cap, index))
GV_PLAIN(glDepthMask, (GLboolean flag), (flag))
GV_PLAIN(glDepthFunc, (GLenum func), (func))
GV_PLAIN(glColorMaski,
         (GLuint index, GLboolean r, GLboolean g, GLboolean b, GLboolean a),
         (index, r, g, b, a))
GV_PLAIN(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a),
         (r, g, b, a))
GV_PLAIN(glStencilMaskSeparate, (GLenum face, GLuint mask), (face, mask))
GV_PLAIN(glStencilOpSeparate,
         (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass),
         (face, sfail, dpfail, dppass))
GV_PLAIN(glStencilFuncSeparate,
         (GLenum face, GLenum func, GLint ref, GLuint mask),
         (face, func, ref, mask))
GV_PLAIN(glViewportIndexedf,
         (GLuint index, GLfloat x, GLfloat y, GLfloat w, GLfloat h),
         (index, x, y, w, h))
GV_PLAIN(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
GV_PLAIN(glDepthRangeIndexed, (GLuint index, GLdouble n, GLdouble f),
         (index, n, f))
GV_PLAIN(glScissorIndexed,
         (GLuint index, GLint left, GLint bottom, GLsizei w, GLsizei h),
         (index, left, bottom, w, h))
GV_PLAIN(glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))
GV_PLAIN(glSampleMaski, (GLuint maskNumber, GLbitfield mask),
         (maskNumber, mask))
GV_PLAIN(glMinSampleShading, (GLfloat value), (value))
GV_PLAIN(glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))
GV_PLAIN(glPolygonOffsetClamp, (GLfloat factor, GLfloat units, GLfloat clamp),
         (factor, units, clamp))
GV_PLAIN(glPolygonOffsetClampEXT,
         (GLfloat factor, GLfloat units, GLfloat clamp), (factor, units, clamp))
GV_PLAIN(glPolygonMode, (GLenum face, GLenum mode), (face, mode))
GV_PLAIN(glFrontFace, (GLenum mode), (mode))
GV_PLAIN(glCullFace, (GLenum mode), (mode))
GV_PLAIN(glClipControl, (GLenum origin, GLenum depth), (origin, depth))
GV_PLAIN(glBlendFuncSeparatei,
         (GLuint buf, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha,
          GLenum dstAlpha),
         (buf, srcRGB, dstRGB, srcAlpha, dstAlpha))
GV_PLAIN(glBlendEquationSeparatei,
         (GLuint buf, GLenum modeRGB, GLenum modeAlpha),
         (buf, modeRGB, modeAlpha))
GV_PLAIN(glBlendColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a),
         (r, g, b, a))
GV_PLAIN(glMemoryBarrier, (GLbitfield barriers), (barriers))
GV_PLAIN(glTextureBarrier, (), ())
GV_PLAIN(glFinish, (), ())
GV_PLAIN(glFlush, (), ())
GV_PLAIN(glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a),
         (r, g, b, a))
GV_PLAIN(glClearDepth, (GLdouble depth), (depth))
GV_PLAIN(glClearStencil, (GLint s), (s))
GV_PLAIN(glClear, (GLbitfield mask), (mask))
GV_PLAIN(glActiveTexture, (GLenum texture), (texture))
GV_PLAIN(glBindProgramPipeline, (GLuint pipeline), (pipeline))
GV_PLAIN(glUseProgramStages,
         (GLuint pipeline, GLbitfield stages, GLuint program),
         (pipeline, stages, program))
GV_PLAIN(glDispatchCompute, (GLuint x, GLuint y, GLuint z), (x, y, z))

extern "C" void APIENTRY glPixelStorei(GLenum pname, GLint param) {
  // The values are noted even outside a capture: an upload in the frame is sized under a state
  // that may have been set long before it.
  GV_REAL(glPixelStorei);
  real(pname, param);
  SRecorder &r = Recorder();
  if (pname == GL_UNPACK_ALIGNMENT)
    r.unpackAlignment = param;
  else if (pname == GL_UNPACK_ROW_LENGTH)
    r.unpackRowLength = param;
  else if (pname == GL_UNPACK_IMAGE_HEIGHT)
    r.unpackImageHeight = param;
  // Replayed as well, so that GL reads the kept bytes of a later upload with the layout they were
  // copied in.
  if (Recording())
    Record([=](SReplayState &) { real(pname, param); });
}

// ---- Draws ----

namespace {

// The triangles of one instance. Points, lines and other modes count as none, and for those
// TransformVertices then does nothing.
std::size_t TrianglesOf(GLenum mode, GLsizei count) {
  // Too few vertices for a triangle; the test also keeps n - 2 from wrapping around and covers a
  // negative count.
  if (count < 3)
    return 0;
  const auto n = static_cast<std::size_t>(count);
  switch (mode) {
  case GL_TRIANGLES:
    return n / 3;
  case GL_TRIANGLE_STRIP:
  case GL_TRIANGLE_FAN:
    // After the first three vertices each further one adds a triangle: a strip of 5 vertices has
    // 3.
    return n - 2;
  default:
    return 0;
  }
}

// The units of the samplers `program` declares.
std::vector<GLint> SamplerUnits(GLuint program) {
  // Walks the active uniforms, so a sampler that the linker removed as unused does not appear.
  std::vector<GLint> units;
  GLint uniforms = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint u = 0; u < uniforms; ++u) {
    const auto index = static_cast<GLuint>(u);
    GLint type = 0;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_TYPE, &type);
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_ARRAY:
    case GL_SAMPLER_2D_ARRAY_SHADOW:
    case GL_SAMPLER_2D_MULTISAMPLE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
      break;
    default:
      // Leaves the switch and goes on with the next uniform; only the types listed above count as
      // samplers.
      continue;
    }
    std::array<char, 256> name{};
    glGetActiveUniformName(program, index, GLsizei(name.size()), nullptr,
                           name.data());
    // Stays -1 when GL gives no value for the uniform. No unit has that number, so CountedDraw's
    // lookup finds nothing for it.
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name.data()), &unit);
    units.push_back(unit);
  }
  return units;
}

// The vertices a draw's vertex program writes, transformed once more by
// a copy of the program that writes them into a buffer (transform
// feedback) while nothing is rasterised: gl_Position and every output of
// the program with a location, for each vertex of each triangle in the
// order drawn. False, with `load` left without vertices, when the program
// is not known (its source was not seen) or the copy does not link.
GLuint FeedbackBuffer(std::size_t bytes) {
  // Returns the buffer the transformed vertices go to, with room for at least `bytes`. It must be
  // called while the frame's context is current, and its old contents may be lost.
  SRecorder &r = Recorder();
  // The driver's functions are called directly. Through the entry points here, the buffer would be
  // recorded as an object and an allocation of the frame.
  static const auto create = Real(&::glCreateBuffers, "glCreateBuffers");
  static const auto storage = Real(&::glNamedBufferData, "glNamedBufferData");
  if (!r.feedbackBuffer)
    create(1, &r.feedbackBuffer);
  // Grows to at least double, so that a run of slightly larger draws does not allocate each time:
  // from 1000 bytes, a request for 1200 gives 2000 and one for 5000 gives 5000. A smaller request
  // keeps what is there.
  if (bytes > r.feedbackSize) {
    r.feedbackSize = std::max(bytes, r.feedbackSize * 2);
    storage(r.feedbackBuffer, static_cast<GLsizeiptr>(r.feedbackSize), nullptr,
            GL_STREAM_READ);
  }
  return r.feedbackBuffer;
}

// Returns the copy of a vertex program that writes its outputs into a buffer, building it on the
// first request in a capture. The result is null when there is no source, no gl_Position or no
// successful link. The pointer stays valid until EndCapture clears the map.
const SFeedbackProgram *FeedbackProgram(GLuint vertex) {
  std::map<GLuint, SFeedbackProgram> &made = Recorder().feedback;
  const auto known = made.find(vertex);
  if (known != made.end())
    return known->second.program ? &known->second : nullptr;
  // The entry is made before anything can fail. Each early return below then leaves program at 0,
  // and the next draw with this program gets its null at once.
  SFeedbackProgram &f = made[vertex];
  const auto source = Recorder().vertexSources.find(vertex);
  if (source == Recorder().vertexSources.end())
    return nullptr;
  // The outputs of the program, by location; gl_Position first.
  std::vector<std::pair<int, std::string>> named;
  // Runs in parallel with `named`: both lists are inserted into at the same place, so index i
  // means the same output in each.
  std::vector<SDrawLoad::SOutput> outputs;
  GLint count = 0;
  glGetProgramInterfaceiv(vertex, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES,
                          &count);
  // The type and the location of an output are asked for together and come back in the order of
  // `properties`.
  for (GLint i = 0; i < count; ++i) {
    const GLenum properties[2] = {GL_TYPE, GL_LOCATION};
    GLint values[2] = {};
    glGetProgramResourceiv(vertex, GL_PROGRAM_OUTPUT, GLuint(i), 2, properties,
                           2, nullptr, values);
    std::array<char, 256> name{};
    glGetProgramResourceName(vertex, GL_PROGRAM_OUTPUT, GLuint(i),
                             GLsizei(name.size()), nullptr, name.data());
    // Only float scalars and vectors are taken; an output of another type is passed over and is
    // missing from the captured vertex.
    int components = 0;
    switch (values[0]) {
    case GL_FLOAT:
      components = 1;
      break;
    case GL_FLOAT_VEC2:
      components = 2;
      break;
    case GL_FLOAT_VEC3:
      components = 3;
      break;
    case GL_FLOAT_VEC4:
      components = 4;
      break;
    default:
      continue;
    }
    const std::string text = name.data();
    // gl_Position has no location, so -1 marks it, and it goes to the front. Other built-in
    // outputs without a location are left out.
    if (text == "gl_Position")
      named.insert(named.begin(), {-1, text});
    else if (values[1] >= 0)
      named.emplace_back(values[1], text);
    else
      continue;
    // The offset is 0 for now; it is known only when the order of all outputs is settled.
    outputs.insert(text == "gl_Position" ? outputs.begin() : outputs.end(),
                   {values[1] < 0 ? -1 : values[1], components, 0});
  }
  // Without a position the vertices could not be placed, so such a program gets no copy.
  if (named.empty() || named.front().first != -1)
    return nullptr;
  std::vector<const char *> names;
  int floats = 0;
  // Offsets are counted in floats and packed without gaps, as interleaved feedback writes them.
  // With gl_Position, a vec3 and a vec2, the offsets are 0, 4 and 7, and a vertex has 9 floats.
  for (std::size_t i = 0; i < named.size(); ++i) {
    names.push_back(named[i].second.c_str());
    outputs[i].Offset = floats;
    floats += outputs[i].Components;
  }
  // Compiled and linked step by step, because the feedback outputs have to be named before the
  // link and glCreateShaderProgramv links at once.
  const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
  const char *text = source->second.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  const GLuint program = glCreateProgram();
  glAttachShader(program, shader);
  // The order of the names decides the order in the buffer, so it must match the offsets computed
  // above.
  glTransformFeedbackVaryings(program, GLsizei(names.size()), names.data(),
                              GL_INTERLEAVED_ATTRIBS);
  glLinkProgram(program);
  // The linked program no longer needs the shader. Once detached, it is freed by the deletion.
  glDetachShader(program, shader);
  glDeleteShader(shader);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) {
    // The entry point defined here would fail the capture, as if the frame itself had deleted a
    // program.
    static const auto remove = Real(&::glDeleteProgram, "glDeleteProgram");
    remove(program);
    return nullptr;
  }
  // The copy reads the constants and textures the program reads.
  GLint blocks = 0;
  // A block's binding is state of the program and may have been set after the link, where the
  // source does not show it. So the bindings are read from the original and set on the copy.
  glGetProgramiv(vertex, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  for (GLint b = 0; b < blocks; ++b) {
    std::array<char, 256> name{};
    glGetActiveUniformBlockName(vertex, GLuint(b), GLsizei(name.size()),
                                nullptr, name.data());
    GLint binding = 0;
    glGetActiveUniformBlockiv(vertex, GLuint(b), GL_UNIFORM_BLOCK_BINDING,
                              &binding);
    // Matched by name, since the copy may number its blocks differently. GL_INVALID_INDEX means
    // that the copy has no such active block.
    const GLuint there = glGetUniformBlockIndex(program, name.data());
    if (there != GL_INVALID_INDEX)
      glUniformBlockBinding(program, there, GLuint(binding));
  }
  // Set only after all has succeeded, since a non-zero program is what later calls take as a
  // usable copy.
  f.program = program;
  f.outputs = std::move(outputs);
  f.floats = floats;
  return &f;
}

// The 4 x 4 matrices in the constants `program` reads, as bound now, by
// name (rows first: the matrix M of M * v).
std::vector<SDrawLoad::SMatrix> Matrices(GLuint program) {
  // Reads through the uniform bindings in force at this moment, so it has to be called around the
  // draw and not later. Program 0 has none and gives an empty list.
  std::vector<SDrawLoad::SMatrix> matrices;
  if (!program)
    return matrices;
  // The driver's function, because the entry point here would record these reads as read-backs of
  // the frame.
  static const auto read =
      Real(&::glGetNamedBufferSubData, "glGetNamedBufferSubData");
  GLint uniforms = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  for (GLint u = 0; u < uniforms; ++u) {
    const auto index = static_cast<GLuint>(u);
    GLint type = 0, block = -1, offset = 0, rowMajor = 0, stride = 0;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_TYPE, &type);
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
    // A block index of -1 means a uniform outside any block, which has no buffer to read from.
    if (type != GL_FLOAT_MAT4 || block < 0)
      continue;
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_IS_ROW_MAJOR,
                          &rowMajor);
    glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE,
                          &stride);
    GLint binding = 0, buffer = 0;
    glGetActiveUniformBlockiv(program, GLuint(block), GL_UNIFORM_BLOCK_BINDING,
                              &binding);
    // The program names a binding point; the buffer and the start of its range belong to the
    // context and are asked for by that point.
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(binding), &buffer);
    GLint64 start = 0;
    glGetInteger64i_v(GL_UNIFORM_BUFFER_START, GLuint(binding), &start);
    // Nothing is bound there, or the stride cannot hold four floats of 4 bytes each.
    if (!buffer || stride < 16)
      continue;
    std::array<float, 16> lines{};
    // Each row or column is read by itself, since the stride between them may be larger than the
    // 16 bytes they fill.
    for (int i = 0; i < 4; ++i)
      read(GLuint(buffer), GLintptr(start + offset + i * stride), 16,
           &lines[std::size_t(i) * 4]);
    SDrawLoad::SMatrix m;
    std::array<char, 256> name{};
    glGetActiveUniformName(program, index, GLsizei(name.size()), nullptr,
                           name.data());
    m.Name = name.data();
    // A line read above is a row in a row-major block and a column otherwise, so the second case
    // is transposed. The translation of a column-major matrix, in lines[12] to lines[14], lands in
    // Rows[3], Rows[7] and Rows[11].
    for (std::size_t r = 0; r < 4; ++r)
      for (std::size_t c = 0; c < 4; ++c)
        m.Rows[r * 4 + c] = rowMajor ? lines[r * 4 + c] : lines[c * 4 + r];
    matrices.push_back(std::move(m));
  }
  return matrices;
}

template <class Draw>
void TransformVertices(SDrawLoad &load, GLuint vertex, Draw draw) {
  // Runs the draw once more with the copy of its vertex program and reads the result into the
  // load. It draws nothing, and restores the current program and the feedback object it replaced.
  // A load without triangles is left alone, also because feedback for GL_TRIANGLES accepts only
  // triangle modes.
  const SFeedbackProgram *f = vertex ? FeedbackProgram(vertex) : nullptr;
  if (!f || load.Triangles == 0)
    return;
  // These state changes are the capture's own. Called through the entry points here, they would
  // become part of the frame.
  static const auto enable = Real(&::glEnable, "glEnable");
  static const auto disable = Real(&::glDisable, "glDisable");
  static const auto bindBase = Real(&::glBindBufferBase, "glBindBufferBase");
  static const auto read =
      Real(&::glGetNamedBufferSubData, "glGetNamedBufferSubData");
  // Three vertices for each triangle, even in a strip, where neighbours share them. Two triangles
  // of 9 floats a vertex need 2 * 3 * 9 * 4 = 216 bytes.
  const std::size_t bytes =
      load.Triangles * 3 * static_cast<std::size_t>(f->floats) * sizeof(float);
  const GLuint buffer = FeedbackBuffer(bytes);
  // Remembered to be put back after the extra draw, so that the real draw that follows runs as the
  // executor set it up.
  GLint program = 0, feedback = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_TRANSFORM_FEEDBACK_BINDING, &feedback);
  // The default feedback object is used, so that the buffers bound in an object of the executor's
  // stay untouched.
  glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
  // A program set with glUseProgram takes precedence over a bound pipeline, so the pipeline can
  // stay bound and takes effect again once the old program is back.
  glUseProgram(f->program);
  enable(GL_RASTERIZER_DISCARD);
  bindBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
  // Strips and fans are written as separate triangles, which is why the buffer is sized by
  // triangles and not by the vertex count.
  glBeginTransformFeedback(GL_TRIANGLES);
  draw();
  glEndTransformFeedback();
  // The buffer is released from its feedback binding before the old feedback object returns.
  bindBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
  disable(GL_RASTERIZER_DISCARD);
  glUseProgram(GLuint(program));
  glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, GLuint(feedback));
  load.Outputs = f->outputs;
  load.Floats = f->floats;
  // Counted in floats and not in vertices: 216 bytes become 54 values.
  load.Vertices.resize(bytes / sizeof(float));
  read(buffer, 0, static_cast<GLsizeiptr>(bytes), load.Vertices.data());
}

// Runs a draw of the frame being captured through `draw` and counts its
// load: its class, viewport and triangles, the samples that passed its
// depth test (a query around it, unless one is already running), and the
// largest texture with mips its fragment program samples.
template <class Draw> void CountedDraw(std::size_t triangles, Draw draw) {
  // The state is read first, then the vertices are transformed, and the real draw comes last.
  // `draw` can thus run twice, but only the last run reaches the framebuffer.
  SRecorder &r = Recorder();
  SDrawLoad load;
  load.Triangles = triangles;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  load.Width = viewport[2];
  load.Height = viewport[3];
  // The default framebuffer has no attachment objects to ask about; this value makes it count as
  // having a colour.
  GLint framebuffer = 0, colour = GL_FRAMEBUFFER_DEFAULT;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  if (framebuffer) {
    // GL_NONE here means that nothing is attached as the first colour, which marks the draw as
    // depth only further down.
    glGetNamedFramebufferAttachmentParameteriv(
        GLuint(framebuffer), GL_COLOR_ATTACHMENT0,
        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &colour);
    for (const GLenum attachment :
         {GLenum(GL_COLOR_ATTACHMENT0), GLenum(GL_DEPTH_ATTACHMENT)}) {
      // Attachments that are not textures are skipped, because only a texture can be sampled by a
      // later draw.
      GLint type = GL_NONE, name = 0;
      glGetNamedFramebufferAttachmentParameteriv(
          GLuint(framebuffer), attachment,
          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
      if (type != GL_TEXTURE)
        continue;
      glGetNamedFramebufferAttachmentParameteriv(
          GLuint(framebuffer), attachment,
          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
      // Entered before the sampled textures are looked at, so this draw's own targets are excluded
      // too. The origin is stored so that drawing into one view also rules out the others of the
      // same texture.
      r.targets.insert(r.Origin(GLuint(name)));
    }
  }
  GLint pipeline = 0, fragment = 0;
  GLint vertex = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &fragment);
  glGetIntegerv(GL_PROGRAM_PIPELINE_BINDING, &pipeline);
  // A current program overrides the pipeline. In that case it serves as the fragment program and
  // vertex stays 0, so no vertices and no vertex matrices are collected.
  if (!fragment && pipeline) {
    glGetProgramPipelineiv(GLuint(pipeline), GL_FRAGMENT_SHADER, &fragment);
    glGetProgramPipelineiv(GLuint(pipeline), GL_VERTEX_SHADER, &vertex);
  }
  const std::vector<GLint> units =
      fragment ? SamplerUnits(GLuint(fragment)) : std::vector<GLint>();
  // The first match decides. A draw without a colour target is Depth even if it samples a texture
  // for cut-outs, and one that samples nothing is Emissive whether or not it tests depth.
  if (colour == GL_NONE)
    load.Class = SDrawLoad::Depth;
  else if (units.empty())
    load.Class = SDrawLoad::Emissive;
  else if (!glIsEnabled(GL_DEPTH_TEST))
    load.Class = SDrawLoad::FullScreen;
  else
    load.Class = SDrawLoad::Lit;
  // Looks for the largest mipmapped texture among the units read, leaving out whatever the frame
  // has drawn into so far.
  for (const GLint unit : units) {
    const auto bound = r.unitTextures.find(GLuint(unit));
    // The noted binding can be out of date, so glIsTexture sorts out names that were deleted
    // since, as well as 0.
    if (bound == r.unitTextures.end() ||
        r.targets.count(r.Origin(bound->second)) || !glIsTexture(bound->second))
      continue;
    GLint levels = 0, width = 0, height = 0;
    glGetTextureParameteriv(bound->second, GL_TEXTURE_IMMUTABLE_LEVELS,
                            &levels);
    glGetTextureLevelParameteriv(bound->second, 0, GL_TEXTURE_WIDTH, &width);
    glGetTextureLevelParameteriv(bound->second, 0, GL_TEXTURE_HEIGHT, &height);
    // The longer side counts, so a 1024 x 512 texture has size 1024. Textures with a single level
    // are left out, and on a tie the first one found stays.
    if (levels > 1 && std::max(width, height) > load.TextureSize) {
      load.TextureSize = std::max(width, height);
      load.TextureLevels = levels;
    }
  }
  // The states that decide which samples a draw covers and passes.
  load.DepthTest = glIsEnabled(GL_DEPTH_TEST);
  // Read from the context and not from the recorded calls, since much of this state may have been
  // set before the frame began.
  load.Cull = glIsEnabled(GL_CULL_FACE);
  GLboolean depthWrite = GL_TRUE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
  load.DepthWrite = depthWrite;
  GLint value = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &value);
  load.CullFace = unsigned(value);
  glGetIntegerv(GL_FRONT_FACE, &value);
  load.FrontFace = unsigned(value);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  load.DepthFunc = unsigned(value);
  load.PolygonOffset = glIsEnabled(GL_POLYGON_OFFSET_FILL);
  glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &load.OffsetFactor);
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &load.OffsetUnits);
  // A full-screen draw gets no vertices or matrices; its viewport and sample count are all that is
  // taken of its shape.
  if (load.Class != SDrawLoad::FullScreen) {
    TransformVertices(load, GLuint(vertex), draw);
    load.VertexMatrices = Matrices(GLuint(vertex));
    load.FragmentMatrices = Matrices(GLuint(fragment));
  }
  // Needed to read the captured positions: with GL_ZERO_TO_ONE, clip-space depth runs from 0 to w
  // instead of from -w to w, and the origin says which way up the image is.
  GLint clip = 0;
  glGetIntegerv(GL_CLIP_DEPTH_MODE, &clip);
  load.ZeroToOneDepth = clip == GL_ZERO_TO_ONE;
  glGetIntegerv(GL_CLIP_ORIGIN, &clip);
  load.UpperLeft = clip == GL_UPPER_LEFT;
  GLint running = 0;
  // GL allows one samples query at a time for this target, so beginning a second one inside the
  // executor's would be an error. The draw then runs without a count.
  glGetQueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &running);
  if (running) {
    draw();
  } else {
    // Made at most once in a capture and reused by each draw.
    if (!r.samplesQuery)
      glGenQueries(1, &r.samplesQuery);
    glBeginQuery(GL_SAMPLES_PASSED, r.samplesQuery);
    draw();
    glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    // Waits until the device has finished the draw. This makes a captured frame slow, but replays
    // carry none of it.
    glGetQueryObjectui64v(r.samplesQuery, GL_QUERY_RESULT, &samples);
    load.Samples = static_cast<std::size_t>(samples);
  }
  // The caller must record the draw right after this, with no other call between, or the index
  // noted here would point at the wrong call.
  CGlFrameRecorder::CountLoad(load);
}

} // namespace

// Draws count the triangles they draw: `count` vertices of `mode`, times
// `instances`.
#define GV_DRAW(name, parameters, arguments, instances)                        \
  extern "C" void APIENTRY name parameters {                                   \
    GV_REAL(name);                                                             \
    if (!Recording()) {                                                        \
      real arguments;                                                          \
      return;                                                                  \
    }                                                                          \
    const std::size_t triangles =                                              \
        TrianglesOf(mode, count) * static_cast<std::size_t>(instances);        \
    CountedDraw(triangles, [&] { real arguments; });                           \
    CGlFrameRecorder::CountDraw(triangles);                                    \
    Record([=](SReplayState &) { real arguments; });                           \
  }

// GV_DRAW uses `mode` and `count` by name, so each parameter list has to call them that. For
// indexed draws the pointer value alone is recorded, taken as an offset into the bound element
// buffer; the indices themselves are not copied.
GV_DRAW(glDrawArrays, (GLenum mode, GLint first, GLsizei count),
        (mode, first, count), 1)
GV_DRAW(glDrawArraysInstanced,
        (GLenum mode, GLint first, GLsizei count, GLsizei instances),
        (mode, first, count, instances), instances)
GV_DRAW(glDrawElements,
        (GLenum mode, GLsizei count, GLenum type, const void *indices),
        (mode, count, type, indices), 1)
GV_DRAW(glDrawElementsBaseVertex,
        (GLenum mode, GLsizei count, GLenum type, const void *indices,
         GLint base),
        (mode, count, type, indices, base), 1)
GV_DRAW(glDrawElementsInstancedBaseVertex,
        (GLenum mode, GLsizei count, GLenum type, const void *indices,
         GLsizei instances, GLint base),
        (mode, count, type, indices, instances, base), instances)

// ---- Calls on named objects ----

// Calls whose first argument names an object of `kind`, the others values.
#define GV_ON(name, kind, first, parameters, arguments)                        \
  extern "C" void APIENTRY name(GLuint first GV_UNPAREN parameters) {          \
    GV_REAL(name);                                                             \
    real(first GV_UNPAREN arguments);                                          \
    if (Recording()) {                                                         \
      const SName object = Name(kind, first);                                  \
      Record(                                                                  \
          [=](SReplayState &s) { real(N(s, object) GV_UNPAREN arguments); });  \
    }                                                                          \
  }
#define GV_UNPAREN(...) , __VA_ARGS__

GV_ON(glSamplerParameteri, kSampler, sampler, (GLenum pname, GLint param),
      (pname, param))
GV_ON(glSamplerParameterf, kSampler, sampler, (GLenum pname, GLfloat param),
      (pname, param))
GV_ON(glTextureParameteri, kTexture, texture, (GLenum pname, GLint param),
      (pname, param))
GV_ON(glTextureParameterf, kTexture, texture, (GLenum pname, GLfloat param),
      (pname, param))
GV_ON(glTextureStorage2D, kTexture, texture,
      (GLsizei levels, GLenum internal, GLsizei w, GLsizei h),
      (levels, internal, w, h))
GV_ON(glTextureStorage3D, kTexture, texture,
      (GLsizei levels, GLenum internal, GLsizei w, GLsizei h, GLsizei d),
      (levels, internal, w, h, d))
GV_ON(glTextureStorage2DMultisample, kTexture, texture,
      (GLsizei samples, GLenum internal, GLsizei w, GLsizei h, GLboolean fixed),
      (samples, internal, w, h, fixed))
GV_ON(glTextureStorage3DMultisample, kTexture, texture,
      (GLsizei samples, GLenum internal, GLsizei w, GLsizei h, GLsizei d,
       GLboolean fixed),
      (samples, internal, w, h, d, fixed))
GV_ON(glInvalidateTexImage, kTexture, texture, (GLint level), (level))
GV_ON(glNamedFramebufferReadBuffer, kFramebuffer, framebuffer, (GLenum src),
      (src))
GV_ON(glNamedFramebufferDrawBuffer, kFramebuffer, framebuffer, (GLenum buf),
      (buf))
GV_ON(glNamedFramebufferParameteri, kFramebuffer, framebuffer,
      (GLenum pname, GLint param), (pname, param))
GV_ON(glEnableVertexArrayAttrib, kVertexArray, vaobj, (GLuint index), (index))
GV_ON(glVertexArrayAttribBinding, kVertexArray, vaobj,
      (GLuint index, GLuint binding), (index, binding))
GV_ON(glVertexArrayBindingDivisor, kVertexArray, vaobj,
      (GLuint binding, GLuint divisor), (binding, divisor))
GV_ON(glVertexArrayAttribFormat, kVertexArray, vaobj,
      (GLuint index, GLint size, GLenum type, GLboolean normalized,
       GLuint offset),
      (index, size, type, normalized, offset))
GV_ON(glVertexArrayAttribIFormat, kVertexArray, vaobj,
      (GLuint index, GLint size, GLenum type, GLuint offset),
      (index, size, type, offset))

#undef GV_ON

extern "C" void APIENTRY glBindVertexArray(GLuint array) {
  // Forwarded first; the name is then resolved once, while its meaning in the frame is known, and
  // turned into a replay's name at each replay.
  GV_REAL(glBindVertexArray);
  real(array);
  if (Recording()) {
    const SName a = Name(kVertexArray, array);
    Record([=](SReplayState &s) { real(N(s, a)); });
  }
}

extern "C" void APIENTRY glBindSampler(GLuint unit, GLuint sampler) {
  GV_REAL(glBindSampler);
  real(unit, sampler);
  if (Recording()) {
    const SName object = Name(kSampler, sampler);
    Record([=](SReplayState &s) { real(unit, N(s, object)); });
  }
}

// GL names the unit first, then the texture.
extern "C" void APIENTRY glBindTextureUnit(GLuint unit, GLuint texture) {
  GV_REAL(glBindTextureUnit);
  real(unit, texture);
  // Noted outside a capture as well, because the frame may sample textures that were bound before
  // it began and never bind them again.
  Recorder().unitTextures[unit] = texture;
  if (Recording()) {
    const SName object = Name(kTexture, texture);
    Record([=](SReplayState &s) { real(unit, N(s, object)); });
  }
}

extern "C" void APIENTRY glBindTexture(GLenum target, GLuint texture) {
  GV_REAL(glBindTexture);
  real(target, texture);
  if (Recording()) {
    const SName object = Name(kTexture, texture);
    Record([=](SReplayState &s) { real(target, N(s, object)); });
  }
}

extern "C" void APIENTRY glGenerateTextureMipmap(GLuint texture) {
  GV_REAL(glGenerateTextureMipmap);
  real(texture);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    Record([=](SReplayState &s) { real(N(s, t)); });
  }
}

// Acts on whatever is bound to the target, so it depends on the bindings recorded before it and
// needs no name of its own.
extern "C" void APIENTRY glGenerateMipmap(GLenum target) {
  GV_REAL(glGenerateMipmap);
  real(target);
  if (Recording())
    Record([=](SReplayState &) { real(target); });
}

extern "C" void APIENTRY glBindFramebuffer(GLenum target, GLuint framebuffer) {
  GV_REAL(glBindFramebuffer);
  real(target, framebuffer);
  if (Recording()) {
    const SName object = Name(kFramebuffer, framebuffer);
    Record([=](SReplayState &s) { real(target, N(s, object)); });
  }
}

extern "C" void APIENTRY glBindImageTexture(GLuint unit, GLuint texture,
                                            GLint level, GLboolean layered,
                                            GLint layer, GLenum access,
                                            GLenum format) {
  GV_REAL(glBindImageTexture);
  real(unit, texture, level, layered, layer, access, format);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    Record([=](SReplayState &s) {
      real(unit, N(s, t), level, layered, layer, access, format);
    });
  }
}

extern "C" void APIENTRY glTextureView(GLuint texture, GLenum target,
                                       GLuint original, GLenum internal,
                                       GLuint minLevel, GLuint levels,
                                       GLuint minLayer, GLuint layers) {
  GV_REAL(glTextureView);
  real(texture, target, original, internal, minLevel, levels, minLayer, layers);
  // Stores the origin of the source and not the source, which keeps chains of views one step long.
  // It is noted at all times, since most views are made before a capture.
  Recorder().origins[texture] = Recorder().Origin(original);
  if (Recording()) {
    // Either of the two may be from before the frame, so each is resolved by itself.
    const SName view = Name(kTexture, texture);
    const SName from = Name(kTexture, original);
    Record([=](SReplayState &s) {
      real(N(s, view), target, N(s, from), internal, minLevel, levels, minLayer,
           layers);
    });
  }
}

extern "C" void APIENTRY glTextureParameteriv(GLuint texture, GLenum pname,
                                              const GLint *params) {
  GV_REAL(glTextureParameteriv);
  real(texture, pname, params);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // The swizzle and the border colour are four values and other parameters are taken as one.
    // Copying four regardless would read past a caller's single value.
    const std::size_t n =
        pname == GL_TEXTURE_SWIZZLE_RGBA || pname == GL_TEXTURE_BORDER_COLOR
            ? 4
            : 1;
    // Held in the recorded call by value, as the caller's array need not outlive this call. Unused
    // places stay 0.
    std::array<GLint, 4> values{};
    std::copy_n(params, n, values.begin());
    Record([=](SReplayState &s) { real(N(s, t), pname, values.data()); });
  }
}

extern "C" void APIENTRY glTextureParameterfv(GLuint texture, GLenum pname,
                                              const GLfloat *params) {
  GV_REAL(glTextureParameterfv);
  real(texture, pname, params);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // Only the border colour is read as four floats.
    const std::size_t n = pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
    std::array<GLfloat, 4> values{};
    std::copy_n(params, n, values.begin());
    Record([=](SReplayState &s) { real(N(s, t), pname, values.data()); });
  }
}

extern "C" void APIENTRY glSamplerParameterfv(GLuint sampler, GLenum pname,
                                              const GLfloat *params) {
  GV_REAL(glSamplerParameterfv);
  real(sampler, pname, params);
  if (Recording()) {
    // The same scheme as for textures, but resolved among the samplers, which GL numbers
    // separately.
    const SName object = Name(kSampler, sampler);
    const std::size_t n = pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
    std::array<GLfloat, 4> values{};
    std::copy_n(params, n, values.begin());
    Record([=](SReplayState &s) { real(N(s, object), pname, values.data()); });
  }
}

// ---- Framebuffers ----

extern "C" void APIENTRY glNamedFramebufferTexture(GLuint framebuffer,
                                                   GLenum attachment,
                                                   GLuint texture,
                                                   GLint level) {
  GV_REAL(glNamedFramebufferTexture);
  real(framebuffer, attachment, texture, level);
  if (Recording()) {
    // The framebuffer and the texture are resolved each in its own kind. A texture of 0 detaches
    // and is replayed as 0.
    const SName f = Name(kFramebuffer, framebuffer);
    const SName t = Name(kTexture, texture);
    Record([=](SReplayState &s) { real(N(s, f), attachment, N(s, t), level); });
  }
}

extern "C" void APIENTRY glNamedFramebufferTextureLayer(GLuint framebuffer,
                                                        GLenum attachment,
                                                        GLuint texture,
                                                        GLint level,
                                                        GLint layer) {
  GV_REAL(glNamedFramebufferTextureLayer);
  real(framebuffer, attachment, texture, level, layer);
  if (Recording()) {
    const SName f = Name(kFramebuffer, framebuffer);
    const SName t = Name(kTexture, texture);
    Record([=](SReplayState &s) {
      real(N(s, f), attachment, N(s, t), level, layer);
    });
  }
}

extern "C" void APIENTRY glNamedFramebufferDrawBuffers(GLuint framebuffer,
                                                       GLsizei n,
                                                       const GLenum *bufs) {
  GV_REAL(glNamedFramebufferDrawBuffers);
  real(framebuffer, n, bufs);
  if (Recording()) {
    const SName f = Name(kFramebuffer, framebuffer);
    // Copies the list, since the recorded call is made again long after the caller's array may be
    // gone.
    const std::vector<GLenum> buffers(bufs, bufs + n);
    Record([=](SReplayState &s) { real(N(s, f), n, buffers.data()); });
  }
}

extern "C" void APIENTRY glInvalidateNamedFramebufferData(
    GLuint framebuffer, GLsizei n, const GLenum *attachments) {
  GV_REAL(glInvalidateNamedFramebufferData);
  real(framebuffer, n, attachments);
  if (Recording()) {
    const SName f = Name(kFramebuffer, framebuffer);
    // Copied for the same reason; n stays valid because it is the length of this copy.
    const std::vector<GLenum> which(attachments, attachments + n);
    Record([=](SReplayState &s) { real(N(s, f), n, which.data()); });
  }
}

// A clear of one draw buffer: four values for a colour, one for depth or
// stencil.
#define GV_CLEAR(name, type)                                                   \
  extern "C" void APIENTRY name(GLuint framebuffer, GLenum buffer,             \
                                GLint drawbuffer, const type *value) {         \
    GV_REAL(name);                                                             \
    real(framebuffer, buffer, drawbuffer, value);                              \
    if (Recording()) {                                                         \
      const SName f = Name(kFramebuffer, framebuffer);                         \
      std::array<type, 4> values{};                                            \
      std::copy_n(value, buffer == GL_COLOR ? 4 : 1, values.begin());          \
      Record([=](SReplayState &s) {                                            \
        real(N(s, f), buffer, drawbuffer, values.data());                      \
      });                                                                      \
    }                                                                          \
  }
// One function for each value type. The macro copies four values for GL_COLOR and one otherwise,
// because a depth or stencil clear passes a pointer to a single value.
GV_CLEAR(glClearNamedFramebufferfv, GLfloat)
GV_CLEAR(glClearNamedFramebufferiv, GLint)
GV_CLEAR(glClearNamedFramebufferuiv, GLuint)
#undef GV_CLEAR

extern "C" void APIENTRY glClearNamedFramebufferfi(GLuint framebuffer,
                                                   GLenum buffer,
                                                   GLint drawbuffer,
                                                   GLfloat depth,
                                                   GLint stencil) {
  GV_REAL(glClearNamedFramebufferfi);
  real(framebuffer, buffer, drawbuffer, depth, stencil);
  // Depth and stencil arrive as plain values here, so nothing has to be copied.
  if (Recording()) {
    const SName f = Name(kFramebuffer, framebuffer);
    Record([=](SReplayState &s) {
      real(N(s, f), buffer, drawbuffer, depth, stencil);
    });
  }
}

extern "C" void APIENTRY glBlitNamedFramebuffer(
    GLuint readFramebuffer, GLuint drawFramebuffer, GLint srcX0, GLint srcY0,
    GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1,
    GLint dstY1, GLbitfield mask, GLenum filter) {
  GV_REAL(glBlitNamedFramebuffer);
  real(readFramebuffer, drawFramebuffer, srcX0, srcY0, srcX1, srcY1, dstX0,
       dstY0, dstX1, dstY1, mask, filter);
  if (Recording()) {
    // Source and target are resolved separately: one may be older than the frame while the other
    // was made in it, and 0 is the default framebuffer.
    const SName r = Name(kFramebuffer, readFramebuffer);
    const SName d = Name(kFramebuffer, drawFramebuffer);
    Record([=](SReplayState &s) {
      real(N(s, r), N(s, d), srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1,
           dstY1, mask, filter);
    });
  }
}

// ---- Buffers ----

extern "C" void APIENTRY glBindBufferRange(GLenum target, GLuint index,
                                           GLuint buffer, GLintptr offset,
                                           GLsizeiptr size) {
  GV_REAL(glBindBufferRange);
  real(target, index, buffer, offset, size);
  if (!Recording())
    return;
  // Only uniform ranges are copied. A range of another target, or an unbind, is replayed on the
  // buffer itself.
  if (target != GL_UNIFORM_BUFFER || buffer == 0) {
    const SName b = Name(kBuffer, buffer);
    Record(
        [=](SReplayState &s) { real(target, index, N(s, b), offset, size); });
    return;
  }
  // The constants as the draws will read them, into the frame's own
  // buffer.
  static GLint alignment = 0;
  // Asked for once and then kept, as the limit does not change while the device stays the same; 0
  // means not asked yet.
  if (alignment == 0)
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
  SReplayState &state = CGlFrameRecorder::State();
  const std::size_t align = static_cast<std::size_t>(std::max(alignment, 1));
  // Rounds the end of the data up to the next offset GL accepts for a binding. With 300 bytes kept
  // and an alignment of 256, the range starts at (300 + 255) / 256 * 256 = 512.
  const std::size_t at =
      (state.constantBytes.size() + align - 1) / align * align;
  // Fills the gap before the range with zeros and makes room for its bytes.
  state.constantBytes.resize(at + static_cast<std::size_t>(size));
  static const auto read =
      Real(&::glGetNamedBufferSubData, "glGetNamedBufferSubData");
  // Read from the device through the driver's function, so it works however the buffer was filled
  // and is not recorded as a read-back. The replay then no longer depends on the executor's
  // buffer, which may be overwritten for the next frame.
  read(buffer, offset, size, state.constantBytes.data() + at);
  const auto offsetThere = static_cast<GLintptr>(at);
  // Keeps the executor's own buffer and offset, not the copy's, so that Replay can bind them again
  // at the end. A later bind of the same index replaces the entry.
  state.lastUniform[index] = {buffer, offset, size};
  // The buffer of the copies does not exist yet, so its name is read from the state at replay
  // time; the offset is already final.
  Record([=](SReplayState &s) {
    real(target, index, s.constants, offsetThere, size);
  });
}

extern "C" void APIENTRY glBindBufferBase(GLenum target, GLuint index,
                                          GLuint buffer) {
  GV_REAL(glBindBufferBase);
  real(target, index, buffer);
  if (Recording()) {
    // Constants are copied only from ranges of a known size. Binding the whole buffer would leave
    // the replay reading contents that may have changed since.
    if (target == GL_UNIFORM_BUFFER && buffer != 0)
      Fail("the frame binds a whole uniform buffer");
    const SName b = Name(kBuffer, buffer);
    Record([=](SReplayState &s) { real(target, index, N(s, b)); });
  }
}

extern "C" void APIENTRY glVertexArrayVertexBuffer(GLuint vaobj,
                                                   GLuint bindingindex,
                                                   GLuint buffer,
                                                   GLintptr offset,
                                                   GLsizei stride) {
  GV_REAL(glVertexArrayVertexBuffer);
  real(vaobj, bindingindex, buffer, offset, stride);
  if (Recording()) {
    // Vertex and index data made before the frame are not copied: a replay reads the executor's
    // buffers as they are then.
    const SName a = Name(kVertexArray, vaobj);
    const SName b = Name(kBuffer, buffer);
    Record([=](SReplayState &s) {
      real(N(s, a), bindingindex, N(s, b), offset, stride);
    });
  }
}

extern "C" void APIENTRY glVertexArrayElementBuffer(GLuint vaobj,
                                                    GLuint buffer) {
  GV_REAL(glVertexArrayElementBuffer);
  real(vaobj, buffer);
  if (Recording()) {
    // Part of the vertex array's state, so the indexed draws recorded later depend on it.
    const SName a = Name(kVertexArray, vaobj);
    const SName b = Name(kBuffer, buffer);
    Record([=](SReplayState &s) { real(N(s, a), N(s, b)); });
  }
}

extern "C" void APIENTRY glNamedBufferStorage(GLuint buffer, GLsizeiptr size,
                                              const void *data,
                                              GLbitfield flags) {
  GV_REAL(glNamedBufferStorage);
  real(buffer, size, data, flags);
  if (Recording()) {
    const SName b = Name(kBuffer, buffer);
    // Null data stays null in the copy, so a replay allocates without contents as the frame did.
    const Bytes bytes = Copy(data, static_cast<std::size_t>(size));
    Record([=](SReplayState &s) { real(N(s, b), size, Data(bytes), flags); });
  }
}

extern "C" void APIENTRY glNamedBufferData(GLuint buffer, GLsizeiptr size,
                                           const void *data, GLenum usage) {
  GV_REAL(glNamedBufferData);
  real(buffer, size, data, usage);
  if (Recording()) {
    const SName b = Name(kBuffer, buffer);
    // As for glNamedBufferStorage: the bytes are taken now because the caller may reuse the memory
    // at once.
    const Bytes bytes = Copy(data, static_cast<std::size_t>(size));
    Record([=](SReplayState &s) { real(N(s, b), size, Data(bytes), usage); });
  }
}

extern "C" void APIENTRY glNamedBufferSubData(GLuint buffer, GLintptr offset,
                                              GLsizeiptr size,
                                              const void *data) {
  GV_REAL(glNamedBufferSubData);
  real(buffer, offset, size, data);
  if (Recording()) {
    const SName b = Name(kBuffer, buffer);
    // An update in the middle of a frame is repeated at its own place in the order, so that draws
    // before and after it see different contents in a replay as well.
    const Bytes bytes = Copy(data, static_cast<std::size_t>(size));
    Record([=](SReplayState &s) { real(N(s, b), offset, size, Data(bytes)); });
  }
}

extern "C" void APIENTRY glCopyNamedBufferSubData(GLuint readBuffer,
                                                  GLuint writeBuffer,
                                                  GLintptr readOffset,
                                                  GLintptr writeOffset,
                                                  GLsizeiptr size) {
  GV_REAL(glCopyNamedBufferSubData);
  real(readBuffer, writeBuffer, readOffset, writeOffset, size);
  if (Recording()) {
    // Both buffers are resolved on their own, as either can be older than the frame.
    const SName r = Name(kBuffer, readBuffer);
    const SName w = Name(kBuffer, writeBuffer);
    Record([=](SReplayState &s) {
      real(N(s, r), N(s, w), readOffset, writeOffset, size);
    });
  }
}

extern "C" void APIENTRY glGetNamedBufferSubData(GLuint buffer, GLintptr offset,
                                                 GLsizeiptr size, void *data) {
  // Only the executor's reads arrive here. The capture's own reads of constants, matrices and
  // vertices call the driver's function directly.
  GV_REAL(glGetNamedBufferSubData);
  real(buffer, offset, size, data);
  if (Recording()) {
    const SName b = Name(kBuffer, buffer);
    // The copy of the result is taken after the real call above has filled `data`.
    RecordReadBack(
        data, static_cast<std::size_t>(size),
        [=](SReplayState &s, void *out) { real(N(s, b), offset, size, out); });
  }
}

// ---- Texture contents ----

extern "C" void APIENTRY glTextureSubImage2D(GLuint texture, GLint level,
                                             GLint x, GLint y, GLsizei w,
                                             GLsizei h, GLenum format,
                                             GLenum type, const void *pixels) {
  GV_REAL(glTextureSubImage2D);
  real(texture, level, x, y, w, h, format, type, pixels);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // GL gives no byte count for this upload, so the size follows from the format, the type and
    // the unpack state. A format that cannot be sized fails the capture.
    const Bytes bytes = Copy(pixels, UploadBytes(w, h, 1, format, type));
    Record([=](SReplayState &s) {
      real(N(s, t), level, x, y, w, h, format, type, Data(bytes));
    });
  }
}

extern "C" void APIENTRY glTextureSubImage3D(GLuint texture, GLint level,
                                             GLint x, GLint y, GLint z,
                                             GLsizei w, GLsizei h, GLsizei d,
                                             GLenum format, GLenum type,
                                             const void *pixels) {
  GV_REAL(glTextureSubImage3D);
  real(texture, level, x, y, z, w, h, d, format, type, pixels);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // Like the 2D case, but d layers are counted with the unpack image height between them.
    const Bytes bytes = Copy(pixels, UploadBytes(w, h, d, format, type));
    Record([=](SReplayState &s) {
      real(N(s, t), level, x, y, z, w, h, d, format, type, Data(bytes));
    });
  }
}

extern "C" void APIENTRY glCompressedTextureSubImage2D(
    GLuint texture, GLint level, GLint x, GLint y, GLsizei w, GLsizei h,
    GLenum format, GLsizei size, const void *data) {
  GV_REAL(glCompressedTextureSubImage2D);
  real(texture, level, x, y, w, h, format, size, data);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // Compressed data comes with its size, so the unpack state plays no part in the copy.
    const Bytes bytes = Copy(data, static_cast<std::size_t>(size));
    Record([=](SReplayState &s) {
      real(N(s, t), level, x, y, w, h, format, size, Data(bytes));
    });
  }
}

extern "C" void APIENTRY glCompressedTextureSubImage3D(
    GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w,
    GLsizei h, GLsizei d, GLenum format, GLsizei size, const void *data) {
  GV_REAL(glCompressedTextureSubImage3D);
  real(texture, level, x, y, z, w, h, d, format, size, data);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // The size covers all layers of the upload.
    const Bytes bytes = Copy(data, static_cast<std::size_t>(size));
    Record([=](SReplayState &s) {
      real(N(s, t), level, x, y, z, w, h, d, format, size, Data(bytes));
    });
  }
}

extern "C" void APIENTRY glClearTexImage(GLuint texture, GLint level,
                                         GLenum format, GLenum type,
                                         const void *data) {
  GV_REAL(glClearTexImage);
  real(texture, level, format, type, data);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // One pixel is enough, since GL fills the level with it. Null stays null and clears to zeros.
    const Bytes bytes = Copy(data, PixelBytes(format, type));
    Record([=](SReplayState &s) {
      real(N(s, t), level, format, type, Data(bytes));
    });
  }
}

extern "C" void APIENTRY glClearTexSubImage(GLuint texture, GLint level,
                                            GLint x, GLint y, GLint z,
                                            GLsizei w, GLsizei h, GLsizei d,
                                            GLenum format, GLenum type,
                                            const void *data) {
  GV_REAL(glClearTexSubImage);
  real(texture, level, x, y, z, w, h, d, format, type, data);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // The box does not change the amount of data: it is again a single pixel.
    const Bytes bytes = Copy(data, PixelBytes(format, type));
    Record([=](SReplayState &s) {
      real(N(s, t), level, x, y, z, w, h, d, format, type, Data(bytes));
    });
  }
}

extern "C" void APIENTRY glCopyImageSubData(
    GLuint srcName, GLenum srcTarget, GLint srcLevel, GLint srcX, GLint srcY,
    GLint srcZ, GLuint dstName, GLenum dstTarget, GLint dstLevel, GLint dstX,
    GLint dstY, GLint dstZ, GLsizei w, GLsizei h, GLsizei d) {
  GV_REAL(glCopyImageSubData);
  real(srcName, srcTarget, srcLevel, srcX, srcY, srcZ, dstName, dstTarget,
       dstLevel, dstX, dstY, dstZ, w, h, d);
  if (Recording()) {
    // Both names are looked up among the textures, whatever targets the call gives.
    const SName from = Name(kTexture, srcName);
    const SName to = Name(kTexture, dstName);
    Record([=](SReplayState &s) {
      real(N(s, from), srcTarget, srcLevel, srcX, srcY, srcZ, N(s, to),
           dstTarget, dstLevel, dstX, dstY, dstZ, w, h, d);
    });
  }
}

extern "C" void APIENTRY glGetTextureSubImage(GLuint texture, GLint level,
                                              GLint x, GLint y, GLint z,
                                              GLsizei w, GLsizei h, GLsizei d,
                                              GLenum format, GLenum type,
                                              GLsizei size, void *pixels) {
  GV_REAL(glGetTextureSubImage);
  real(texture, level, x, y, z, w, h, d, format, type, size, pixels);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // Compares the caller's whole buffer. Bytes that the read leaves alone cannot cause a
    // mismatch, because a checking replay starts from the frame's bytes.
    RecordReadBack(pixels, static_cast<std::size_t>(size),
                   [=](SReplayState &s, void *out) {
                     real(N(s, t), level, x, y, z, w, h, d, format, type, size,
                          out);
                   });
  }
}

extern "C" void APIENTRY glGetCompressedTextureSubImage(
    GLuint texture, GLint level, GLint x, GLint y, GLint z, GLsizei w,
    GLsizei h, GLsizei d, GLsizei size, void *pixels) {
  GV_REAL(glGetCompressedTextureSubImage);
  real(texture, level, x, y, z, w, h, d, size, pixels);
  if (Recording()) {
    const SName t = Name(kTexture, texture);
    // As for the uncompressed read; `size` again is the caller's buffer size.
    RecordReadBack(pixels, static_cast<std::size_t>(size),
                   [=](SReplayState &s, void *out) {
                     real(N(s, t), level, x, y, z, w, h, d, size, out);
                   });
  }
}

// The executor looks up an extension's entry point through EGL: the
// recorded one answers for the entry points defined here.
extern "C" __eglMustCastToProperFunctionPointerType EGLAPIENTRY
eglGetProcAddress(const char *name) {
  // Used for names that are not GL functions and for those the default search does not find.
  GV_REAL(eglGetProcAddress);
  // The default search order reaches the functions defined here before the driver's, provided that
  // they are visible to the dynamic linker. Without this, an extension's calls would go to the
  // driver unrecorded.
  void *own = dlsym(RTLD_DEFAULT, name);
  if (own && std::strncmp(name, "gl", 2) == 0)
    return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(own);
  return real(name);
}

namespace benchgl {

// The state exists from the start, so that recording can fill it at once.
CGlFrame::CGlFrame() : m_state(std::make_unique<SReplayState>()) {}

CGlFrame::~CGlFrame() {
  // Needs the frame's context to be current. The replay's other objects were already deleted at
  // the end of each replay.
  if (m_state->constants)
    glDeleteBuffers(1, &m_state->constants);
}

std::size_t CGlFrame::DataBytes() const {
  // Includes the gaps left by the alignment, so it is the size of the constants on the device.
  return m_state->constantBytes.size();
}

// Runs the recorded calls in order and leaves behind no objects of its own. It returns false only
// when a checked read-back differs, and `passes`, when given, receives the seconds before, in and
// after the scene. The context the frame was captured in has to be current.
bool CGlFrame::Replay(std::string *error, std::array<double, 3> *passes) {
  SReplayState &s = *m_state;
  // Checks until a replay has agreed with the frame; later ones skip the comparison and cost less.
  s.check = !m_checked;
  s.mismatch.clear();
  // The passes end after the last draw before the scene's first and after
  // the scene's last.
  std::array<std::size_t, 2> ends = {0, 0};
  // The scene is the span of calls from the first Lit or Emissive draw to the last one; other
  // draws between them count as part of it.
  for (std::size_t d = 0; d < m_loads.size(); ++d)
    if (m_loads[d].Class == SDrawLoad::Lit ||
        m_loads[d].Class == SDrawLoad::Emissive) {
      // True only at the first scene draw, while ends[1] is still 0. If the scene starts with draw
      // 0, ends[0] stays 0 and the first pass is empty.
      if (ends[1] == 0 && d > 0)
        ends[0] = m_drawCalls[d - 1] + 1;
      // One past the draw's own call, and moved on by each further scene draw. With scene draws at
      // calls 10 and 25 it ends as 26.
      ends[1] = m_drawCalls[d] + 1;
    }
  using Clock = std::chrono::steady_clock;
  Clock::time_point start = Clock::now();
  for (std::size_t c = 0; c < m_calls.size(); ++c) {
    if (passes)
      for (std::size_t p = 0; p < 2; ++p)
        if (c == ends[p]) {
          // Waits for the device, so that the time of a pass includes its drawing and not just the
          // issuing of its calls. Without `passes` these waits are left out and the replay runs
          // undivided.
          glFinish();
          const Clock::time_point now = Clock::now();
          (*passes)[p] = std::chrono::duration<double>(now - start).count();
          // The next pass is timed from here, so the time spent in glFinish belongs to the pass it
          // ends.
          start = now;
        }
    m_calls[c](s);
  }
  // What the frame made and kept (a framebuffer it cached) goes with the
  // replay.
  for (std::size_t i = 0; i < s.slots.size(); ++i)
    if (s.alive[i]) {
      // Clearing alive afterwards readies the slot for the next replay, whose maker writes a new
      // name into it.
      DeleteObject(s.slotKinds[i], s.slots[i]);
      s.alive[i] = false;
    }
  // The executor's own constant bindings again, as it left them.
  for (const auto &[index, range] : s.lastUniform)
    glBindBufferRange(GL_UNIFORM_BUFFER, index, std::get<0>(range),
                      std::get<1>(range), std::get<2>(range));
  // Without this wait, the clock below and a caller's own timing would stop while the device is
  // still working.
  glFinish();
  if (passes)
    (*passes)[2] = std::chrono::duration<double>(Clock::now() - start).count();
  m_checked = true;
  if (s.check && !s.mismatch.empty()) {
    if (error)
      *error = "the replay of the frame is not the frame: " + s.mismatch;
    // The next replay checks again, so a frame that once failed is not taken as good by a later
    // call.
    m_checked = false;
    return false;
  }
  return true;
}

double CGlFrame::SecondsPerReplay(int least, double seconds, std::string *error,
                                  double *cpuSeconds) {
  // Each run is one Replay, so a mismatch reaches the caller through `error`. The repeating and
  // the timing are left to the harness.
  return gvbench::SecondsPerRun([this, error] { return Replay(error); }, least,
                                seconds, cpuSeconds);
}

void BeginCapture() {
  // Starts with a new frame, and drops one whose capture was never ended. What is known of
  // textures, sources and the unpack state is kept, since it describes the context and not the
  // frame.
  SRecorder &r = Recorder();
  r.frame = CGlFrameRecorder::NewFrame();
  r.error.clear();
  for (auto &made : r.made)
    made.clear();
  r.targets.clear();
  // Set last, when the frame that the entry points write to is in place.
  r.recording = true;
}

std::unique_ptr<CGlFrame> EndCapture(std::string *error) {
  SRecorder &r = Recorder();
  // Switched off before anything else: the clean-up below goes through the entry points here,
  // which would otherwise record it or fail the capture.
  r.recording = false;
  if (r.samplesQuery)
    glDeleteQueries(1, &r.samplesQuery);
  // Back to 0, so that the next capture makes a query in its own context.
  r.samplesQuery = 0;
  for (const auto &[vertex, copy] : r.feedback)
    if (copy.program)
      glDeleteProgram(copy.program);
  // Later captures build their copies again, as program names may have changed hands by then.
  r.feedback.clear();
  if (r.feedbackBuffer)
    glDeleteBuffers(1, &r.feedbackBuffer);
  r.feedbackBuffer = 0;
  // Reset together with the buffer; a stale size would make FeedbackBuffer skip the allocation for
  // a new one.
  r.feedbackSize = 0;
  // Taken out of the recorder in any case, so a failed capture is freed here and a second call
  // finds none.
  std::unique_ptr<CGlFrame> frame = std::move(r.frame);
  if (!frame || !r.error.empty()) {
    if (error)
      *error = frame ? r.error : "no capture was begun";
    return nullptr;
  }
  SReplayState &s = CGlFrameRecorder::State(*frame);
  // GL does not accept storage of size 0, so a frame without uniform ranges gets no buffer.
  if (!s.constantBytes.empty()) {
    glCreateBuffers(1, &s.constants);
    // All the constants go up in one piece before the first replay, so replays spend no time
    // uploading them. With flags of 0 the storage can be neither mapped nor updated by the client.
    glNamedBufferStorage(s.constants,
                         static_cast<GLsizeiptr>(s.constantBytes.size()),
                         s.constantBytes.data(), 0);
  }
  return frame;
}

} // namespace benchgl

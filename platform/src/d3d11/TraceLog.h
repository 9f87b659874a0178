// TraceLog.h: the recording executor's record: every executor call in a
// compact stored form, draw snapshots, and the printer that turns both into
// text when a test asks. Stored forms and printing follow from the call
// list, so a new call needs no code here unless it brings a new argument
// type.
//
// The record keeps the current frame and the previous one (a frame ends at
// Present), or every frame when asked; memory of a dropped frame is reused.
#ifndef GV_PLATFORM_SRC_D3D11_TRACELOG_H
#define GV_PLATFORM_SRC_D3D11_TRACELOG_H

#include "platform/src/d3d11/Executor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace platform::d3d11 {

// What every handle of the recording executor points at.
struct SNamed {
  // NameOf reads this through an unchecked cast, so whatever a handle's pointer refers to has to
  // be an SNamed object while the handle can still be recorded.
  SObjectName name;
};

// A null handle gives a default-constructed name instead of being dereferenced. For the rest the
// cast trusts the handle to come from the recording executor.
template <class Tag> SObjectName NameOf(THandle<Tag> handle) {
  return handle ? static_cast<const SNamed *>(handle.p)->name : SObjectName{};
}

// A run of values stored in a frame's arena.
template <class T> struct TArenaSpan {
  // In bytes from the start of the arena. An offset stays valid when the arena moves to a larger
  // block, where a pointer would dangle.
  std::uint32_t offset = 0;
  // In elements, not bytes. The default of zero is the stored form of an empty run.
  std::uint32_t count = 0;
};

// Bytes that grow without being cleared first; their capacity is kept when
// they are emptied.
class CArena {
public:
  // The pointer holds only until the next Grow, which may move the bytes. Take it after reserving,
  // as Put and PutSpan do.
  std::byte *data() { return m_bytes.get(); }
  const std::byte *data() const { return m_bytes.get(); }
  std::size_t size() const { return m_size; }
  void clear() { m_size = 0; }
  // Room for `size` more bytes at an offset aligned to `alignment`.
  std::uint32_t Grow(std::size_t size, std::size_t alignment) {
    // Rounds the end up to a multiple of the alignment: with 13 bytes used and an alignment of 8,
    // (13 + 7) / 8 * 8 gives 16. The skipped bytes are left unset.
    const std::size_t offset = (m_size + alignment - 1) / alignment * alignment;
    // A request that ends exactly at the capacity still fits without a move.
    if (offset + size > m_capacity)
      Reallocate(offset + size);
    m_size = offset + size;
    // Offsets are kept in 32 bits, so the bytes of one frame have to stay below 4 GiB for offsets
    // to stay distinct.
    return static_cast<std::uint32_t>(offset);
  }

private:
  void Reallocate(std::size_t needed) {
    // At least doubles, starting from 4096, so that many small calls cause few moves. With a
    // capacity of 4096 and 10000 bytes needed, it goes to 8192 and then to 16384.
    std::size_t capacity = std::max<std::size_t>(m_capacity * 2, 4096);
    while (capacity < needed)
      capacity *= 2;
    // This form of new leaves the bytes uninitialized, which spares clearing memory that is about
    // to be written.
    std::unique_ptr<std::byte[]> bytes(new std::byte[capacity]);
    // Before the first allocation m_bytes is null, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (m_size)
      std::memcpy(bytes.get(), m_bytes.get(), m_size);
    // Frees the old block, so this has to follow the copy.
    m_bytes = std::move(bytes);
    m_capacity = capacity;
  }

  std::unique_ptr<std::byte[]> m_bytes;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

// A frame: calls, snapshots and the bytes they refer to.
struct SFrame {
  struct SEntry {
    // Also tells which argument pack lies at the offset. The bytes carry no type of their own, so
    // reading them as another call's pack would give nonsense.
    ECall call;
    std::uint32_t offset; // of the stored arguments
  };
  CArena arena;
  std::vector<SEntry> entries;
  std::vector<std::uint32_t> draws; // arena offsets of SDrawRecord

  // The three are emptied together because entries and draws hold offsets into the arena. The
  // vectors keep their capacity as the arena does, so a reused frame seldom allocates.
  void Clear() {
    arena.clear();
    entries.clear();
    draws.clear();
  }

  std::uint32_t Reserve(std::size_t size, std::size_t alignment) {
    return arena.Grow(size, alignment);
  }
  // The value must not live in this arena, because Reserve may free the block it refers to before
  // the copy is made.
  template <class T> std::uint32_t Put(const T &value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::uint32_t offset = Reserve(sizeof(T), alignof(T));
    std::memcpy(arena.data() + offset, &value, sizeof(T));
    return offset;
  }
  // Copies the bytes out instead of handing out a reference, so the result outlives later growth.
  // The type must be the one that was stored, and the offset is not checked.
  template <class T> T Get(std::uint32_t offset) const {
    T value;
    std::memcpy(&value, arena.data() + offset, sizeof(T));
    return value;
  }
  template <class T, class U = T>
  TArenaSpan<T> PutSpan(std::span<const U> values) {
    // Returns early so that nothing is reserved and memcpy does not see the null data pointer that
    // an empty span may have.
    if (values.empty())
      return {};
    const std::uint32_t offset = Reserve(sizeof(T) * values.size(), alignof(T));
    // Equal types are copied in one block. Otherwise each element is cast to the stored type
    // first, since the two may differ in size or representation.
    if constexpr (std::is_same_v<T, U>) {
      std::memcpy(arena.data() + offset, values.data(),
                  sizeof(T) * values.size());
    } else {
      for (std::size_t i = 0; i < values.size(); ++i) {
        const T v = static_cast<T>(values[i]);
        std::memcpy(arena.data() + offset + i * sizeof(T), &v, sizeof(T));
      }
    }
    return {offset, static_cast<std::uint32_t>(values.size())};
  }
  // The index is not checked against the count. For a run of 4-byte values at offset 16, element 3
  // is read from offset 28.
  template <class T> T At(TArenaSpan<T> span, std::uint32_t i) const {
    return Get<T>(span.offset + i * static_cast<std::uint32_t>(sizeof(T)));
  }
};

// ---- Stored forms of argument types.
struct SStoredViewDesc {
  SObjectName name;
  // The description's handle is turned into a name while recording, so printing does not follow a
  // handle whose object may be gone by then.
  SObjectName resource;
  DXGI_FORMAT format;
  UINT firstMip, mipCount, firstSlice, sliceCount;
};
struct SStoredLayoutDesc {
  SObjectName name;
  UINT elements;
};
struct SStoredBox {
  // Tells a null box pointer from a box whose fields are all zero; the box is zeroed when this is
  // false.
  bool present;
  D3D11_BOX box;
};
struct SStoredData {
  // Whether the pointer was non-null. The data behind it is not copied, so the record cannot show
  // its contents.
  bool present;
};
struct SSkipped {};
struct SStoredCount {
  UINT count;
};

// Chosen by the exact parameter type of the executor method, reference and const included. A
// specialization for `const SViewDesc &` would not serve a parameter declared as plain SViewDesc.
template <class T> struct TStore {
  using Stored = std::remove_cvref_t<T>;
  // Stops a type that cannot be copied byte for byte from slipping in without a specialization. A
  // raw pointer passes, and is kept as a pointer, so what it points at must outlive the record.
  static_assert(std::is_trivially_copyable_v<Stored>);
  static Stored Make(SFrame &, const Stored &value) { return value; }
};
template <class Tag> struct TStore<THandle<Tag>> {
  using Stored = SObjectName;
  static Stored Make(SFrame &, THandle<Tag> h) { return NameOf(h); }
};
template <class Tag> struct TStore<std::span<const THandle<Tag>>> {
  using Stored = TArenaSpan<SObjectName>;
  // Null handles keep their place as default names, so a position in the stored run is still the
  // position in the caller's span. The slots are reserved in one step and then filled, and an
  // empty span gives a count of zero.
  static Stored Make(SFrame &frame, std::span<const THandle<Tag>> values) {
    const std::uint32_t offset = frame.Reserve(
        sizeof(SObjectName) * values.size(), alignof(SObjectName));
    for (std::size_t i = 0; i < values.size(); ++i) {
      const SObjectName n = NameOf(values[i]);
      std::memcpy(frame.arena.data() + offset + i * sizeof(SObjectName), &n,
                  sizeof n);
    }
    return {offset, static_cast<std::uint32_t>(values.size())};
  }
};
template <> struct TStore<std::span<const UINT>> {
  using Stored = TArenaSpan<UINT>;
  // Copies the elements, because a stored span would still point into the caller's array after the
  // call has returned.
  static Stored Make(SFrame &f, std::span<const UINT> v) {
    return f.PutSpan<UINT>(v);
  }
};
template <> struct TStore<std::span<const D3D11_VIEWPORT>> {
  using Stored = TArenaSpan<D3D11_VIEWPORT>;
  static Stored Make(SFrame &f, std::span<const D3D11_VIEWPORT> v) {
    return f.PutSpan<D3D11_VIEWPORT>(v);
  }
};
template <> struct TStore<std::span<const D3D11_RECT>> {
  using Stored = TArenaSpan<D3D11_RECT>;
  static Stored Make(SFrame &f, std::span<const D3D11_RECT> v) {
    return f.PutSpan<D3D11_RECT>(v);
  }
};
template <> struct TStore<std::span<const SSubresourceData>> {
  using Stored = SStoredCount;
  // Keeps just how many subresources were passed; their data and pitches do not reach the record.
  static Stored Make(SFrame &, std::span<const SSubresourceData> v) {
    return {static_cast<UINT>(v.size())};
  }
};
template <> struct TStore<const SViewDesc &> {
  using Stored = SStoredViewDesc;
  static Stored Make(SFrame &, const SViewDesc &d) {
    return {d.name,     NameOf(d.resource), d.format,    d.firstMip,
            d.mipCount, d.firstSlice,       d.sliceCount};
  }
};
template <> struct TStore<const SShaderDesc &> {
  using Stored = SObjectName;
  static Stored Make(SFrame &, const SShaderDesc &d) { return d.name; }
};
template <> struct TStore<const SInputLayoutDesc &> {
  using Stored = SStoredLayoutDesc;
  static Stored Make(SFrame &, const SInputLayoutDesc &d) {
    return {d.name, static_cast<UINT>(d.elements.size())};
  }
};
template <> struct TStore<const D3D11_BOX *> {
  using Stored = SStoredBox;
  static Stored Make(SFrame &, const D3D11_BOX *b) {
    return {b != nullptr, b ? *b : D3D11_BOX{}};
  }
};
template <> struct TStore<const void *> {
  using Stored = SStoredData;
  static Stored Make(SFrame &, const void *p) { return {p != nullptr}; }
};
template <> struct TStore<SMapped *> {
  using Stored = SSkipped;
  // The empty form still takes a place in the pack, which keeps the pack in step with the method's
  // parameter list.
  static Stored Make(SFrame &, SMapped *) { return {}; }
};

// ---- Printing of stored forms; false when nothing was printed.
bool PrintArgument(std::string &out, const SFrame &, UINT v);
// Print picks among these by stored type. An unscoped enum without its own overload would go to an
// integer one by promotion and print as a bare number.
bool PrintArgument(std::string &out, const SFrame &, INT v);
bool PrintArgument(std::string &out, const SFrame &, FLOAT v);
bool PrintArgument(std::string &out, const SFrame &, UINT8 v);
bool PrintArgument(std::string &out, const SFrame &, DXGI_FORMAT v);
bool PrintArgument(std::string &out, const SFrame &,
                   D3D11_PRIMITIVE_TOPOLOGY v);
bool PrintArgument(std::string &out, const SFrame &, D3D11_MAP v);
bool PrintArgument(std::string &out, const SFrame &, ORV_SHADER_STAGE v);
bool PrintArgument(std::string &out, const SFrame &, ORV_HAZARD v);
bool PrintArgument(std::string &out, const SFrame &, SObjectName v);
bool PrintArgument(std::string &out, const SFrame &, const SColor &v);
bool PrintArgument(std::string &out, const SFrame &, const SSwizzle &v);
bool PrintArgument(std::string &out, const SFrame &, const char *v);
bool PrintArgument(std::string &out, const SFrame &, HWND v);
bool PrintArgument(std::string &out, const SFrame &, const SResourceDesc &v);
bool PrintArgument(std::string &out, const SFrame &, const SStoredViewDesc &v);
bool PrintArgument(std::string &out, const SFrame &,
                   const SStoredLayoutDesc &v);
bool PrintArgument(std::string &out, const SFrame &, const SStoredBox &v);
bool PrintArgument(std::string &out, const SFrame &, const SStoredData &v);
bool PrintArgument(std::string &out, const SFrame &, const SStoredCount &v);
bool PrintArgument(std::string &out, const SFrame &, SSkipped);
bool PrintArgument(std::string &out, const SFrame &,
                   const D3D11_SAMPLER_DESC &v);
bool PrintArgument(std::string &out, const SFrame &,
                   const D3D11_RASTERIZER_DESC &v);
bool PrintArgument(std::string &out, const SFrame &,
                   const D3D11_DEPTH_STENCIL_DESC &v);
bool PrintArgument(std::string &out, const SFrame &, const D3D11_BLEND_DESC &v);
// A stored run is just an offset and a count, so these overloads need the frame to find the
// elements.
bool PrintArgument(std::string &out, const SFrame &f,
                   TArenaSpan<SObjectName> v);
bool PrintArgument(std::string &out, const SFrame &f, TArenaSpan<UINT> v);
bool PrintArgument(std::string &out, const SFrame &f,
                   TArenaSpan<D3D11_VIEWPORT> v);
bool PrintArgument(std::string &out, const SFrame &f, TArenaSpan<D3D11_RECT> v);

std::string ObjectNameText(SObjectName name);

// The stored arguments of one call: a plain aggregate, so that it can be
// copied into the arena byte for byte.
template <class... T> struct TPack {
  // Ends the recursion: the empty pack has nothing to visit.
  template <class F> void ForEach(F &&) const {}
};
// Holds the first argument and nests the rest, so visiting head and then tail follows parameter
// order. The pack must stay trivially copyable for SFrame::Put, which std::tuple does not promise.
template <class H, class... T> struct TPack<H, T...> {
  H head;
  TPack<T...> tail;
  template <class F> void ForEach(F &&f) const {
    f(head);
    tail.ForEach(f);
  }
};
// Has to be declared before the template below. The last step of that recursion passes no
// arguments, so argument-dependent lookup could not find a later declaration.
inline TPack<> MakePack() { return {}; }
template <class H, class... T> TPack<H, T...> MakePack(H head, T... tail) {
  return {head, MakePack(tail...)};
}

template <class M> struct TCallTraits;
// Splits a method's type into its parameters; the result type is matched but not recorded. A const
// or noexcept method does not match and so fails to compile.
template <class C, class R, class... P> struct TCallTraits<R (C::*)(P...)> {
  using Stored = TPack<typename TStore<P>::Stored...>;

  static void Record(SFrame &frame, ECall call, P... args) {
    // Arguments are converted first, so runs of values enter the arena before the pack that refers
    // to them. The order among the arguments is unspecified, which does no harm because each run
    // carries its own offset.
    const Stored stored = MakePack(TStore<P>::Make(frame, args)...);
    const std::uint32_t offset = frame.Put(stored);
    // Pushed last, so an entry refers to a pack that is already complete.
    frame.entries.push_back({call, offset});
  }

  // "Name(a, b)"; a leading stage becomes a prefix ("PSSetShader(...)").
  static void Print(std::string &out, const SFrame &frame, const char *name,
                    std::uint32_t offset) {
    // The traits must be those of the call that recorded this offset, since the type decides how
    // many bytes are read and what they mean.
    const Stored stored = frame.Get<Stored>(offset);
    bool first = true;
    bool opened = false;
    // Writes the name and the bracket once, however often it is called. Delaying it leaves room
    // for a stage prefix in front of the name.
    auto open = [&] {
      if (opened)
        return;
      opened = true;
      out += name;
      out += '(';
    };
    stored.ForEach([&](const auto &value) {
      using V = std::remove_cvref_t<decltype(value)>;
      if constexpr (std::is_same_v<V, ORV_SHADER_STAGE>) {
        // Once the bracket is open, a stage is printed as an ordinary argument.
        if (!opened) {
          out += StageName(value);
          open();
          return;
        }
      }
      open();
      // Printed aside first, so that an argument without text adds no comma: "a", nothing and "b"
      // come out as "a, b".
      std::string text;
      if (!PrintArgument(text, frame, value))
        return;
      if (!first)
        out += ", ";
      first = false;
      out += text;
    });
    // Covers a call that has no arguments, which still has to read "Name()".
    open();
    out += ')';
  }
};

// The recorded calls and snapshots of an executor.
class CTraceLog {
public:
  SFrame &Current() { return m_frames[m_current]; }

  // The call is a template argument because it selects the parameter types at compile time. The
  // arguments are then converted to the types the executor method declares.
  template <ECall Call, class... A> void Record(A &&...args);

  // Ends the frame at Present: the previous frame is dropped unless every
  // frame is kept.
  void EndFrame(bool keepEverything);
  void Clear();

  // The kept frames, oldest first.
  const SFrame &Previous() const { return m_frames[1 - m_current]; }
  const SFrame &Latest() const { return m_frames[m_current]; }

  // One line per call of `frame`.
  static void PrintCalls(const SFrame &frame, std::vector<std::string> *lines);
  static std::string PrintCall(const SFrame &frame, std::size_t entry);

private:
  SFrame m_frames[2];
  // Index of the frame being recorded, 0 or 1. Previous relies on that range when it takes 1 -
  // m_current as the other frame.
  unsigned m_current = 0;
};

// Which interface declares each call.
template <ECall Call> struct TCallOf;
// Expanded once for each device call in the included list. The enumerator and the method must
// share a name, and the method must not be overloaded, or taking its address would be ambiguous.
#define GV_DEVICE_CALL(result, name, parameters, arguments)                    \
  template <> struct TCallOf<ECall::name> {                                    \
    using Traits = TCallTraits<decltype(&IDeviceExecutor::name)>;              \
  };
#define GV_CONTEXT_CALL(result, name, parameters, arguments)                   \
  template <> struct TCallOf<ECall::name> {                                    \
    using Traits = TCallTraits<decltype(&IContextExecutor::name)>;             \
  };
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL

// The call is passed on as a run-time value too, because the entry needs it to find the same
// traits again when printing.
template <ECall Call, class... A> void CTraceLog::Record(A &&...args) {
  TCallOf<Call>::Traits::Record(Current(), Call, std::forward<A>(args)...);
}

} // namespace platform::d3d11

#endif

// D3DX9TestSupport.h: compiling with D3DX 9 in tests, and a reader of
// constant tables that works from the published byte layout alone.
#ifndef GV_TESTS_PLATFORM_D3DX9TESTSUPPORT_H
#define GV_TESTS_PLATFORM_D3DX9TESTSUPPORT_H

#include <d3dx9.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace d3dx9test {

// The outcome of one compilation, held as plain copies so that no D3DX object has to outlive the
// call. A vector stays empty when the compiler returned no such buffer.
struct Compiled {
  HRESULT hr = E_FAIL;
  std::vector<std::uint8_t> shader;
  std::vector<std::uint8_t> table;
  std::string messages;
  bool hadMessages = false;
  bool messagesEndWithNul = false;
};

// Copies the bytes before releasing the buffer, because the pointer leads into memory the buffer
// owns. A null buffer leaves the output as it was.
inline void Take(ID3DXBuffer *buffer, std::vector<std::uint8_t> *out) {
  if (!buffer)
    return;
  const auto *p = static_cast<const std::uint8_t *>(buffer->GetBufferPointer());
  out->assign(p, p + buffer->GetBufferSize());
  buffer->Release();
}

// Consumes the caller's reference to each object that isn't null, whatever the result code, so the
// caller must not use or release them afterwards.
inline Compiled Finish(HRESULT hr, ID3DXBuffer *shader, ID3DXBuffer *errors,
                       ID3DXConstantTable *table) {
  Compiled out;
  out.hr = hr;
  Take(shader, &out.shader);
  if (table) {
    const auto *p =
        static_cast<const std::uint8_t *>(table->GetBufferPointer());
    out.table.assign(p, p + table->GetBufferSize());
    table->Release();
  }
  if (errors) {
    // Tells a missing message buffer apart from one that exists but holds no text.
    out.hadMessages = true;
    const char *text = static_cast<const char *>(errors->GetBufferPointer());
    out.messages.assign(text, errors->GetBufferSize());
    out.messagesEndWithNul = text[errors->GetBufferSize()] == '\0';
    errors->Release();
  }
  return out;
}

inline Compiled Compile(const std::string &text, const char *profile,
                        DWORD flags = 0, const D3DXMACRO *macros = nullptr,
                        ID3DXInclude *include = nullptr,
                        const char *entry = "Main") {
  // All three start as null, which is how Finish recognises the outputs the compiler did not fill.
  ID3DXBuffer *shader = nullptr;
  ID3DXBuffer *errors = nullptr;
  ID3DXConstantTable *table = nullptr;
  const HRESULT hr = D3DXCompileShader(
      text.data(), static_cast<UINT>(text.size()), macros, include, entry,
      profile, flags, &shader, &errors, &table);
  return Finish(hr, shader, errors, table);
}

// Records the include callbacks and serves texts from a table.
class RecordingInclude : public ID3DXInclude {
public:
  struct Call {
    D3DXINCLUDE_TYPE type;
    std::string name;
    const void *parent;
  };

  HRESULT STDMETHODCALLTYPE Open(D3DXINCLUDE_TYPE type, LPCSTR name,
                                 LPCVOID parent, LPCVOID *data,
                                 UINT *bytes) override {
    // Recorded before the lookup, so a request for an unknown name shows up in opens too, though
    // it adds nothing to returned.
    opens.push_back({type, name, parent});
    for (auto &file : files)
      if (file.first == name) {
        // Each text gets its own heap string. A short std::string may keep its characters inside
        // the object, so storing strings directly in the vector would move them when it grows and
        // leave earlier pointers dangling.
        texts.push_back(std::make_unique<std::string>(file.second));
        *data = texts.back()->data();
        *bytes = static_cast<UINT>(texts.back()->size());
        returned.push_back(*data);
        return S_OK;
      }
    return D3DXERR_INVALIDDATA;
  }

  // Only notes the pointer and frees nothing: the texts live as long as this object, so closed can
  // still be compared with returned.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override {
    closed.push_back(data);
    return S_OK;
  }

  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::unique_ptr<std::string>> texts;
  std::vector<Call> opens;
  std::vector<const void *> returned;
  std::vector<const void *> closed;
};

// ---- The constant table, read byte by byte ----

struct TableType {
  unsigned typeClass = 0, type = 0, rows = 0, columns = 0, elements = 0;
  std::vector<std::pair<std::string, TableType>> members;
};

struct TableEntry {
  std::string name;
  unsigned set = 0, index = 0, count = 0;
  TableType type;
};

struct Table {
  std::uint32_t size = 0, version = 0, flags = 0;
  std::string creator, target;
  std::vector<TableEntry> entries;

  const TableEntry *Find(const std::string &name) const {
    for (const TableEntry &e : entries)
      if (e.name == name)
        return &e;
    return nullptr;
  }
};

// Positions in the table are byte offsets from its start. Each read goes through Check, so a
// malformed table ends in an exception and not in a read outside the vector.
class TableReader {
public:
  explicit TableReader(const std::vector<std::uint8_t> &bytes)
      : m_bytes(bytes) {}

  // Reads the header, seven 32-bit fields in 28 bytes, and then follows its offsets to the strings
  // and the constant records.
  Table Read() {
    Table t;
    t.size = U32(0);
    const std::uint32_t creator = U32(4);
    t.version = U32(8);
    const std::uint32_t constants = U32(12);
    const std::uint32_t infos = U32(16);
    t.flags = U32(20);
    const std::uint32_t target = U32(24);
    t.creator = Text(creator);
    t.target = Text(target);
    for (std::uint32_t i = 0; i < constants; ++i) {
      // Each record takes 20 bytes: with infos at 28, the third one (i = 2) starts at 68. Bytes
      // 10-11 and 16-19 of a record are not read.
      const std::size_t at = infos + 20 * std::size_t(i);
      TableEntry e;
      e.name = Text(U32(at));
      e.set = U16(at + 4);
      e.index = U16(at + 6);
      e.count = U16(at + 8);
      e.type = Type(U32(at + 12), 0);
      t.entries.push_back(std::move(e));
    }
    return t;
  }

private:
  // Calls itself for each member of a struct. The outermost type has depth 0 and depth 9 throws,
  // so a member whose offset leads back to its own type can't recurse without end.
  TableType Type(std::size_t at, int depth) {
    if (depth > 8)
      throw std::runtime_error("types nest too deeply");
    TableType t;
    t.typeClass = U16(at);
    t.type = U16(at + 2);
    t.rows = U16(at + 4);
    t.columns = U16(at + 6);
    t.elements = U16(at + 8);
    const unsigned members = U16(at + 10);
    const std::uint32_t memberInfo = U32(at + 12);
    for (unsigned m = 0; m < members; ++m) {
      // A member record is a pair of 32-bit offsets, name first and type second, hence the step of
      // 8.
      const std::size_t info = memberInfo + 8 * std::size_t(m);
      t.members.emplace_back(Text(U32(info)), Type(U32(info + 4), depth + 1));
    }
    return t;
  }

  // The end itself is allowed: in 28 bytes a 32-bit read at 24 passes and one at 25 throws.
  void Check(std::size_t at, std::size_t size) const {
    if (at + size > m_bytes.size())
      throw std::runtime_error("read past the table's end");
  }
  std::uint32_t U32(std::size_t at) const {
    Check(at, 4);
    // Low byte first, so 1C 00 00 00 reads as 28. Assembling it by hand makes alignment and the
    // host's byte order irrelevant.
    return std::uint32_t(m_bytes[at]) | std::uint32_t(m_bytes[at + 1]) << 8 |
           std::uint32_t(m_bytes[at + 2]) << 16 |
           std::uint32_t(m_bytes[at + 3]) << 24;
  }
  unsigned U16(std::size_t at) const {
    Check(at, 2);
    return unsigned(m_bytes[at]) | unsigned(m_bytes[at + 1]) << 8;
  }
  std::string Text(std::size_t at) const {
    std::string s;
    for (;; ++at) {
      // Checked for each character, so a string with no terminating zero throws at the end of the
      // table.
      Check(at, 1);
      if (m_bytes[at] == 0)
        return s;
      s += static_cast<char>(m_bytes[at]);
    }
  }

  // A reference, not a copy: the bytes must outlive the reader. ReadTable's result holds copies
  // and has no such tie.
  const std::vector<std::uint8_t> &m_bytes;
};

inline Table ReadTable(const std::vector<std::uint8_t> &bytes) {
  return TableReader(bytes).Read();
}

} // namespace d3dx9test

#endif

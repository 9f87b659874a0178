// ShaderBlob.cpp: byte form of the Direct3D 9 shader blob.
#include "platform/src/d3dx9/ShaderBlob.h"

#include "platform/src/hlsl/ByteStream.h"

#include <utility>

namespace platform::d3dx9 {

namespace {

using hlsl::ByteReader;
using hlsl::ByteWriter;

// Turns a compiled shader and its register map into one block of bytes and back. The writer puts
// down the version, a placeholder for the length, the container and the register rows, then fills
// in the length. The parser reads the fields in the same order, so a change to one side needs the
// same change on the other. It builds a local blob and moves it to the caller only after the last
// check, so a failure leaves *out untouched.
constexpr std::uint32_t kVertexToken = 0xfffe0000u;
constexpr std::uint32_t kPixelToken = 0xffff0000u;
// A register never holds more than this many components.
constexpr std::uint32_t kRegisterComponents = 4;
// Register indices of Direct3D 9 fit in 16 bits.
constexpr std::uint32_t kRegisterLimit = 0x10000;
// The version token and the length.
constexpr std::size_t kHeaderSize = 8;

// The bound follows RegisterSet, whose last value is Sampler, 3; a new register set has to raise
// it.
bool ValidSet(std::uint32_t v) { return v <= 3; }
bool ValidScalar(std::uint32_t v) { return v <= 3 || v == 19 || v == 39; }
bool ValidDimension(std::uint32_t v) { return v <= 10; }

} // namespace

// Pixel profile 3.0 gives 0xffff0000 | 3 << 8 | 0 = 0xffff0300. The masks keep each number within
// its byte, so neither can spill into the kind. Stages other than Pixel get the vertex kind.
std::uint32_t VersionToken(const hlsl::ShaderProfile &profile) {
  const std::uint32_t kind =
      profile.stage == hlsl::ShaderStage::Pixel ? kPixelToken : kVertexToken;
  return kind | (profile.major & 0xff) << 8 | (profile.minor & 0xff);
}

std::vector<std::uint8_t>
WriteShaderBlob(std::uint32_t version, const std::vector<std::uint8_t> &code,
                const std::vector<ShaderRegisters> &registers) {
  ByteWriter w;
  w.U32(version);
  w.U32(0); // the length, set below
  // No separate size is written for the container; ParseShaderBlob takes it from the container's
  // own header.
  w.Data().insert(w.Data().end(), code.begin(), code.end());
  w.U32(static_cast<std::uint32_t>(registers.size()));
  for (const ShaderRegisters &r : registers) {
    w.Str(r.name);
    w.Enum(r.set);
    w.U32(r.index);
    w.U32(r.count);
    w.Str(r.variable);
    w.U32(r.offset);
    w.U32(r.rows);
    w.U32(r.columns);
    w.Enum(r.scalar);
    w.U32(static_cast<std::uint32_t>(r.sources.size()));
    for (const RegisterSource &s : r.sources) {
      w.U32(s.offset);
      w.U32(s.components);
      w.Enum(s.scalar);
    }
    w.U32(r.textureBindPoint);
    w.U32(r.samplerBindPoint);
    w.Enum(r.dimension);
  }
  std::vector<std::uint8_t> &bytes = w.Data();
  const auto length = static_cast<std::uint32_t>(bytes.size());
  // Overwrites the placeholder in bytes 4 to 7, lowest byte first: a length of 0x1234 is stored as
  // 34 12 00 00.
  for (int i = 0; i < 4; ++i)
    bytes[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
  // `bytes` is a reference into the writer, so a plain return would copy the vector; the move
  // hands over its buffer.
  return std::move(bytes);
}

// Each byte is widened before its shift, since p[7] << 24 as an int could reach the sign bit.
// Reading by bytes also puts no alignment demand on `data`.
std::size_t ShaderBlobLength(const void *data) {
  const auto *p = static_cast<const std::uint8_t *>(data);
  return static_cast<std::size_t>(p[4]) | static_cast<std::size_t>(p[5]) << 8 |
         static_cast<std::size_t>(p[6]) << 16 |
         static_cast<std::size_t>(p[7]) << 24;
}

bool ParseShaderBlob(const void *data, std::size_t size, ShaderBlob *out,
                     std::string *error) {
  auto fail = [error](const std::string &why) {
    if (error)
      *error = why;
    return false;
  };
  if (!data)
    return fail("no data");
  const auto *bytes = static_cast<const std::uint8_t *>(data);
  ShaderBlob blob;
  std::uint32_t length = 0;
  // The reader sees no more than `size` bytes, so data shorter than the header fails in it instead
  // of being read past the end.
  ByteReader head(bytes, size < kHeaderSize ? size : kHeaderSize);
  if (!head.U32(&blob.version) || !head.U32(&length))
    return fail(head.Error());
  if ((blob.version & 0xffff0000u) != kVertexToken &&
      (blob.version & 0xffff0000u) != kPixelToken)
    return fail("not a Direct3D 9 shader");
  // The lower bound keeps `length - kHeaderSize` below from wrapping. Bytes beyond `length` are
  // allowed and ignored.
  if (length < kHeaderSize || length > size)
    return fail("the blob's length does not match the data");
  // The container's own header tells its size.
  const std::uint8_t *code = bytes + kHeaderSize;
  // The container's size is its third word: three reads go into the same variable, and the last
  // one stays.
  std::uint32_t codeSize = 0;
  ByteReader codeHead(code, length - kHeaderSize);
  if (!hlsl::IsShaderBytecode(code, length - kHeaderSize) ||
      !codeHead.U32(&codeSize) || !codeHead.U32(&codeSize) ||
      !codeHead.U32(&codeSize) || codeSize > length - kHeaderSize)
    return fail("no shader container in the blob");
  std::string why;
  if (!hlsl::ParseShaderBytecode(code, codeSize, &blob.code, &why))
    return fail(why);
  ByteReader r(code + codeSize, length - kHeaderSize - codeSize);
  const bool pixel = (blob.version & 0xffff0000u) == kPixelToken;
  if (pixel != (blob.code.profile.stage == hlsl::ShaderStage::Pixel))
    return fail("the version token does not match the shader's stage");

  // A row has at least 13 words; a source 3.
  std::uint32_t rows = 0;
  if (!r.Count(&rows, 13 * 4))
    return fail(r.Error());
  // The minimum row size given to Count ties the row count to the bytes left, before memory is set
  // aside for that many rows.
  blob.registers.resize(rows);
  for (ShaderRegisters &row : blob.registers) {
    std::uint32_t sources = 0;
    if (!r.Str(&row.name) || !r.Enum(&row.set, ValidSet) ||
        !r.U32(&row.index) || !r.U32(&row.count) || !r.Str(&row.variable) ||
        !r.U32(&row.offset) || !r.U32(&row.rows) || !r.U32(&row.columns) ||
        !r.Enum(&row.scalar, ValidScalar) || !r.Count(&sources, 3 * 4))
      return fail(r.Error());
    row.sources.resize(sources);
    for (RegisterSource &s : row.sources) {
      if (!r.U32(&s.offset) || !r.U32(&s.components) ||
          !r.Enum(&s.scalar, ValidScalar))
        return fail(r.Error());
      if (s.components == 0 || s.components > kRegisterComponents)
        return fail("a register source has a bad component count");
    }
    if (!r.U32(&row.textureBindPoint) || !r.U32(&row.samplerBindPoint) ||
        !r.Enum(&row.dimension, ValidDimension))
      return fail(r.Error());
    // The index is tested first, so the subtraction cannot wrap, and no sum is formed that could
    // overflow. Index 0xffff with count 1 passes, with count 2 it fails.
    if (row.count == 0 || row.index >= kRegisterLimit ||
        row.count > kRegisterLimit - row.index)
      return fail("a register range is out of bounds");
    // Constants need one source for each register; sampler rows are exempt because they feed bind
    // points instead.
    if (row.set != RegisterSet::Sampler && row.sources.size() != row.count)
      return fail("a constant's register sources do not match its count");
  }
  if (r.Left() != 0)
    return fail("trailing bytes after the register map");
  *out = std::move(blob);
  return true;
}

} // namespace platform::d3dx9

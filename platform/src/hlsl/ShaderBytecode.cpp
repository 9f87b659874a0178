// ShaderBytecode.cpp: byte form of the compiled-shader container.
//
// Little-endian 32-bit words and length-prefixed strings after a header of
// magic "GVSB", format version and total size. The reader checks each
// length and count against the remaining bytes before it allocates.
#include "platform/src/hlsl/ShaderBytecode.h"

#include "platform/src/hlsl/ByteStream.h"

#include <cstring>
#include <utility>

namespace platform::hlsl {

namespace {

// Turns a ShaderBytecode into one flat byte string and back. Serializing writes the fields in a
// fixed order and patches the total size into the header last; parsing reads them in the same
// order into a local object, which reaches the caller only once every check has passed. The
// writing and reading halves share no description of the layout, so a field added, dropped or
// moved in one has to change in the other, along with the minimum sizes given to Count.
constexpr char kMagic[4] = {'G', 'V', 'S', 'B'};
// The parser accepts this number alone. If the layout changed under the same number, older
// containers would be read with their fields shifted.
constexpr std::uint32_t kFormatVersion = 1;
// Magic, version and total size, four bytes each.
constexpr std::size_t kHeaderSize = 12;
// Structures nest no deeper than this in a container.
constexpr int kMaxTypeDepth = 32;

// This and the predicates below decide which raw words ByteReader::Enum may turn into an enum
// value. Gaps are refused too: 3 and 4 are no stage here although 5 is. An enumerator added
// without widening its predicate can be written but not read back.
bool ValidStage(std::uint32_t v) {
  return v == 0 || v == 1 || v == 2 || v == 5;
}
bool ValidClass(std::uint32_t v) { return v <= 5; }
bool ValidScalar(std::uint32_t v) { return v <= 3 || v == 19 || v == 39; }
bool ValidBufferKind(std::uint32_t v) { return v <= 1; }
bool ValidResourceKind(std::uint32_t v) { return v <= 10; }
bool ValidDimension(std::uint32_t v) { return v <= 10; }
bool ValidReturnType(std::uint32_t v) {
  return v == 0 || v == 3 || v == 4 || v == 5 || v == 7;
}
bool ValidSystemValue(std::uint32_t v) {
  return v <= 10 || (v >= 64 && v <= 69);
}
bool ValidComponentType(std::uint32_t v) { return v <= 3; }
bool ValidGeometryInput(std::uint32_t v) { return v <= 3 || v == 6 || v == 7; }
bool ValidGeometryOutput(std::uint32_t v) {
  return v == 0 || v == 1 || v == 3 || v == 5;
}

// Writes a type before its members, depth first, with the member count ahead of them so that
// ReadType can size the vector before it recurses.
void WriteType(ByteWriter &w, const ShaderType &t) {
  w.Enum(t.typeClass);
  w.Enum(t.scalar);
  w.U32(t.rows);
  w.U32(t.columns);
  w.U32(t.elements);
  w.U32(t.offset);
  w.Str(t.name);
  w.U32(static_cast<std::uint32_t>(t.members.size()));
  for (const ShaderTypeMember &m : t.members) {
    w.Str(m.name);
    WriteType(w, m.type);
  }
}

// Smallest byte count of a serialised type: six words, the name's length
// and the member count.
constexpr std::size_t kMinTypeBytes = 8 * 4;

// Mirror of WriteType. The depth test comes first because the recursion follows the data: a
// variable's own type is depth 0, so depth 32 is still read and 33 fails.
bool ReadType(ByteReader &r, ShaderType *t, int depth) {
  if (depth > kMaxTypeDepth)
    return r.Fail("types nest too deeply");
  std::uint32_t count = 0;
  // A member takes at least 36 bytes, four for its name's length and 32 for its type. With 360
  // bytes left, a count above 10 cannot be honest and must not reach the resize.
  if (!r.Enum(&t->typeClass, ValidClass) || !r.Enum(&t->scalar, ValidScalar) ||
      !r.U32(&t->rows) || !r.U32(&t->columns) || !r.U32(&t->elements) ||
      !r.U32(&t->offset) || !r.Str(&t->name) ||
      !r.Count(&count, 4 + kMinTypeBytes))
    return false;
  t->members.resize(count);
  for (ShaderTypeMember &m : t->members)
    if (!r.Str(&m.name) || !ReadType(r, &m.type, depth + 1))
      return false;
  return true;
}

void WriteSignature(ByteWriter &w, const std::vector<SignatureElement> &sig) {
  w.U32(static_cast<std::uint32_t>(sig.size()));
  for (const SignatureElement &e : sig) {
    w.Str(e.semanticName);
    w.U32(e.semanticIndex);
    w.U32(e.registerIndex);
    w.Enum(e.systemValue);
    w.Enum(e.componentType);
    w.U32(e.mask);
    w.U32(e.readWriteMask);
    w.U32(e.stream);
    w.I32(e.location);
  }
}

bool ReadSignature(ByteReader &r, std::vector<SignatureElement> *sig) {
  std::uint32_t count = 0;
  // Nine words is the least an element takes: the name's length and eight fields. The masks count
  // as whole words, since WriteSignature writes them with U32.
  if (!r.Count(&count, 9 * 4))
    return false;
  sig->resize(count);
  for (SignatureElement &e : *sig) {
    if (!r.Str(&e.semanticName) || !r.U32(&e.semanticIndex) ||
        !r.U32(&e.registerIndex) || !r.Enum(&e.systemValue, ValidSystemValue) ||
        !r.Enum(&e.componentType, ValidComponentType) || !r.U8(&e.mask) ||
        !r.U8(&e.readWriteMask) || !r.U32(&e.stream) || !r.I32(&e.location))
      return false;
    // One bit for each of four components, so 0xf is the largest mask.
    if (e.mask > 0xf || e.readWriteMask > 0xf)
      return r.Fail("component mask out of range");
  }
  return true;
}

// The reason the container's content exceeds what a shader may use, or "".
// Everything later code loops over is bounded here.
std::string CheckLimits(const ShaderBytecode &code) {
  if (code.constantBuffers.size() > kConstantBufferSlots)
    return "more constant buffers than slots";
  for (const ConstantBufferInfo &cb : code.constantBuffers) {
    // A register is 16 bytes, so a size of 24 is refused and 32 passes.
    if (cb.size % 16 != 0 || cb.size > kConstantBufferRegisters * 16)
      return "constant buffer size out of range";
    for (const ShaderVariable &v : cb.variables)
      if (std::uint64_t(v.offset) + v.size > cb.size)
        return "constant outside its buffer";
  }
  for (const BoundResource &res : code.resources) {
    const std::uint32_t slots = SlotCountOf(RegisterClassOf(res.kind));
    // The bindPoint test has to precede the subtraction, which would wrap otherwise. Comparing
    // with the slots left also avoids a sum that could overflow: in a class of 16 slots, bindPoint
    // 14 allows a bindCount of 1 or 2.
    if (res.bindCount < 1 || res.bindPoint >= slots ||
        res.bindCount > slots - res.bindPoint)
      return "resource bound outside the slots of its register class";
    if (res.components > 4)
      return "resource component count out of range";
  }
  if (code.inputs.size() > kSignatureElements ||
      code.outputs.size() > kSignatureElements)
    return "more signature elements than registers";
  std::uint64_t threads = 1;
  for (int i = 0; i < 3; ++i) {
    // Each dimension is bounded before it is multiplied in, as three unchecked 32-bit values could
    // overflow even the 64-bit product. Zeros pass.
    if (code.threadGroupSize[i] > kThreadGroupSize[i])
      return "thread-group size out of range";
    threads *= code.threadGroupSize[i];
  }
  if (threads > kThreadGroupThreads)
    return "thread-group size out of range";
  if (code.maxVertexCount > kGeometryMaxVertexCount ||
      code.geometryInstanceCount > kGeometryInstanceCount)
    return "geometry-shader counts out of range";
  return "";
}

} // namespace

// Any letter other than b, s and u gets the shader-resource count, which is how 't' is served.
std::uint32_t SlotCountOf(char registerClass) {
  switch (registerClass) {
  case 'b':
    return kConstantBufferSlots;
  case 's':
    return kSamplerSlots;
  case 'u':
    return kUnorderedAccessSlots;
  default:
    return kShaderResourceSlots;
  }
}

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// new kind; the return behind it covers values outside the enum.
char RegisterClassOf(ResourceKind kind) {
  switch (kind) {
  case ResourceKind::ConstantBuffer:
    return 'b';
  case ResourceKind::TextureBuffer:
  case ResourceKind::Texture:
  case ResourceKind::Structured:
  case ResourceKind::ByteAddress:
    return 't';
  case ResourceKind::Sampler:
    return 's';
  case ResourceKind::ReadWriteTyped:
  case ResourceKind::ReadWriteStructured:
  case ResourceKind::ReadWriteByteAddress:
  case ResourceKind::AppendStructured:
  case ResourceKind::ConsumeStructured:
    return 'u';
  }
  return 't';
}

// Does not apply CheckLimits: content beyond the limits is written here and refused only by
// ParseShaderBytecode.
std::vector<std::uint8_t> SerializeShaderBytecode(const ShaderBytecode &code) {
  ByteWriter w;
  for (char c : kMagic)
    w.Data().push_back(static_cast<std::uint8_t>(c));
  w.U32(kFormatVersion);
  w.U32(0); // total size, patched below

  w.Enum(code.profile.stage);
  w.U32(code.profile.major);
  w.U32(code.profile.minor);
  w.Str(code.profile.name);
  w.Str(code.entryPoint);
  for (std::uint32_t s : code.threadGroupSize)
    w.U32(s);
  w.Enum(code.geometryInput);
  w.Enum(code.geometryOutput);
  w.U32(code.maxVertexCount);
  w.U32(code.geometryInstanceCount);

  w.U32(static_cast<std::uint32_t>(code.constantBuffers.size()));
  for (const ConstantBufferInfo &cb : code.constantBuffers) {
    w.Str(cb.name);
    w.Enum(cb.kind);
    w.U32(cb.size);
    w.U32(static_cast<std::uint32_t>(cb.variables.size()));
    for (const ShaderVariable &v : cb.variables) {
      w.Str(v.name);
      w.U32(v.offset);
      w.U32(v.size);
      w.U32(v.used ? 1 : 0);
      WriteType(w, v.type);
    }
  }

  w.U32(static_cast<std::uint32_t>(code.resources.size()));
  for (const BoundResource &res : code.resources) {
    w.Str(res.name);
    w.Enum(res.kind);
    w.U32(res.bindPoint);
    w.U32(res.bindCount);
    w.U32(res.explicitRegister ? 1 : 0);
    w.U32(res.comparisonSampler ? 1 : 0);
    w.Enum(res.dimension);
    w.Enum(res.returnType);
    w.U32(res.components);
    w.U32(res.numSamples);
    w.U32(res.spirvId);
  }

  WriteSignature(w, code.inputs);
  WriteSignature(w, code.outputs);

  w.U32(static_cast<std::uint32_t>(code.spirv.size()));
  for (std::uint32_t word : code.spirv)
    w.U32(word);

  // The size is known only now. It goes to offset 8, behind magic and version, low byte first: 300
  // (0x12C) becomes 2C 01 00 00.
  std::vector<std::uint8_t> &bytes = w.Data();
  const auto total = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i)
    bytes[8 + i] = static_cast<std::uint8_t>(total >> (8 * i));
  // `bytes` is a reference into the writer, so without the move the whole buffer would be copied.
  return std::move(bytes);
}

// Looks at the magic only; a true result does not mean that the container parses.
bool IsShaderBytecode(const void *data, std::size_t size) {
  if (!data || size < kHeaderSize)
    return false;
  return std::memcmp(data, kMagic, sizeof kMagic) == 0;
}

// On failure *out keeps its old content and the reason goes to `error`. Both pointers may be null;
// without `out` the call just validates.
bool ParseShaderBytecode(const void *data, std::size_t size,
                         ShaderBytecode *out, std::string *error) {
  auto fail = [error](const std::string &why) {
    if (error)
      *error = why;
    return false;
  };
  if (!IsShaderBytecode(data, size))
    return fail("not shader bytecode");
  const auto *bytes = static_cast<const std::uint8_t *>(data);
  // These two reads need no check, because IsShaderBytecode has made sure that the 12 header bytes
  // are there.
  ByteReader header(bytes + 4, kHeaderSize - 4);
  std::uint32_t version = 0, total = 0;
  header.U32(&version);
  header.U32(&total);
  if (version != kFormatVersion)
    return fail("unsupported bytecode format version");
  // A total below 12 would make the subtraction for the body's reader wrap. A buffer longer than
  // the total is accepted, and the bytes behind it are not read.
  if (total < kHeaderSize || total > size)
    return fail("bytecode size does not match the data");

  ByteReader r(bytes + kHeaderSize, total - kHeaderSize);
  ShaderBytecode code;
  // From here on `ok` short-circuits: after the first failed read nothing more is read, and the
  // reader's error for that read is reported at the end.
  bool ok = r.Enum(&code.profile.stage, ValidStage) &&
            r.U32(&code.profile.major) && r.U32(&code.profile.minor) &&
            r.Str(&code.profile.name) && r.Str(&code.entryPoint);
  for (std::uint32_t &s : code.threadGroupSize)
    ok = ok && r.U32(&s);
  ok = ok && r.Enum(&code.geometryInput, ValidGeometryInput) &&
       r.Enum(&code.geometryOutput, ValidGeometryOutput) &&
       r.U32(&code.maxVertexCount) && r.U32(&code.geometryInstanceCount);

  std::uint32_t count = 0;
  ok = ok && r.Count(&count, 4 * 4);
  if (ok) {
    code.constantBuffers.resize(count);
    for (ConstantBufferInfo &cb : code.constantBuffers) {
      std::uint32_t vars = 0;
      // A variable takes at least 48 bytes: name length, offset, size and used flag, then a type
      // of 32. Plain assignment to `ok` is enough, as the loop is left at the first failure.
      ok = r.Str(&cb.name) && r.Enum(&cb.kind, ValidBufferKind) &&
           r.U32(&cb.size) && r.Count(&vars, 4 * 4 + kMinTypeBytes);
      if (!ok)
        break;
      cb.variables.resize(vars);
      for (ShaderVariable &v : cb.variables) {
        ok = r.Str(&v.name) && r.U32(&v.offset) && r.U32(&v.size) &&
             r.Bool(&v.used) && ReadType(r, &v.type, 0);
        if (!ok)
          break;
      }
      if (!ok)
        break;
    }
  }

  // Eleven words per resource, the name's length among them; `count` is reused from the buffers.
  ok = ok && r.Count(&count, 11 * 4);
  if (ok) {
    code.resources.resize(count);
    for (BoundResource &res : code.resources) {
      ok = r.Str(&res.name) && r.Enum(&res.kind, ValidResourceKind) &&
           r.U32(&res.bindPoint) && r.U32(&res.bindCount) &&
           r.Bool(&res.explicitRegister) && r.Bool(&res.comparisonSampler) &&
           r.Enum(&res.dimension, ValidDimension) &&
           r.Enum(&res.returnType, ValidReturnType) && r.U32(&res.components) &&
           r.U32(&res.numSamples) && r.U32(&res.spirvId);
      if (!ok)
        break;
    }
  }

  ok = ok && ReadSignature(r, &code.inputs) && ReadSignature(r, &code.outputs);
  ok = ok && r.Count(&count, 4);
  if (ok) {
    code.spirv.resize(count);
    // The assignment inside the condition is intended: it keeps the result for the test after the
    // loop.
    for (std::uint32_t &word : code.spirv)
      if (!(ok = r.U32(&word)))
        break;
  }
  if (!ok)
    return fail("damaged bytecode: " + r.Error());
  // Bytes left within the declared total mean that the fields did not line up with what was
  // written.
  if (r.Left() != 0)
    return fail("damaged bytecode: trailing bytes");
  // Runs on the complete object, when the enums have already been validated, so RegisterClassOf
  // sees only kinds that ValidResourceKind let through.
  const std::string limit = CheckLimits(code);
  if (!limit.empty())
    return fail("damaged bytecode: " + limit);
  if (out)
    *out = std::move(code);
  return true;
}

} // namespace platform::hlsl

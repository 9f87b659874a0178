// RegisterAllocation.cpp: Direct3D 9 registers for constants and samplers.
#include "platform/src/d3dx9/RegisterAllocation.h"

#include "platform/src/hlsl/ConstantLayout.h"

#include <algorithm>
#include <vector>

namespace platform::d3dx9 {

namespace {

using hlsl::ScalarType;
using hlsl::ShaderType;
using hlsl::VariableClass;

// Size of one four-component register, and also the boundary on which HLSL packing starts each
// array element and each matrix row or column.
constexpr std::uint32_t kBytesPerRegister = 16;

bool IsPixel(const hlsl::ShaderProfile &p) {
  return p.stage == hlsl::ShaderStage::Pixel;
}

// Registers of one element of `t`.
std::uint64_t ElementRegisters(const ShaderType &t) {
  // Recurses through structures. A structure of a float3, a column-major float4x4 and a float[2]
  // needs 1 + 4 + 2 = 7 registers. An element count of 0 marks a non-array, which max turns into
  // 1. The 64-bit sum leaves room for huge arrays; an empty structure gives 0.
  switch (t.typeClass) {
  case VariableClass::Struct: {
    std::uint64_t sum = 0;
    for (const hlsl::ShaderTypeMember &m : t.members)
      sum += ElementRegisters(m.type) *
             std::max<std::uint32_t>(1, m.type.elements);
    return sum;
  }
  case VariableClass::MatrixColumns:
    return t.columns;
  case VariableClass::MatrixRows:
    return t.rows;
  default:
    return 1;
  }
}

// Must count exactly as AddSources emits, since a row's count and its list of sources describe the
// same registers.
std::uint64_t Registers(const ShaderType &t) {
  return ElementRegisters(t) * std::max<std::uint32_t>(1, t.elements);
}

// Bytes from one array element of `t` to the next in HLSL packing.
std::uint32_t ElementStride(const ShaderType &t) {
  // Works on a copy with the array count cleared, so that PackedSize measures a single element.
  ShaderType element = t;
  element.elements = 0;
  const std::uint64_t size = hlsl::PackedSize(element);
  // Rounds up to whole registers: 12 bytes become 16 and 20 become 32. The result is capped at the
  // largest 32-bit value so that the cast cannot wrap round to a small stride.
  const std::uint64_t stride =
      (size + kBytesPerRegister - 1) / kBytesPerRegister * kBytesPerRegister;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(stride, ~0u));
}

// Appends, for each register of `t` placed at HLSL offset `base`, where it
// lands.
void AddSources(const ShaderType &t, std::uint32_t base,
                std::vector<RegisterSource> &out) {
  // A non-array runs the loop once with stride 0, which saves measuring its type. For float v[3]
  // at base 32 the stride is 16, giving sources at 32, 48 and 64 with one component each.
  const std::uint32_t elements = std::max<std::uint32_t>(1, t.elements);
  const std::uint32_t stride = elements > 1 ? ElementStride(t) : 0;
  for (std::uint32_t e = 0; e < elements; ++e) {
    const std::uint32_t start = base + e * stride;
    switch (t.typeClass) {
    case VariableClass::Struct:
      // Member offsets count from the start of the structure, so they are added to this element's
      // start, not to the base of the whole array.
      for (const hlsl::ShaderTypeMember &m : t.members)
        AddSources(m.type, start + m.type.offset, out);
      break;
    case VariableClass::MatrixColumns:
      // A column-major matrix has a register per column, each holding as many components as there
      // are rows: a float3x4 at offset 64 gives 64, 80, 96 and 112 with three components each. The
      // row-major case swaps the two roles.
      for (std::uint32_t c = 0; c < t.columns; ++c)
        out.push_back({start + c * kBytesPerRegister, t.rows, t.scalar});
      break;
    case VariableClass::MatrixRows:
      for (std::uint32_t r = 0; r < t.rows; ++r)
        out.push_back({start + r * kBytesPerRegister, t.columns, t.scalar});
      break;
    default:
      out.push_back({start, t.columns, t.scalar});
      break;
    }
  }
}

// Word for a register set in error texts. The return after the switch covers a value outside the
// enumerators; leaving out a default case lets compilers that check switches point out a newly
// added one.
const char *SetWord(RegisterSet set) {
  switch (set) {
  case RegisterSet::Bool:
    return "bool";
  case RegisterSet::Int4:
    return "int4";
  case RegisterSet::Float4:
    return "float4";
  case RegisterSet::Sampler:
    return "sampler";
  }
  return "";
}

// Register prefix used in error texts, as in c12 or s3.
char SetLetter(RegisterSet set) {
  switch (set) {
  case RegisterSet::Bool:
    return 'b';
  case RegisterSet::Int4:
    return 'i';
  case RegisterSet::Float4:
    return 'c';
  case RegisterSet::Sampler:
    return 's';
  }
  return 'c';
}

// The registers of one register file: which are taken, and how many exist.
class RegisterFile {
public:
  RegisterFile(RegisterSet set, std::uint32_t size)
      : m_set(set), m_size(size) {}

  // Marks an explicit range. False when it lies beyond the file.
  bool Reserve(const ShaderRegisters &row, const std::string &profile,
               std::string *error) {
    // The range check comes first, so a row that does not fit marks nothing and the file stays
    // unchanged.
    if (!Fits(row, profile, error))
      return false;
    for (std::uint32_t i = 0; i < row.count; ++i)
      m_taken.insert(row.index + i);
    return true;
  }

  // Gives `row` the lowest free run of its count.
  bool Place(ShaderRegisters &row, const std::string &profile,
             std::string *error) {
    // The search ignores the end of the file, so a run may start inside and reach past it; Reserve
    // then rejects it and words the error. With 4 registers and c1 taken, a count of 3 stops at
    // c2, and the message asks for registers up to c4. With no free start at all, first ends at
    // the file size and fails likewise.
    std::uint32_t first = 0;
    while (first < m_size && !IsTakenFree(first, row.count))
      ++first;
    row.index = first;
    return Reserve(row, profile, error);
  }

  // No register of the run is taken (it may reach beyond the file).
  bool IsTakenFree(std::uint32_t index, std::uint32_t count) const {
    for (std::uint32_t i = 0; i < count; ++i)
      if (m_taken.count(index + i))
        return false;
    return true;
  }

  // Unlike IsTakenFree, this also demands that the run lies within the file. A register request
  // that is only a preference can thus be dropped quietly instead of ending in an error.
  bool IsFree(std::uint32_t index, std::uint32_t count) const {
    for (std::uint32_t i = 0; i < count; ++i)
      if (m_taken.count(index + i) || index + i >= m_size)
        return false;
    return true;
  }

private:
  bool Fits(const ShaderRegisters &row, const std::string &profile,
            std::string *error) const {
    // The sum is taken in 64 bits, since a large index plus the count could wrap in 32 bits and
    // appear to fit.
    if (std::uint64_t(row.index) + row.count <= m_size)
      return true;
    // Entry parameters carry a "$" in the table that the shader's source does not have, so it is
    // dropped from the message.
    const std::string what =
        row.name.empty() || row.name[0] != '$' ? row.name : row.name.substr(1);
    // An empty file needs its own text: it has no last register to name, and m_size - 1 would
    // wrap.
    if (m_size == 0)
      *error = "'" + what + "' needs a " + SetWord(m_set) + " register; " +
               profile + " has none";
    else
      *error = "'" + what + "' needs " + SetWord(m_set) + " registers up to " +
               SetLetter(m_set) +
               std::to_string(std::uint64_t(row.index) + row.count - 1) + "; " +
               profile + " has " + std::to_string(m_size) + " (" +
               SetLetter(m_set) + "0 to " + SetLetter(m_set) +
               std::to_string(m_size - 1) + ")";
    return false;
  }

  RegisterSet m_set;
  std::uint32_t m_size;
  std::set<std::uint32_t> m_taken;
};

// Returns a pointer into the reflection's own list. AllocateConstants compares addresses with it
// to tell this buffer from the others, so the list must not change meanwhile.
const hlsl::ConstantBufferInfo *Globals(const hlsl::ShaderBytecode &code) {
  for (const hlsl::ConstantBufferInfo &cb : code.constantBuffers)
    if (cb.name == "$Globals")
      return &cb;
  return nullptr;
}

// The kind is compared as well as the name, so a texture and a sampler of the same name are kept
// apart.
const hlsl::BoundResource *FindResource(const hlsl::ShaderBytecode &code,
                                        const std::string &name,
                                        hlsl::ResourceKind kind) {
  for (const hlsl::BoundResource &r : code.resources)
    if (r.name == name && r.kind == kind)
      return &r;
  return nullptr;
}

// Builds a row for each used global, reserves the explicit registers, then places the rest. Rows
// reach *rows only after all of them have registers, in declaration order.
bool AllocateConstants(const hlsl::ShaderBytecode &code,
                       const Direct3D9Uses &uses, const ProfileLimits &limits,
                       std::vector<ShaderRegisters> *rows, std::string *error) {
  const hlsl::ConstantBufferInfo *globals = Globals(code);
  // Any buffer besides the globals ends the compilation, whether or not its variables are used.
  // This comes before the test for missing globals, so a shader with nothing but such a buffer is
  // refused too.
  for (const hlsl::ConstantBufferInfo &cb : code.constantBuffers)
    if (&cb != globals) {
      *error = "'" + cb.name + "': constant buffers are not available in " +
               code.profile.name + "; declare the constants globally";
      return false;
    }
  if (!globals)
    return true;
  std::vector<ShaderRegisters> constants;
  std::vector<bool> fixed;
  for (const hlsl::ShaderVariable &v : globals->variables) {
    // An unused constant is left out completely, even one with an explicit register, and that
    // register stays available to others.
    if (!v.used)
      continue;
    ShaderRegisters row;
    row.name = uses.parameters.count(v.name) ? "$" + v.name : v.name;
    // The class test does not look at the array count, so arrays of bool scalars qualify, while
    // bool vectors and matrices go to the float4 registers.
    const bool scalarBool = v.type.scalar == ScalarType::Bool &&
                            v.type.typeClass == VariableClass::Scalar;
    row.set = scalarBool ? RegisterSet::Bool : RegisterSet::Float4;
    const std::uint64_t count = Registers(v.type);
    if (count == 0)
      continue; // an empty structure holds nothing
    // The cap lets the count fit in 32 bits yet stay larger than either file, so an oversized
    // constant still fails. With 224 float4 and 16 bool registers, a float4 array of 5000 becomes
    // 225 and is refused.
    row.count = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        count, std::max(limits.float4, limits.bools) + 1));
    row.variable = v.name;
    row.offset = v.offset;
    row.rows = v.type.rows;
    row.columns = v.type.columns;
    row.scalar = v.type.scalar;
    // Keeps a huge array from being expanded into a source for each register. A float4 array of
    // 5000 gets no sources, which does no harm because its capped count is rejected below.
    if (count <= limits.float4 + 1)
      AddSources(v.type, v.offset, row.sources);
    const std::map<std::string, std::uint32_t> &explicitRegisters =
        scalarBool ? uses.boolRegisters : uses.explicitRegisters;
    const auto explicitRegister = explicitRegisters.find(v.name);
    // Pushed after the skips above, so fixed[i] and constants[i] describe the same constant.
    fixed.push_back(explicitRegister != explicitRegisters.end());
    if (fixed.back())
      row.index = explicitRegister->second;
    constants.push_back(std::move(row));
  }
  // The two files number their registers independently: c0 and b0 can both be in use.
  RegisterFile float4(RegisterSet::Float4, limits.float4);
  RegisterFile bools(RegisterSet::Bool, limits.bools);
  auto fileOf = [&](const ShaderRegisters &row) -> RegisterFile & {
    return row.set == RegisterSet::Bool ? bools : float4;
  };
  // Explicit registers are reserved in a pass of their own, before any automatic placement. With a
  // declared first and b on register(c0), b keeps c0 and a moves to c1; in a single pass a would
  // take c0 first.
  for (std::size_t i = 0; i < constants.size(); ++i)
    if (fixed[i] &&
        !fileOf(constants[i]).Reserve(constants[i], code.profile.name, error))
      return false;
  for (std::size_t i = 0; i < constants.size(); ++i)
    if (!fixed[i] &&
        !fileOf(constants[i]).Place(constants[i], code.profile.name, error))
      return false;
  for (ShaderRegisters &row : constants)
    rows->push_back(std::move(row));
  return true;
}

// Turns each sampler use that the reflection confirms into a row, then assigns registers in two
// passes: explicit legacy samplers first, everything else second.
bool AllocateSamplers(const hlsl::ShaderBytecode &code,
                      const Direct3D9Uses &uses, const ProfileLimits &limits,
                      std::vector<ShaderRegisters> *rows, std::string *error) {
  std::vector<SamplerUse> ordered = uses.samplers;
  // The uses arrive grouped by kind, and this restores declaration order. The sort is stable, so
  // pairs that share a texture, and thus an order, keep the sequence in which they were found.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const SamplerUse &a, const SamplerUse &b) {
                     return a.order < b.order;
                   });
  std::vector<ShaderRegisters> samplers;
  std::vector<bool> legacy;
  for (const SamplerUse &use : ordered) {
    const hlsl::BoundResource *texture =
        FindResource(code, use.texture, hlsl::ResourceKind::Texture);
    if (!texture)
      continue; // not used
    const hlsl::BoundResource *sampler = nullptr;
    if (!use.sampler.empty()) {
      sampler = FindResource(code, use.sampler, hlsl::ResourceKind::Sampler);
      // A pair needs both halves in the reflection, as the row takes a bind point from each.
      if (!sampler)
        continue;
    }
    ShaderRegisters row;
    row.name = sampler ? use.sampler + "+" + use.texture : use.texture;
    row.set = RegisterSet::Sampler;
    // A legacy sampler array takes a register per element, while a pair takes one. A bind count of
    // 0 is raised to 1, so the row occupies at least one register.
    row.count = sampler ? 1 : std::max<std::uint32_t>(1, texture->bindCount);
    // May be kNoBindPoint, which at this stage is a marker for automatic placement and not a
    // register. Place overwrites it.
    row.index = use.explicitRegister;
    row.textureBindPoint = texture->bindPoint;
    row.samplerBindPoint = sampler ? sampler->bindPoint : kNoBindPoint;
    row.dimension = texture->dimension;
    legacy.push_back(!sampler);
    samplers.push_back(std::move(row));
  }
  RegisterFile file(RegisterSet::Sampler, limits.samplers);
  // Legacy samplers keep their registers; pairs take their sampler's
  // register when it is still free.
  for (std::size_t i = 0; i < samplers.size(); ++i)
    if (legacy[i] && samplers[i].index != kNoBindPoint &&
        !file.Reserve(samplers[i], code.profile.name, error))
      return false;
  for (std::size_t i = 0; i < samplers.size(); ++i) {
    ShaderRegisters &row = samplers[i];
    if (legacy[i] && row.index != kNoBindPoint)
      continue;
    // For a pair the sampler's register is a wish. If S on s2 is used with textures A and B, S+A
    // keeps s2 and S+B takes the lowest free register, s0 if nothing else holds it. A wish beyond
    // the file also falls back to Place.
    const bool keep = !legacy[i] && row.index != kNoBindPoint &&
                      file.IsFree(row.index, row.count);
    // IsFree has already checked the range, so the Reserve branch is not expected to fail; running
    // out of registers shows up in Place.
    if (keep ? !file.Reserve(row, code.profile.name, error)
             : !file.Place(row, code.profile.name, error))
      return false;
  }
  // Orders the finished rows by register. The legacy flags are not moved along with them, so they
  // no longer match the rows after this point.
  std::stable_sort(samplers.begin(), samplers.end(),
                   [](const ShaderRegisters &a, const ShaderRegisters &b) {
                     return a.index < b.index;
                   });
  for (ShaderRegisters &row : samplers)
    rows->push_back(std::move(row));
  return true;
}

} // namespace

// Any stage other than pixel gets the vertex limits. A limit of 0 samplers, as for vertex profiles
// below 3, makes the first sampler row fail with the "has none" message.
ProfileLimits LimitsOf(const hlsl::ShaderProfile &profile) {
  ProfileLimits limits;
  limits.bools = 16;
  if (IsPixel(profile)) {
    if (profile.major >= 3) {
      limits.float4 = 224;
      limits.samplers = 16;
    } else if (profile.major == 2) {
      limits.float4 = 32;
      limits.samplers = 16;
    } else {
      limits.float4 = 8;
      // Among the pixel profiles of major version 1, minor version 4 has six samplers and the
      // earlier ones have four.
      limits.samplers = profile.minor >= 4 ? 6 : 4;
    }
  } else {
    limits.float4 = profile.major >= 2 ? 256 : 96;
    limits.samplers = profile.major >= 3 ? 4 : 0;
  }
  return limits;
}

// Constants come first, so their error is the one reported when both steps would fail, and sampler
// rows follow constant rows in the table. If the samplers fail, the constant rows are already in
// *rows, so its content counts only when the result is true.
bool AllocateRegisters(const hlsl::ShaderBytecode &code,
                       const Direct3D9Uses &uses,
                       std::vector<ShaderRegisters> *rows, std::string *error) {
  const ProfileLimits limits = LimitsOf(code.profile);
  rows->clear();
  return AllocateConstants(code, uses, limits, rows, error) &&
         AllocateSamplers(code, uses, limits, rows, error);
}

} // namespace platform::d3dx9

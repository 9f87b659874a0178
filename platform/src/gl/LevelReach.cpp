// LevelReach.cpp: one pass over the module's instructions, remembering
// what each result was made from, then one over the image reads.
#include "platform/src/gl/LevelReach.h"

#include <spirv_cross/spirv.hpp>

#include <unordered_map>
#include <vector>

namespace platform::gl {

namespace {

// An instruction: its opcode and operand words (result type and result id
// included).
struct SInstruction {
  spv::Op op;
  std::span<const std::uint32_t> words;
};

// Image operand bits before Lod, and the operands each takes.
constexpr std::uint32_t kBias = spv::ImageOperandsBiasMask;
constexpr std::uint32_t kLod = spv::ImageOperandsLodMask;
constexpr std::uint32_t kGrad = spv::ImageOperandsGradMask;

class CScan {
public:
  explicit CScan(std::span<const std::uint32_t> spirv) {
    if (spirv.size() < 5)
      return;
    for (std::size_t at = 5; at < spirv.size();) {
      const std::uint32_t count = spirv[at] >> 16;
      if (count == 0 || at + count > spirv.size())
        break;
      const SInstruction in{static_cast<spv::Op>(spirv[at] & 0xFFFFu),
                            spirv.subspan(at + 1, count - 1)};
      at += count;
      m_instructions.push_back(in);
      if (in.words.size() >= 2 && HasResult(in.op))
        m_defs[in.words[1]] = in;
    }
  }

  const std::vector<SInstruction> &Instructions() const {
    return m_instructions;
  }

  // The variable a value of image, sampler or sampled-image type was
  // loaded from; 0 when it cannot be followed.
  std::uint32_t Variable(std::uint32_t id) const {
    for (int depth = 0; depth < 64; ++depth) {
      const auto found = m_defs.find(id);
      if (found == m_defs.end())
        return 0;
      const SInstruction &in = found->second;
      switch (in.op) {
      case spv::OpVariable:
        return in.words[1];
      case spv::OpLoad:
      case spv::OpCopyObject:
      case spv::OpAccessChain:
      case spv::OpInBoundsAccessChain:
        if (in.words.size() < 3)
          return 0;
        id = in.words[2];
        break;
      default:
        return 0;
      }
    }
    return 0;
  }

  // The image and sampler variables of a sampled image; {0, 0} when they
  // cannot be followed.
  std::pair<std::uint32_t, std::uint32_t> Sampled(std::uint32_t id) const {
    const auto found = m_defs.find(id);
    if (found == m_defs.end())
      return {0, 0};
    const SInstruction &in = found->second;
    if (in.op == spv::OpSampledImage && in.words.size() >= 4)
      return {Variable(in.words[2]), Variable(in.words[3])};
    // A sampler declared combined: image and sampler in one variable.
    const std::uint32_t variable = Variable(id);
    return {variable, variable};
  }

  // Whether `id` is a constant zero, through the conversions and
  // composite accesses a compiler leaves around one.
  bool IsZero(std::uint32_t id, int depth = 0) const {
    const auto found = m_defs.find(id);
    if (found == m_defs.end() || depth > 16)
      return false;
    const SInstruction &in = found->second;
    switch (in.op) {
    case spv::OpConstantNull:
      return true;
    case spv::OpConstant:
      for (std::size_t i = 2; i < in.words.size(); ++i)
        // +0 and -0 alike.
        if ((in.words[i] & 0x7FFFFFFFu) != 0)
          return false;
      return in.words.size() > 2;
    case spv::OpConvertFToU:
    case spv::OpConvertFToS:
    case spv::OpConvertSToF:
    case spv::OpConvertUToF:
    case spv::OpBitcast:
    case spv::OpCopyObject:
      return in.words.size() >= 3 && IsZero(in.words[2], depth + 1);
    case spv::OpCompositeExtract: {
      if (in.words.size() != 4)
        return false;
      const auto composite = m_defs.find(in.words[2]);
      if (composite == m_defs.end())
        return false;
      const SInstruction &c = composite->second;
      if (c.op == spv::OpConstantNull)
        return true;
      if (c.op != spv::OpCompositeConstruct && c.op != spv::OpConstantComposite)
        return false;
      // Constituents of vectors built from scalars: index i is word i + 2.
      const std::size_t at = std::size_t(in.words[3]) + 2;
      return at < c.words.size() && ScalarsOnly(c) &&
             IsZero(c.words[at], depth + 1);
    }
    default:
      return false;
    }
  }

private:
  // The instructions whose results the scan follows; others stop it.
  static bool HasResult(spv::Op op) {
    switch (op) {
    case spv::OpVariable:
    case spv::OpLoad:
    case spv::OpCopyObject:
    case spv::OpAccessChain:
    case spv::OpInBoundsAccessChain:
    case spv::OpSampledImage:
    case spv::OpImage:
    case spv::OpConstant:
    case spv::OpConstantNull:
    case spv::OpConstantComposite:
    case spv::OpCompositeConstruct:
    case spv::OpCompositeExtract:
    case spv::OpConvertFToU:
    case spv::OpConvertFToS:
    case spv::OpConvertSToF:
    case spv::OpConvertUToF:
    case spv::OpBitcast:
      return true;
    default:
      return false;
    }
  }

  // Whether every constituent of a composite is a scalar (so that its
  // constituents and its components are numbered alike).
  bool ScalarsOnly(const SInstruction &composite) const {
    for (std::size_t i = 2; i < composite.words.size(); ++i) {
      const auto found = m_defs.find(composite.words[i]);
      if (found == m_defs.end() || !IsScalarType(found->second.words[0]))
        return false;
    }
    return true;
  }

public:
  // Types have no result type, so they are collected apart.
  void CollectTypes(std::span<const std::uint32_t> spirv) {
    for (std::size_t at = 5; at < spirv.size();) {
      const std::uint32_t count = spirv[at] >> 16;
      if (count < 2 || at + count > spirv.size())
        break;
      const auto op = static_cast<spv::Op>(spirv[at] & 0xFFFFu);
      if (op == spv::OpTypeInt || op == spv::OpTypeFloat ||
          op == spv::OpTypeBool)
        m_scalarTypes.insert(spirv[at + 1]);
      at += count;
    }
  }
  bool IsScalarType(std::uint32_t type) const {
    return m_scalarTypes.count(type) != 0;
  }

private:
  std::vector<SInstruction> m_instructions;
  std::unordered_map<std::uint32_t, SInstruction> m_defs;
  std::set<std::uint32_t> m_scalarTypes;
};

// Where the image operands of a read start, and the sampled image or
// image operand; 0 for instructions that do not read an image's texels.
struct SRead {
  std::size_t operands = 0; // index of the operand mask, when present
  bool implicit = false;    // an implicit level of detail
  bool sampled = true;      // through a sampler (else a fetch)
  bool firstLevel = false;  // reads the first level whatever the operands
};

bool ReadOf(spv::Op op, SRead *read) {
  switch (op) {
  case spv::OpImageSampleImplicitLod:
  case spv::OpImageSampleProjImplicitLod:
    *read = {4, true};
    return true;
  case spv::OpImageSampleDrefImplicitLod:
  case spv::OpImageSampleProjDrefImplicitLod:
    *read = {5, true};
    return true;
  case spv::OpImageSampleExplicitLod:
  case spv::OpImageSampleProjExplicitLod:
    *read = {4, false};
    return true;
  case spv::OpImageSampleDrefExplicitLod:
  case spv::OpImageSampleProjDrefExplicitLod:
    *read = {5, false};
    return true;
  case spv::OpImageFetch:
    *read = {4, false, false};
    return true;
  case spv::OpImageGather:
  case spv::OpImageDrefGather:
    *read = {5, false, true, true};
    return true;
  default:
    return false;
  }
}

} // namespace

CLevelReach::CLevelReach(std::span<const std::uint32_t> spirv) {
  CScan scan(spirv);
  scan.CollectTypes(spirv);
  if (scan.Instructions().empty()) {
    m_all = true;
    return;
  }
  for (const SInstruction &in : scan.Instructions()) {
    SRead read;
    if (!ReadOf(in.op, &read)) {
      // Reads this scan does not follow: every texture may be read at
      // every level.
      switch (in.op) {
      case spv::OpImageSparseSampleImplicitLod:
      case spv::OpImageSparseSampleExplicitLod:
      case spv::OpImageSparseSampleDrefImplicitLod:
      case spv::OpImageSparseSampleDrefExplicitLod:
      case spv::OpImageSparseSampleProjImplicitLod:
      case spv::OpImageSparseSampleProjExplicitLod:
      case spv::OpImageSparseSampleProjDrefImplicitLod:
      case spv::OpImageSparseSampleProjDrefExplicitLod:
      case spv::OpImageSparseFetch:
        m_all = true;
        return;
      default:
        continue;
      }
    }
    if (in.words.size() < 3)
      continue;
    const std::uint32_t mask =
        in.words.size() > read.operands ? in.words[read.operands] : 0u;
    if (read.implicit || (mask & kGrad)) {
      const auto [image, sampler] = scan.Sampled(in.words[2]);
      if (image == 0 || sampler == 0) {
        m_all = true;
        return;
      }
      m_derived.insert({image, sampler});
    }
    bool reaches = read.implicit || (mask & (kBias | kGrad));
    if (!read.firstLevel && !reaches && (mask & kLod))
      reaches = in.words.size() <= read.operands + 1 ||
                !scan.IsZero(in.words[read.operands + 1]);
    if (!reaches || read.firstLevel)
      continue;
    // words[2] is the sampled image or, for a fetch, the image.
    const std::uint32_t operand = in.words[2];
    if (read.sampled) {
      const auto [image, sampler] = scan.Sampled(operand);
      if (image == 0 || sampler == 0) {
        m_all = true;
        return;
      }
      m_samples.insert({image, sampler});
      continue;
    }
    // A fetch reads an image loaded from its variable, or one taken out
    // of a sampled image (OpImage), which stands for both.
    if (const std::uint32_t image = scan.Variable(operand)) {
      m_fetches.insert(image);
      continue;
    }
    std::uint32_t sampledImage = 0;
    for (const SInstruction &def : scan.Instructions())
      if (def.op == spv::OpImage && def.words.size() >= 3 &&
          def.words[1] == operand)
        sampledImage = def.words[2];
    const auto [image, sampler] =
        sampledImage ? scan.Sampled(sampledImage) : std::pair{0u, 0u};
    if (image == 0) {
      m_all = true;
      return;
    }
    m_fetches.insert(image);
    m_samples.insert({image, sampler});
  }
}

bool CLevelReach::Reaches(std::uint32_t image, std::uint32_t sampler) const {
  if (m_all)
    return true;
  if (sampler == 0)
    return m_fetches.count(image) != 0;
  return m_samples.count({image, sampler}) != 0 ||
         (image == sampler && m_fetches.count(image) != 0);
}

bool CLevelReach::Derives(std::uint32_t image, std::uint32_t sampler) const {
  return m_all || m_derived.count({image, sampler}) != 0;
}

} // namespace platform::gl

// SpirvRepairs.cpp: word-level passes over a SPIR-V module.
#include "platform/src/hlsl/SpirvRepairs.h"

#include <glslang/SPIRV/spirv.hpp>

#include <cstddef>
#include <map>
#include <utility>

namespace platform::hlsl {

namespace {

constexpr std::size_t kHeaderWords = 5;

std::uint32_t WordsOf(std::uint32_t first) { return first >> 16; }
std::uint32_t OpOf(std::uint32_t first) { return first & 0xffffu; }

// Calls `visit(offset, op, words)` for every instruction; stops at a
// malformed one.
template <class Visit>
void ForEachInstruction(const std::vector<std::uint32_t> &spirv, Visit visit) {
  for (std::size_t i = kHeaderWords; i < spirv.size();) {
    const std::uint32_t words = WordsOf(spirv[i]);
    if (words == 0 || i + words > spirv.size())
      return;
    visit(i, OpOf(spirv[i]), words);
    i += words;
  }
}

bool IsAccessChain(std::uint32_t op) {
  return op == spv::OpAccessChain || op == spv::OpInBoundsAccessChain ||
         op == spv::OpPtrAccessChain || op == spv::OpInBoundsPtrAccessChain;
}

} // namespace

bool MatchAccessChainStorage(std::vector<std::uint32_t> &spirv) {
  if (spirv.size() <= kHeaderWords)
    return false;
  // Pointer types: id -> (storage class, pointee), and back.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> pointers;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> pointerIds;
  // Storage class of every pointer value met so far.
  std::map<std::uint32_t, std::uint32_t> storage;
  // Offsets of the result-type words to change, and the types they need.
  std::vector<std::pair<std::size_t, std::pair<std::uint32_t, std::uint32_t>>>
      changes;
  ForEachInstruction(
      spirv, [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        if (op == spv::OpTypePointer && words == 4) {
          pointers[spirv[at + 1]] = {spirv[at + 2], spirv[at + 3]};
          pointerIds.emplace(std::pair{spirv[at + 2], spirv[at + 3]},
                             spirv[at + 1]);
          return;
        }
        if ((op == spv::OpVariable || op == spv::OpFunctionParameter) &&
            words >= 3) {
          const auto type = pointers.find(spirv[at + 1]);
          if (type != pointers.end())
            storage[spirv[at + 2]] = type->second.first;
          return;
        }
        if (!IsAccessChain(op) || words < 4)
          return;
        const auto type = pointers.find(spirv[at + 1]);
        const auto base = storage.find(spirv[at + 3]);
        if (type == pointers.end() || base == storage.end())
          return;
        storage[spirv[at + 2]] = base->second;
        if (type->second.first != base->second)
          changes.push_back({at + 1, {base->second, type->second.second}});
      });
  if (changes.empty())
    return false;
  // Pointer types the module lacks, declared after the first pointer type
  // to the same pointee (which follows the pointee's declaration).
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>>
      added; // pointee -> (storage class, new id)
  std::uint32_t bound = spirv[3];
  for (auto &[offset, key] : changes) {
    auto known = pointerIds.find(key);
    if (known == pointerIds.end()) {
      known = pointerIds.emplace(key, bound++).first;
      added[key.second].push_back({key.first, known->second});
    }
    spirv[offset] = known->second;
  }
  if (added.empty())
    return true;
  std::vector<std::uint32_t> out(spirv.begin(), spirv.begin() + kHeaderWords);
  out[3] = bound;
  ForEachInstruction(
      spirv, [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        out.insert(out.end(), spirv.begin() + static_cast<std::ptrdiff_t>(at),
                   spirv.begin() + static_cast<std::ptrdiff_t>(at + words));
        if (op != spv::OpTypePointer || words != 4)
          return;
        const auto pending = added.find(spirv[at + 3]);
        if (pending == added.end())
          return;
        for (const auto &[storageClass, id] : pending->second)
          out.insert(out.end(), {(4u << 16) | spv::OpTypePointer, id,
                                 storageClass, spirv[at + 3]});
        added.erase(pending);
      });
  spirv = std::move(out);
  return true;
}

bool DropGatherBias(std::vector<std::uint32_t> &spirv) {
  if (spirv.size() <= kHeaderWords)
    return false;
  std::vector<std::uint32_t> out(spirv.begin(), spirv.begin() + kHeaderWords);
  bool dropped = false;
  ForEachInstruction(
      spirv, [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        const std::size_t mask = 6; // after type, result, image, coordinate
                                    // and component or reference
        const bool gather =
            op == spv::OpImageGather || op == spv::OpImageDrefGather;
        if (!gather || words <= mask + 1 ||
            !(spirv[at + mask] & spv::ImageOperandsBiasMask)) {
          out.insert(out.end(), spirv.begin() + static_cast<std::ptrdiff_t>(at),
                     spirv.begin() + static_cast<std::ptrdiff_t>(at + words));
          return;
        }
        dropped = true;
        // The Bias operand is the first after the mask.
        std::vector<std::uint32_t> instruction(
            spirv.begin() + static_cast<std::ptrdiff_t>(at),
            spirv.begin() + static_cast<std::ptrdiff_t>(at + words));
        instruction[mask] &= ~std::uint32_t(spv::ImageOperandsBiasMask);
        instruction.erase(instruction.begin() + mask + 1);
        if (instruction[mask] == 0 && instruction.size() == mask + 1)
          instruction.pop_back();
        instruction[0] =
            (static_cast<std::uint32_t>(instruction.size()) << 16) | op;
        out.insert(out.end(), instruction.begin(), instruction.end());
      });
  if (dropped)
    spirv = std::move(out);
  return dropped;
}

bool MarkLoopsAroundOffsets(std::vector<std::uint32_t> &spirv) {
  std::map<std::uint32_t, bool> constants;
  // Open loops: merge block and the offset of their loop-control word.
  std::vector<std::pair<std::uint32_t, std::size_t>> open;
  bool marked = false;
  ForEachInstruction(spirv, [&](std::size_t at, std::uint32_t op,
                                std::uint32_t words) {
    switch (op) {
    case spv::OpConstant:
    case spv::OpConstantComposite:
    case spv::OpConstantNull:
      if (words > 2)
        constants[spirv[at + 2]] = true;
      return;
    case spv::OpFunction:
      open.clear();
      return;
    case spv::OpLoopMerge:
      if (words >= 4)
        open.push_back({spirv[at + 1], at + 3});
      return;
    case spv::OpLabel:
      while (words >= 2 && !open.empty() && open.back().first == spirv[at + 1])
        open.pop_back();
      return;
    default:
      break;
    }
    std::size_t mask = 0;
    switch (op) {
    case spv::OpImageSampleImplicitLod:
    case spv::OpImageSampleExplicitLod:
    case spv::OpImageSampleProjImplicitLod:
    case spv::OpImageSampleProjExplicitLod:
    case spv::OpImageFetch:
      mask = 5;
      break;
    case spv::OpImageSampleDrefImplicitLod:
    case spv::OpImageSampleDrefExplicitLod:
    case spv::OpImageSampleProjDrefImplicitLod:
    case spv::OpImageSampleProjDrefExplicitLod:
      mask = 6;
      break;
    default:
      return;
    }
    if (mask >= words || !(spirv[at + mask] & spv::ImageOperandsOffsetMask))
      return;
    const std::uint32_t bits = spirv[at + mask];
    std::size_t operand = mask + 1;
    operand += (bits & spv::ImageOperandsBiasMask) ? 1 : 0;
    operand += (bits & spv::ImageOperandsLodMask) ? 1 : 0;
    operand += (bits & spv::ImageOperandsGradMask) ? 2 : 0;
    if (operand >= words || constants.count(spirv[at + operand]))
      return;
    for (const auto &[merge, control] : open) {
      if (spirv[control] &
          (spv::LoopControlDontUnrollMask | spv::LoopControlUnrollMask))
        continue;
      spirv[control] |= spv::LoopControlUnrollMask;
      marked = true;
    }
  });
  return marked;
}

} // namespace platform::hlsl

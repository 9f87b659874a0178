// TranslationLimits.cpp: arrays, group-shared memory and the depth of
// functions within what the program can take.
#include "platform/src/hlsl/TranslationLimits.h"

// The HLSL fields of glslang's types are only declared with ENABLE_HLSL,
// with which Debian's glslang is built.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/SPIRV/spirv.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace platform::hlsl {

namespace {

// Saturating arithmetic: sizes of 2^32 elements of 2^32 do not wrap.
constexpr std::uint64_t kHuge = std::uint64_t(1) << 62;
std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > kHuge / b ? kHuge : a * b;
}
std::uint64_t Plus(std::uint64_t a, std::uint64_t b) {
  return std::min(kHuge, a + b);
}

std::uint64_t Elements(const glslang::TType &t) {
  if (!t.isArray() || !t.isSizedArray())
    return 1;
  std::uint64_t n = 1;
  const glslang::TArraySizes &sizes = *t.getArraySizes();
  for (int d = 0; d < sizes.getNumDims(); ++d)
    n = Times(n, static_cast<std::uint32_t>(
                     std::max(1, sizes.getDimSize(d))));
  return n;
}

// Registers of one element (Direct3D gives each element of an array a
// register of its own) and bytes, packed tightly as group-shared memory is.
struct SSize {
  std::uint64_t registers = 0;
  std::uint64_t bytes = 0;
};

SSize ElementSize(const glslang::TType &t, int depth = 0) {
  SSize size;
  if (t.isStruct()) {
    // Nesting is bounded by the parser's own limits; the guard keeps a
    // malformed tree from recursing further.
    if (depth > 64)
      return {kHuge, kHuge};
    for (const glslang::TTypeLoc &member : *t.getStruct()) {
      const SSize m = ElementSize(*member.type, depth + 1);
      const std::uint64_t n = Elements(*member.type);
      size.registers = Plus(size.registers, Times(m.registers, n));
      size.bytes = Plus(size.bytes, Times(m.bytes, n));
    }
    return size;
  }
  const std::uint64_t scalar =
      t.getBasicType() == glslang::EbtDouble ||
              t.getBasicType() == glslang::EbtInt64 ||
              t.getBasicType() == glslang::EbtUint64
          ? 8
          : 4;
  if (t.isMatrix()) {
    const std::uint64_t rows = static_cast<std::uint64_t>(t.getMatrixRows());
    const std::uint64_t cols = static_cast<std::uint64_t>(t.getMatrixCols());
    return {std::max(rows, cols), rows * cols * scalar};
  }
  return {1, static_cast<std::uint64_t>(std::max(1, t.getVectorSize())) *
                 scalar};
}

class CStorageTraverser : public glslang::TIntermTraverser {
public:
  void visitSymbol(glslang::TIntermSymbol *symbol) override {
    // The first place that has a line (a global's declaration among the
    // linker objects has none).
    if (symbol->getLoc().line <= 0 || !m_seen.insert(symbol->getId()).second)
      return;
    const glslang::TType &type = symbol->getType();
    const glslang::TStorageQualifier storage = type.getQualifier().storage;
    if (storage != glslang::EvqTemporary && storage != glslang::EvqGlobal &&
        storage != glslang::EvqShared)
      return;
    const SSize each = ElementSize(type);
    const std::uint64_t n = Elements(type);
    const glslang::TSourceLoc &loc = symbol->getLoc();
    const SSymbol found{std::string(symbol->getName().c_str()),
                        loc.name ? std::string(loc.name->c_str()) : "",
                        loc.line, Times(each.registers, n),
                        Times(each.bytes, n)};
    if (storage == glslang::EvqShared)
      shared.push_back(found);
    else if (type.isArray())
      arrays.push_back(found);
  }

  struct SSymbol {
    std::string name;
    std::string file;
    int line = 0;
    std::uint64_t registers = 0;
    std::uint64_t bytes = 0;
  };
  std::vector<SSymbol> arrays;
  std::vector<SSymbol> shared;

private:
  std::set<long long> m_seen;
};

std::string Count(std::uint64_t n) {
  return n >= kHuge ? "more than 2^62" : std::to_string(n);
}

} // namespace

std::vector<LocatedMessage> CheckStorageLimits(const glslang::TIntermediate &im,
                                               std::uint64_t sharedBytes) {
  std::vector<LocatedMessage> out;
  TIntermNode *root = im.getTreeRoot();
  if (!root)
    return out;
  // The declarations of the globals (at the tree's end) before their uses.
  CStorageTraverser traverser;
  if (glslang::TIntermAggregate *all = root->getAsAggregate())
    for (TIntermNode *node : all->getSequence())
      if (glslang::TIntermAggregate *a = node ? node->getAsAggregate() : nullptr;
          a && a->getOp() == glslang::EOpLinkerObjects)
        a->traverse(&traverser);
  root->traverse(&traverser);
  for (const auto &a : traverser.arrays)
    if (a.registers > kTemporaryRegisterLimit)
      out.push_back({a.file, a.line,
                     "the array " + a.name + " needs " + Count(a.registers) +
                         " temporary registers; a shader has at most " +
                         std::to_string(kTemporaryRegisterLimit)});
  std::uint64_t total = 0;
  for (const auto &s : traverser.shared) {
    total = Plus(total, s.bytes);
    if (total > sharedBytes) {
      out.push_back({s.file, s.line,
                     "the group-shared variables need " + Count(total) +
                         " bytes (with " + s.name +
                         "); a thread group shares at most " +
                         std::to_string(sharedBytes)});
      break;
    }
  }
  return out;
}

namespace {

// The blocks of one function: what each branches to, and the block where
// the construct it heads ends (and a loop's continue target).
struct SBlock {
  std::vector<std::uint32_t> targets;
  std::uint32_t merge = 0;
  std::uint32_t continueTarget = 0;
};

// How deep the translator recurses from the function's first block: a
// block, then the deepest of the blocks it emits from it (its targets that
// no construct ends at or continues to, and the end of the construct it
// heads). Read without recursion, from the last blocks back.
std::size_t Depth(const std::vector<std::uint32_t> &order,
                  const std::map<std::uint32_t, SBlock> &blocks) {
  if (order.empty())
    return 0;
  std::set<std::uint32_t> joins;
  for (const auto &[label, block] : blocks) {
    if (block.merge)
      joins.insert(block.merge);
    if (block.continueTarget)
      joins.insert(block.continueTarget);
  }
  const auto followed = [&](const SBlock &block) {
    std::vector<std::uint32_t> next;
    for (std::uint32_t t : block.targets)
      if (!joins.count(t) && blocks.count(t))
        next.push_back(t);
    for (std::uint32_t t : {block.merge, block.continueTarget})
      if (t && blocks.count(t))
        next.push_back(t);
    return next;
  };
  std::map<std::uint32_t, std::size_t> depth; // done
  std::set<std::uint32_t> open;               // on the walk's path
  std::vector<std::pair<std::uint32_t, std::size_t>> path{{order[0], 0}};
  open.insert(order[0]);
  while (!path.empty()) {
    auto &[label, next] = path.back();
    const std::vector<std::uint32_t> targets = followed(blocks.at(label));
    if (next < targets.size()) {
      const std::uint32_t t = targets[next++];
      // A branch back to a block on the path is a loop's.
      if (!depth.count(t) && !open.count(t)) {
        open.insert(t);
        path.push_back({t, 0});
      }
      continue;
    }
    std::size_t deepest = 0;
    for (std::uint32_t t : targets)
      if (const auto d = depth.find(t); d != depth.end())
        deepest = std::max(deepest, d->second);
    depth[label] = std::min<std::size_t>(deepest + 1, kHuge);
    open.erase(label);
    path.pop_back();
  }
  return depth[order[0]];
}

} // namespace

std::optional<SDeepFunction>
FindDeepFunction(const std::vector<std::uint32_t> &spirv) {
  std::map<std::uint32_t, std::string> names;
  std::uint32_t function = 0;
  std::map<std::uint32_t, SBlock> blocks;
  std::vector<std::uint32_t> order;
  std::uint32_t current = 0;
  for (std::size_t i = 5; i < spirv.size();) {
    const std::uint32_t words = spirv[i] >> 16;
    const std::uint32_t op = spirv[i] & 0xffffu;
    if (words == 0 || i + words > spirv.size())
      break;
    const std::uint32_t *w = &spirv[i];
    switch (op) {
    case spv::OpName:
      if (words > 2)
        names[w[1]] = std::string(
            reinterpret_cast<const char *>(&w[2]),
            strnlen(reinterpret_cast<const char *>(&w[2]), (words - 2) * 4));
      break;
    case spv::OpFunction:
      if (words > 2)
        function = w[2];
      blocks.clear();
      order.clear();
      break;
    case spv::OpLabel:
      if (words > 1) {
        current = w[1];
        blocks[current];
        order.push_back(current);
      }
      break;
    case spv::OpSelectionMerge:
      if (words > 1)
        blocks[current].merge = w[1];
      break;
    case spv::OpLoopMerge:
      if (words > 2) {
        blocks[current].merge = w[1];
        blocks[current].continueTarget = w[2];
      }
      break;
    case spv::OpBranch:
      if (words > 1)
        blocks[current].targets.push_back(w[1]);
      break;
    case spv::OpBranchConditional:
      if (words > 3)
        blocks[current].targets.insert(blocks[current].targets.end(),
                                       {w[2], w[3]});
      break;
    case spv::OpSwitch:
      // The selector, the default, then literal and label pairs (one-word
      // literals: HLSL switches on 32-bit integers).
      if (words > 2)
        blocks[current].targets.push_back(w[2]);
      for (std::uint32_t k = 4; k < words; k += 2)
        blocks[current].targets.push_back(w[k]);
      break;
    case spv::OpFunctionEnd: {
      const std::size_t depth = Depth(order, blocks);
      if (depth > kTranslationDepthLimit)
        return SDeepFunction{names[function], depth};
      break;
    }
    default:
      break;
    }
    i += words;
  }
  return std::nullopt;
}

} // namespace platform::hlsl

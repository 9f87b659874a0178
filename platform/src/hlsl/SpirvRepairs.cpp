// SpirvRepairs.cpp: word-level passes over a SPIR-V module.
#include "platform/src/hlsl/SpirvRepairs.h"

#include <glslang/SPIRV/spirv.hpp>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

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

namespace {

// The types and integer constants of a module, enough to follow access
// chains and to copy values between two declarations of one structure.
struct STypes {
  std::map<std::uint32_t, std::vector<std::uint32_t>> structs; // members
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>
      arrays; // element, length constant (0: runtime array)
  std::map<std::uint32_t, std::uint32_t> parts;     // vector, matrix: part type
  std::map<std::uint32_t, std::uint32_t> constants; // integer values

  // The type that `index` (an id) selects of `type`; 0 when unknown.
  std::uint32_t Member(std::uint32_t type, std::uint32_t index) const {
    if (const auto s = structs.find(type); s != structs.end()) {
      const auto c = constants.find(index);
      return c != constants.end() && c->second < s->second.size()
                 ? s->second[c->second]
                 : 0;
    }
    if (const auto a = arrays.find(type); a != arrays.end())
      return a->second.first;
    if (const auto v = parts.find(type); v != parts.end())
      return v->second;
    return 0;
  }
};

// Appends to `out` what turns `value` of type `from` into a value of type
// `to` of the same shape (two declarations of one structure: a block's,
// laid out, and a function's); returns its id, 0 when the shapes differ or
// `out` would grow past `limit` words.
std::uint32_t Convert(const STypes &types, std::uint32_t value,
                      std::uint32_t from, std::uint32_t to,
                      std::uint32_t &bound, std::vector<std::uint32_t> &out,
                      std::size_t limit, std::uint32_t result = 0) {
  if (from == to && result == 0)
    return value;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> members; // from, to
  const auto fs = types.structs.find(from), ts = types.structs.find(to);
  const auto fa = types.arrays.find(from), ta = types.arrays.find(to);
  if (from == to) {
    // Only a new id for the same value.
  } else if (fs != types.structs.end() && ts != types.structs.end()) {
    if (fs->second.size() != ts->second.size())
      return 0;
    for (std::size_t i = 0; i < fs->second.size(); ++i)
      members.push_back({fs->second[i], ts->second[i]});
  } else if (fa != types.arrays.end() && ta != types.arrays.end()) {
    const auto length = types.constants.find(ta->second.second);
    if (length == types.constants.end() || length->second > 4096)
      return 0;
    members.assign(length->second, {fa->second.first, ta->second.first});
  } else {
    return 0;
  }
  std::vector<std::uint32_t> converted;
  for (std::uint32_t i = 0; i < members.size(); ++i) {
    if (out.size() > limit)
      return 0;
    const std::uint32_t part = bound++;
    out.insert(out.end(), {(5u << 16) | spv::OpCompositeExtract,
                           members[i].first, part, value, i});
    const std::uint32_t done = Convert(types, part, members[i].first,
                                       members[i].second, bound, out, limit);
    if (done == 0)
      return 0;
    converted.push_back(done);
  }
  if (result == 0)
    result = bound++;
  if (from == to) {
    out.insert(out.end(), {(4u << 16) | spv::OpCopyObject, to, result, value});
    return result;
  }
  out.insert(out.end(),
             {((3u + static_cast<std::uint32_t>(converted.size())) << 16) |
                  spv::OpCompositeConstruct,
              to, result});
  out.insert(out.end(), converted.begin(), converted.end());
  return result;
}

} // namespace

bool MatchAccessChainStorage(std::vector<std::uint32_t> &spirv) {
  if (spirv.size() <= kHeaderWords)
    return false;
  STypes types;
  // Pointer types: id -> (storage class, pointee), and back.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> pointers;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> pointerIds;
  // Storage class and pointee of every pointer value met so far.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> values;
  // Offsets of the result-type words to change, and the types they need.
  std::vector<std::pair<std::size_t, std::pair<std::uint32_t, std::uint32_t>>>
      changes;
  // Pointers whose pointee is another declaration of the type their chain
  // claimed: pointer -> (actual pointee, claimed pointee).
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> retyped;
  ForEachInstruction(
      spirv, [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        switch (op) {
        case spv::OpTypePointer:
          if (words == 4) {
            pointers[spirv[at + 1]] = {spirv[at + 2], spirv[at + 3]};
            pointerIds.emplace(std::pair{spirv[at + 2], spirv[at + 3]},
                               spirv[at + 1]);
          }
          return;
        case spv::OpTypeStruct:
          if (words >= 2)
            types.structs[spirv[at + 1]].assign(
                spirv.begin() + static_cast<std::ptrdiff_t>(at + 2),
                spirv.begin() + static_cast<std::ptrdiff_t>(at + words));
          return;
        case spv::OpTypeArray:
          if (words == 4)
            types.arrays[spirv[at + 1]] = {spirv[at + 2], spirv[at + 3]};
          return;
        case spv::OpTypeRuntimeArray:
          if (words == 3)
            types.arrays[spirv[at + 1]] = {spirv[at + 2], 0};
          return;
        case spv::OpTypeVector:
        case spv::OpTypeMatrix:
          if (words == 4)
            types.parts[spirv[at + 1]] = spirv[at + 2];
          return;
        case spv::OpConstant:
          if (words == 4)
            types.constants[spirv[at + 2]] = spirv[at + 3];
          return;
        case spv::OpVariable:
        case spv::OpFunctionParameter:
          if (words >= 3)
            if (const auto type = pointers.find(spirv[at + 1]);
                type != pointers.end())
              values[spirv[at + 2]] = type->second;
          return;
        default:
          break;
        }
        if (!IsAccessChain(op) || words < 4)
          return;
        const auto type = pointers.find(spirv[at + 1]);
        const auto base = values.find(spirv[at + 3]);
        if (type == pointers.end() || base == values.end())
          return;
        // The pointee the indices reach from the base's actual pointee.
        const bool ptrChain =
            op == spv::OpPtrAccessChain || op == spv::OpInBoundsPtrAccessChain;
        std::uint32_t reached = base->second.second;
        for (std::size_t i = ptrChain ? 5 : 4; i < words && reached != 0; ++i)
          reached = types.Member(reached, spirv[at + i]);
        if (reached == 0)
          reached = type->second.second;
        const std::pair<std::uint32_t, std::uint32_t> wanted{base->second.first,
                                                             reached};
        values[spirv[at + 2]] = wanted;
        if (type->second != wanted)
          changes.push_back({at + 1, wanted});
        if (reached != type->second.second)
          retyped[spirv[at + 2]] = {reached, type->second.second};
      });
  if (changes.empty())
    return false;
  // The mended module is built apart: one that cannot be mended stays as
  // glslang wrote it, for its refusal to name glslang's fault.
  std::vector<std::uint32_t> in = spirv;
  std::uint32_t bound = in[3];
  std::vector<std::pair<std::uint32_t, std::uint32_t>> added; // (sc, pointee)
  std::vector<std::uint32_t> addedIds;
  for (auto &[offset, key] : changes) {
    auto known = pointerIds.find(key);
    if (known == pointerIds.end()) {
      known = pointerIds.emplace(key, bound++).first;
      added.push_back(key);
      addedIds.push_back(known->second);
    }
    in[offset] = known->second;
  }
  // New pointer types go before the first function (after every type);
  // loads through retyped pointers load the actual type and convert it.
  std::vector<std::uint32_t> out(in.begin(), in.begin() + kHeaderWords);
  bool declared = false;
  bool converted = true;
  // Copies of whole structures add at most 4 MB to the module.
  const std::size_t copyLimit = in.size() + (std::size_t(1) << 20);
  ForEachInstruction(
      in, [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        if (op == spv::OpFunction && !declared) {
          declared = true;
          for (std::size_t i = 0; i < added.size(); ++i)
            out.insert(out.end(), {(4u << 16) | spv::OpTypePointer, addedIds[i],
                                   added[i].first, added[i].second});
        }
        const auto retype = op == spv::OpLoad && words >= 4
                                ? retyped.find(in[at + 3])
                                : retyped.end();
        if (retype == retyped.end()) {
          out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                     in.begin() + static_cast<std::ptrdiff_t>(at + words));
          return;
        }
        const std::uint32_t loaded = bound++;
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                   in.begin() + static_cast<std::ptrdiff_t>(at + words));
        out[out.size() - words + 1] = retype->second.first;
        out[out.size() - words + 2] = loaded;
        if (Convert(types, loaded, retype->second.first, retype->second.second,
                    bound, out, copyLimit, in[at + 2]) == 0)
          converted = false;
      });
  out[3] = bound;
  if (!converted)
    return false;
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

namespace {

// The most iterations the loops around the samples of a module are
// unrolled to, all together; Direct3D's compiler refuses to unroll a loop
// of more than 1024.
constexpr std::uint64_t kUnrollLimit = 1024;

// Iterations of the loop whose OpLoopMerge is at `merge`, when its header
// counts an integer from a constant by a constant step up to a constant
// bound (the form glslang's loops take once legalized); 0 when unknown,
// kUnrollLimit + 1 when above the limit.
std::uint64_t TripCount(const std::vector<std::uint32_t> &spirv,
                        const std::map<std::uint32_t, std::size_t> &defined,
                        const std::map<std::uint32_t, std::int32_t> &integers,
                        std::size_t merge) {
  const std::size_t branch = merge + WordsOf(spirv[merge]);
  if (branch >= spirv.size() ||
      OpOf(spirv[branch]) != spv::OpBranchConditional ||
      WordsOf(spirv[branch]) < 4 || branch + 3 >= spirv.size())
    return 0;
  const bool exitOnTrue = spirv[branch + 2] == spirv[merge + 1];
  auto definition = [&](std::uint32_t id) -> std::size_t {
    const auto d = defined.find(id);
    return d == defined.end() ? 0 : d->second;
  };
  const std::size_t test = definition(spirv[branch + 1]);
  if (test == 0 || WordsOf(spirv[test]) != 5)
    return 0;
  const std::uint32_t compare = OpOf(spirv[test]);
  // The counter and the bound, either way round.
  std::uint32_t counter = spirv[test + 3], bound = spirv[test + 4];
  bool swapped = false;
  if (!integers.count(bound)) {
    std::swap(counter, bound);
    swapped = true;
  }
  const std::size_t phi = definition(counter);
  if (!integers.count(bound) || phi == 0 || OpOf(spirv[phi]) != spv::OpPhi ||
      WordsOf(spirv[phi]) != 7)
    return 0;
  // One incoming value is the start, the other the counter plus a step.
  std::int64_t start = 0, step = 0;
  bool haveStart = false, haveStep = false;
  for (std::size_t value : {phi + 3, phi + 5}) {
    const std::uint32_t id = spirv[value];
    if (const auto c = integers.find(id); c != integers.end()) {
      start = c->second;
      haveStart = true;
      continue;
    }
    const std::size_t add = definition(id);
    if (add == 0 || WordsOf(spirv[add]) != 5)
      return 0;
    const std::uint32_t op = OpOf(spirv[add]);
    const std::uint32_t a = spirv[add + 3], b = spirv[add + 4];
    if (op == spv::OpIAdd && a == counter && integers.count(b))
      step = integers.at(b);
    else if (op == spv::OpIAdd && b == counter && integers.count(a))
      step = integers.at(a);
    else if (op == spv::OpISub && a == counter && integers.count(b))
      step = -static_cast<std::int64_t>(integers.at(b));
    else
      return 0;
    haveStep = true;
  }
  if (!haveStart || !haveStep || step == 0)
    return 0;
  const std::int64_t limit = integers.at(bound);
  auto holds = [&](std::int64_t i) {
    const std::int64_t l = swapped ? limit : i, r = swapped ? i : limit;
    const std::uint32_t ul = static_cast<std::uint32_t>(l),
                        ur = static_cast<std::uint32_t>(r);
    switch (compare) {
    case spv::OpSLessThan:
      return l < r;
    case spv::OpSLessThanEqual:
      return l <= r;
    case spv::OpSGreaterThan:
      return l > r;
    case spv::OpSGreaterThanEqual:
      return l >= r;
    case spv::OpULessThan:
      return ul < ur;
    case spv::OpULessThanEqual:
      return ul <= ur;
    case spv::OpUGreaterThan:
      return ul > ur;
    case spv::OpUGreaterThanEqual:
      return ul >= ur;
    case spv::OpINotEqual:
      return l != r;
    case spv::OpIEqual:
      return l == r;
    default:
      return !exitOnTrue; // unknown: never ends here
    }
  };
  std::uint64_t trips = 0;
  for (std::int64_t i = start; holds(i) != exitOnTrue;
       i = static_cast<std::int32_t>(i + step)) {
    if (++trips > kUnrollLimit)
      return kUnrollLimit + 1;
  }
  return trips == 0 ? 1 : trips;
}

} // namespace

bool MarkLoopsAroundOffsets(std::vector<std::uint32_t> &spirv) {
  // Where each integer operation, phi and comparison is defined, and the
  // values of 32-bit integer constants.
  std::map<std::uint32_t, std::size_t> defined;
  std::map<std::uint32_t, std::int32_t> integers;
  std::map<std::uint32_t, bool> constants;
  std::map<std::uint32_t, bool> intTypes;
  ForEachInstruction(spirv, [&](std::size_t at, std::uint32_t op,
                                std::uint32_t words) {
    if (op == spv::OpTypeInt && words == 4 && spirv[at + 2] == 32)
      intTypes[spirv[at + 1]] = true;
    if (op == spv::OpConstant && words == 4 && intTypes.count(spirv[at + 1]))
      integers[spirv[at + 2]] = static_cast<std::int32_t>(spirv[at + 3]);
    if ((op == spv::OpConstant || op == spv::OpConstantComposite ||
         op == spv::OpConstantNull) &&
        words > 2)
      constants[spirv[at + 2]] = true;
    if ((op == spv::OpPhi || op == spv::OpIAdd || op == spv::OpISub ||
         (op >= spv::OpIEqual && op <= spv::OpSLessThanEqual)) &&
        words > 2)
      defined[spirv[at + 2]] = at;
  });
  // Open loops: merge block, the offset of their loop-control word and
  // their iterations (0: unknown).
  struct SLoop {
    std::uint32_t merge;
    std::size_t control;
    std::uint64_t trips;
  };
  std::vector<SLoop> open;
  // Iterations of each nest unrolled, by the outermost loop's control
  // word, and of all of them.
  std::map<std::size_t, std::uint64_t> nests;
  std::uint64_t spent = 0;
  bool marked = false;
  ForEachInstruction(spirv, [&](std::size_t at, std::uint32_t op,
                                std::uint32_t words) {
    switch (op) {
    case spv::OpFunction:
      open.clear();
      return;
    case spv::OpLoopMerge:
      if (words >= 4) {
        const std::uint64_t trips = TripCount(spirv, defined, integers, at);
        // An [unroll] loop too long to unroll stays a loop.
        if (trips > kUnrollLimit &&
            (spirv[at + 3] & spv::LoopControlUnrollMask)) {
          spirv[at + 3] &= ~std::uint32_t(spv::LoopControlUnrollMask);
          marked = true;
        }
        open.push_back({spirv[at + 1], at + 3, trips});
      }
      return;
    case spv::OpLabel:
      while (words >= 2 && !open.empty() && open.back().merge == spirv[at + 1])
        open.pop_back();
      return;
    default:
      break;
    }
    const std::size_t mask = ImageOperandsWord(op);
    if (mask == 0 || mask >= words ||
        !(spirv[at + mask] & spv::ImageOperandsOffsetMask))
      return;
    const std::size_t operand = OffsetOperandWord(mask, spirv[at + mask]);
    if (operand >= words || constants.count(spirv[at + operand]))
      return;
    // The loops around it are unrolled from the innermost out while they
    // have a known length and may be unrolled: a loop of unknown length
    // around them (over the lights) stays a loop, and its counter cannot
    // make the offset. The iterations of every nest unrolled count against
    // one limit for the whole module; beyond it the nest stays a loop (not
    // even the loops marked [unroll] are unrolled) and its offset is not a
    // constant.
    std::size_t first = open.size();
    std::uint64_t total = 1;
    while (first > 0) {
      const SLoop &loop = open[first - 1];
      if ((spirv[loop.control] & spv::LoopControlDontUnrollMask) ||
          loop.trips == 0)
        break;
      total *= loop.trips;
      if (total > kUnrollLimit)
        break;
      --first;
    }
    if (first == open.size())
      return;
    std::uint64_t &nest = nests[open[first].control];
    const bool within = total <= kUnrollLimit &&
                        spent - nest + std::max(nest, total) <= kUnrollLimit;
    if (!within) {
      for (std::size_t k = first; k < open.size(); ++k)
        spirv[open[k].control] &= ~std::uint32_t(spv::LoopControlUnrollMask);
      marked = true;
      return;
    }
    spent = spent - nest + std::max(nest, total);
    nest = std::max(nest, total);
    for (std::size_t k = first; k < open.size(); ++k) {
      if (spirv[open[k].control] & spv::LoopControlUnrollMask)
        continue;
      spirv[open[k].control] |= spv::LoopControlUnrollMask;
      marked = true;
    }
  });
  return marked;
}

namespace {

// The integer values of a module's ids, as far as they are constants or
// integer arithmetic on constants: the components of a scalar or vector.
class COffsetFolder {
public:
  explicit COffsetFolder(const std::vector<std::uint32_t> &spirv)
      : m_spirv(spirv) {
    ForEachInstruction(
        spirv, [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
          if (op == spv::OpTypeInt && words == 4 && spirv[at + 2] == 32)
            m_ints.insert(spirv[at + 1]);
          if (op == spv::OpTypeVector && words == 4)
            m_vectors[spirv[at + 1]] = {spirv[at + 2], spirv[at + 3]};
          if (op == spv::OpFunction && m_firstFunction == 0)
            m_firstFunction = at;
          if (op == spv::OpStore && words >= 3) {
            m_stores[spirv[at + 1]].insert(spirv[at + 2]);
            return;
          }
          // Copies and calls may write any pointer they are given.
          if (op == spv::OpCopyMemory && words >= 3)
            m_written.push_back(spirv[at + 1]);
          if (op == spv::OpFunctionCall)
            for (std::size_t k = 4; k < words; ++k)
              m_written.push_back(spirv[at + k]);
          if (op == spv::OpVariable && words >= 5)
            m_stores[spirv[at + 2]].insert(spirv[at + 4]);
          if (HasResult(op) && words >= 3)
            m_defined[spirv[at + 2]] = at;
        });
    // The variables written in part (a store through a chain), or
    // otherwise than by a store.
    for (const auto &[target, values] : m_stores)
      if (Root(target) != target)
        m_partlyWritten.insert(Root(target));
    for (const std::uint32_t target : m_written)
      m_partlyWritten.insert(Root(target));
  }

  // The variable at the base of the chains that make `pointer`.
  std::uint32_t Root(std::uint32_t pointer) const {
    for (int k = 0; k < 64; ++k) {
      const auto t = m_defined.find(pointer);
      if (t == m_defined.end())
        break;
      const std::uint32_t op = OpOf(m_spirv[t->second]);
      if (op != spv::OpAccessChain && op != spv::OpInBoundsAccessChain)
        break;
      pointer = m_spirv[t->second + 3];
    }
    return pointer;
  }

  // The value of `id`; empty when it is not known.
  std::vector<std::int32_t> Value(std::uint32_t id, int depth = 0) const {
    constexpr int kDepthLimit = 64;
    const auto d = m_defined.find(id);
    if (d == m_defined.end() || depth > kDepthLimit)
      return {};
    const std::size_t at = d->second;
    const std::uint32_t op = OpOf(m_spirv[at]);
    const std::uint32_t words = WordsOf(m_spirv[at]);
    const std::uint32_t type = m_spirv[at + 1];
    const auto operand = [&](std::size_t k) {
      return Value(m_spirv[at + 3 + k], depth + 1);
    };
    switch (op) {
    case spv::OpConstant:
      if (words == 4 && m_ints.count(type))
        return {static_cast<std::int32_t>(m_spirv[at + 3])};
      return {};
    case spv::OpConstantNull:
      if (m_ints.count(type))
        return {0};
      if (const auto v = m_vectors.find(type);
          v != m_vectors.end() && m_ints.count(v->second.first))
        return std::vector<std::int32_t>(v->second.second, 0);
      return {};
    case spv::OpConstantComposite:
    case spv::OpCompositeConstruct: {
      if (!m_vectors.count(type))
        return {};
      std::vector<std::int32_t> out;
      for (std::size_t k = 0; k + 3 < words; ++k) {
        const std::vector<std::int32_t> part = operand(k);
        if (part.empty())
          return {};
        out.insert(out.end(), part.begin(), part.end());
      }
      return out;
    }
    case spv::OpCopyObject:
    case spv::OpBitcast:
      return words == 4 ? operand(0) : std::vector<std::int32_t>{};
    case spv::OpSNegate:
    case spv::OpNot: {
      std::vector<std::int32_t> v;
      if (words == 4)
        v = operand(0);
      for (std::int32_t &x : v)
        x = op == spv::OpNot
                ? ~x
                : static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(x));
      return v;
    }
    case spv::OpCompositeExtract: {
      if (words < 5)
        return {};
      // Through constant tables: the constituent the indices select, and
      // the last index a component of a vector.
      std::uint32_t base = m_spirv[at + 3];
      for (std::size_t k = 4; k + 1 < words && base != 0; ++k)
        base = Constituent(base, m_spirv[at + k], depth + 1);
      const std::uint32_t last = m_spirv[at + words - 1];
      if (base == 0)
        return {};
      if (!m_vectors.count(TypeOf(base)))
        return Value(Constituent(base, last, depth + 1), depth + 1);
      const std::vector<std::int32_t> v = Value(base, depth + 1);
      return last < v.size() ? std::vector<std::int32_t>{v[last]}
                             : std::vector<std::int32_t>{};
    }
    case spv::OpVectorShuffle: {
      if (words < 6)
        return {};
      std::vector<std::int32_t> both = operand(0);
      const std::vector<std::int32_t> second = operand(1);
      if (both.empty() || second.empty())
        return {};
      both.insert(both.end(), second.begin(), second.end());
      std::vector<std::int32_t> out;
      for (std::size_t k = 5; k < words; ++k) {
        if (m_spirv[at + k] >= both.size())
          return {};
        out.push_back(both[m_spirv[at + k]]);
      }
      return out;
    }
    case spv::OpLoad:
      return words >= 4 ? Loaded(m_spirv[at + 3], depth + 1)
                        : std::vector<std::int32_t>{};
    default:
      break;
    }
    if (words != 5)
      return {};
    const std::vector<std::int32_t> a = operand(0), b = operand(1);
    if (a.empty() || a.size() != b.size())
      return {};
    std::vector<std::int32_t> out(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      const std::uint32_t ua = static_cast<std::uint32_t>(a[k]),
                          ub = static_cast<std::uint32_t>(b[k]);
      std::uint32_t r = 0;
      switch (op) {
      case spv::OpIAdd:
        r = ua + ub;
        break;
      case spv::OpISub:
        r = ua - ub;
        break;
      case spv::OpIMul:
        r = ua * ub;
        break;
      case spv::OpSDiv:
      case spv::OpSRem:
      case spv::OpSMod:
        if (b[k] == 0 || (a[k] == INT32_MIN && b[k] == -1))
          return {};
        if (op == spv::OpSDiv)
          r = static_cast<std::uint32_t>(a[k] / b[k]);
        else if (op == spv::OpSRem)
          r = static_cast<std::uint32_t>(a[k] % b[k]);
        else // the sign of the divisor
          r = static_cast<std::uint32_t>(
              a[k] % b[k] != 0 && ((a[k] % b[k] < 0) != (b[k] < 0))
                  ? a[k] % b[k] + b[k]
                  : a[k] % b[k]);
        break;
      case spv::OpUDiv:
      case spv::OpUMod:
        if (ub == 0)
          return {};
        r = op == spv::OpUDiv ? ua / ub : ua % ub;
        break;
      case spv::OpBitwiseAnd:
        r = ua & ub;
        break;
      case spv::OpBitwiseOr:
        r = ua | ub;
        break;
      case spv::OpBitwiseXor:
        r = ua ^ ub;
        break;
      case spv::OpShiftLeftLogical:
        r = ub < 32 ? ua << ub : 0;
        break;
      case spv::OpShiftRightLogical:
        r = ub < 32 ? ua >> ub : 0;
        break;
      case spv::OpShiftRightArithmetic:
        r = static_cast<std::uint32_t>(a[k] >> std::min<std::uint32_t>(ub, 31));
        break;
      default:
        return {};
      }
      out[k] = static_cast<std::int32_t>(r);
    }
    return out;
  }

  // The type of `id`'s value; 0 when unknown.
  std::uint32_t TypeOf(std::uint32_t id) const {
    const auto d = m_defined.find(id);
    return d == m_defined.end() ? 0 : m_spirv[d->second + 1];
  }
  bool IsInteger(std::uint32_t type) const { return m_ints.count(type) != 0; }
  // The component type of a vector type; 0 for other types.
  std::uint32_t ComponentOf(std::uint32_t type) const {
    const auto v = m_vectors.find(type);
    return v == m_vectors.end() ? 0 : v->second.first;
  }
  std::size_t FirstFunction() const { return m_firstFunction; }

private:
  static bool HasResult(std::uint32_t op) {
    switch (op) {
    case spv::OpConstant:
    case spv::OpConstantNull:
    case spv::OpConstantComposite:
    case spv::OpCompositeConstruct:
    case spv::OpCopyObject:
    case spv::OpBitcast:
    case spv::OpSNegate:
    case spv::OpNot:
    case spv::OpCompositeExtract:
    case spv::OpVectorShuffle:
    case spv::OpLoad:
    case spv::OpIAdd:
    case spv::OpISub:
    case spv::OpIMul:
    case spv::OpSDiv:
    case spv::OpSRem:
    case spv::OpSMod:
    case spv::OpUDiv:
    case spv::OpUMod:
    case spv::OpBitwiseAnd:
    case spv::OpBitwiseOr:
    case spv::OpBitwiseXor:
    case spv::OpShiftLeftLogical:
    case spv::OpShiftRightLogical:
    case spv::OpShiftRightArithmetic:
    case spv::OpVariable:
    case spv::OpAccessChain:
    case spv::OpInBoundsAccessChain:
      return true;
    default:
      return false;
    }
  }

  // Constituent `index` of a constant or constructed composite, or of one
  // loaded from a variable that only ever holds it; 0 when unknown.
  std::uint32_t Constituent(std::uint32_t composite, std::uint32_t index,
                            int depth) const {
    constexpr int kDepthLimit = 64;
    for (; depth <= kDepthLimit; ++depth) {
      const auto d = m_defined.find(composite);
      if (d == m_defined.end())
        return 0;
      const std::size_t at = d->second;
      const std::uint32_t op = OpOf(m_spirv[at]);
      const std::uint32_t words = WordsOf(m_spirv[at]);
      if (op == spv::OpLoad && words >= 4) {
        composite = Held(m_spirv[at + 3]);
        continue;
      }
      if (op != spv::OpConstantComposite && op != spv::OpCompositeConstruct)
        return 0;
      return 3 + std::size_t(index) < words ? m_spirv[at + 3 + index] : 0;
    }
    return 0;
  }

  // The one value variable `pointer` is ever given as a whole; 0 when it
  // is given several, or any part of it is stored to.
  std::uint32_t Held(std::uint32_t pointer) const {
    const auto d = m_defined.find(pointer);
    if (d == m_defined.end() || OpOf(m_spirv[d->second]) != spv::OpVariable)
      return 0;
    if (m_partlyWritten.count(pointer))
      return 0;
    const auto stored = m_stores.find(pointer);
    if (stored == m_stores.end() || stored->second.size() != 1)
      return 0;
    return *stored->second.begin();
  }

  // The value loaded through `pointer`: an element of a local or private
  // variable that is only ever given one value, as a whole.
  std::vector<std::int32_t> Loaded(std::uint32_t pointer, int depth) const {
    std::vector<std::uint32_t> indices;
    auto d = m_defined.find(pointer);
    if (d == m_defined.end())
      return {};
    std::size_t at = d->second;
    std::uint32_t op = OpOf(m_spirv[at]);
    if (op == spv::OpAccessChain || op == spv::OpInBoundsAccessChain) {
      const std::uint32_t words = WordsOf(m_spirv[at]);
      for (std::size_t k = 4; k < words; ++k) {
        const std::vector<std::int32_t> index = Value(m_spirv[at + k], depth);
        if (index.size() != 1 || index[0] < 0)
          return {};
        indices.push_back(static_cast<std::uint32_t>(index[0]));
      }
      pointer = m_spirv[at + 3];
      d = m_defined.find(pointer);
      if (d == m_defined.end())
        return {};
      at = d->second;
      op = OpOf(m_spirv[at]);
    }
    std::uint32_t value = Held(pointer);
    for (const std::uint32_t index : indices)
      if (value != 0)
        value = Constituent(value, index, depth);
    return value == 0 ? std::vector<std::int32_t>{} : Value(value, depth);
  }

  const std::vector<std::uint32_t> &m_spirv;
  std::set<std::uint32_t> m_ints;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> m_vectors;
  std::map<std::uint32_t, std::size_t> m_defined;
  std::map<std::uint32_t, std::set<std::uint32_t>> m_stores;
  // Pointers written through, and the variables written otherwise than
  // by a store of a whole value.
  std::vector<std::uint32_t> m_written;
  std::set<std::uint32_t> m_partlyWritten;
  std::size_t m_firstFunction = 0;
};

} // namespace

bool FoldConstantOffsets(std::vector<std::uint32_t> &spirv) {
  if (spirv.size() <= kHeaderWords)
    return false;
  const COffsetFolder folder(spirv);
  if (folder.FirstFunction() == 0)
    return false;
  std::set<std::uint32_t> constants;
  ForEachInstruction(
      spirv, [&](std::size_t at, std::uint32_t op, std::uint32_t words) {
        if ((op == spv::OpConstant || op == spv::OpConstantComposite ||
             op == spv::OpConstantNull) &&
            words > 2)
          constants.insert(spirv[at + 2]);
      });
  // New constants, declared before the first function; the operands they
  // replace.
  std::vector<std::uint32_t> declared;
  std::vector<std::pair<std::size_t, std::uint32_t>> replaced;
  std::map<std::pair<std::uint32_t, std::int32_t>, std::uint32_t> scalars;
  std::uint32_t bound = spirv[3];
  const auto scalar = [&](std::uint32_t type, std::int32_t value) {
    auto &id = scalars[{type, value}];
    if (id == 0) {
      id = bound++;
      declared.insert(declared.end(), {4u << 16 | spv::OpConstant, type, id,
                                       static_cast<std::uint32_t>(value)});
    }
    return id;
  };
  ForEachInstruction(spirv, [&](std::size_t at, std::uint32_t op,
                                std::uint32_t words) {
    const std::size_t mask = ImageOperandsWord(op);
    if (mask == 0 || mask >= words ||
        !(spirv[at + mask] & spv::ImageOperandsOffsetMask))
      return;
    const std::size_t operand = OffsetOperandWord(mask, spirv[at + mask]);
    if (operand >= words || constants.count(spirv[at + operand]))
      return;
    const std::uint32_t offset = spirv[at + operand];
    const std::vector<std::int32_t> value = folder.Value(offset);
    const std::uint32_t type = folder.TypeOf(offset);
    if (value.empty() || type == 0)
      return;
    std::uint32_t id = 0;
    if (folder.IsInteger(type) && value.size() == 1) {
      id = scalar(type, value[0]);
    } else if (const std::uint32_t component = folder.ComponentOf(type);
               component != 0 && folder.IsInteger(component)) {
      std::vector<std::uint32_t> parts;
      for (const std::int32_t v : value)
        parts.push_back(scalar(component, v));
      id = bound++;
      declared.push_back(static_cast<std::uint32_t>(3 + parts.size()) << 16 |
                         spv::OpConstantComposite);
      declared.insert(declared.end(), {type, id});
      declared.insert(declared.end(), parts.begin(), parts.end());
    } else {
      return;
    }
    replaced.push_back({at + operand, id});
  });
  if (replaced.empty())
    return false;
  for (const auto &[word, id] : replaced)
    spirv[word] = id;
  spirv[3] = bound;
  spirv.insert(spirv.begin() +
                   static_cast<std::ptrdiff_t>(folder.FirstFunction()),
               declared.begin(), declared.end());
  return true;
}

std::size_t ImageOperandsWord(std::uint32_t op) {
  switch (op) {
  case spv::OpImageSampleImplicitLod:
  case spv::OpImageSampleExplicitLod:
  case spv::OpImageSampleProjImplicitLod:
  case spv::OpImageSampleProjExplicitLod:
  case spv::OpImageFetch:
    return 5;
  case spv::OpImageSampleDrefImplicitLod:
  case spv::OpImageSampleDrefExplicitLod:
  case spv::OpImageSampleProjDrefImplicitLod:
  case spv::OpImageSampleProjDrefExplicitLod:
    return 6;
  default:
    return 0;
  }
}

std::size_t OffsetOperandWord(std::size_t mask, std::uint32_t bits) {
  std::size_t operand = mask + 1;
  operand += (bits & spv::ImageOperandsBiasMask) ? 1 : 0;
  operand += (bits & spv::ImageOperandsLodMask) ? 1 : 0;
  operand += (bits & spv::ImageOperandsGradMask) ? 2 : 0;
  return operand;
}

} // namespace platform::hlsl

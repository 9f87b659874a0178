// SpirvRepairs.cpp: word-level passes over a SPIR-V module.
#include "platform/src/hlsl/SpirvRepairs.h"

#include <glslang/SPIRV/spirv.hpp>

#include <cstddef>
#include <map>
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

// The most iterations the loops around one sample are unrolled to, all
// together; Direct3D's compiler refuses to unroll a loop of more than 1024.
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
    // Every loop around it is unrolled, or none: each of known length, all
    // together within the limit (beyond it, not even those marked [unroll]).
    std::uint64_t total = 1;
    for (const SLoop &loop : open) {
      if (spirv[loop.control] & spv::LoopControlDontUnrollMask)
        return;
      if (loop.trips == 0)
        return;
      total *= loop.trips;
      if (total > kUnrollLimit) {
        for (const SLoop &unrolled : open)
          spirv[unrolled.control] &= ~std::uint32_t(spv::LoopControlUnrollMask);
        marked = true;
        return;
      }
    }
    for (const SLoop &loop : open) {
      if (spirv[loop.control] & spv::LoopControlUnrollMask)
        continue;
      spirv[loop.control] |= spv::LoopControlUnrollMask;
      marked = true;
    }
  });
  return marked;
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

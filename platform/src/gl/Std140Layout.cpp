// Std140Layout.cpp: std140 offsets from the reflected types, and the runs
// that repack HLSL-packed bytes.
#include "platform/src/gl/Std140Layout.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gl {
namespace {

using hlsl::ScalarType;
using hlsl::ShaderType;
using hlsl::VariableClass;

// Array strides, matrix rows or columns and structure ends are counted in this unit in both
// layouts. Because the unit is shared, one source-to-destination displacement often covers several
// registers, which is what lets runs merge later on.
constexpr std::uint32_t kRegister = 16;

// Gives the next multiple of `to`, so 44 becomes 48 with `to` 16, while 48 and 0 stay as they are.
// `to` must not be zero.
std::uint32_t RoundUp(std::uint32_t v, std::uint32_t to) {
  return (v + to - 1) / to * to;
}

std::uint32_t ScalarBytes(ScalarType s) {
  return s == ScalarType::Double ? 8 : 4;
}

// Registers of a matrix and the components in each.
void MatrixShape(const ShaderType &t, std::uint32_t *registers,
                 std::uint32_t *components) {
  // A column-major matrix with 4 rows and 3 columns takes 3 registers of 4 components; stored by
  // rows it takes 4 registers of 3.
  const bool columns = t.typeClass == VariableClass::MatrixColumns;
  *registers = columns ? t.columns : t.rows;
  *components = columns ? t.rows : t.columns;
}

// One element of `t`: its std140 size and alignment; structures fill
// their member offsets.
SStd140Type LayOutElement(const ShaderType &t) {
  SStd140Type laid;
  const std::uint32_t scalar = ScalarBytes(t.scalar);
  switch (t.typeClass) {
  case VariableClass::Scalar:
    laid.size = laid.align = scalar;
    break;
  case VariableClass::Vector:
    laid.size = t.columns * scalar;
    // A three-component vector aligns like a four-component one but keeps its own size, so a float
    // can still follow a float3 at offset 12.
    laid.align = t.columns == 1   ? scalar
                 : t.columns == 2 ? 2 * scalar
                                  : 4 * scalar;
    break;
  case VariableClass::MatrixColumns:
  case VariableClass::MatrixRows: {
    std::uint32_t registers = 0, components = 0;
    MatrixShape(t, &registers, &components);
    const std::uint32_t stride = RoundUp(components * scalar, kRegister);
    // The size counts the last register in full: a float3x3 takes 48 bytes here but 44 in
    // HlslElementSize, so whatever follows it shifts between the two layouts.
    laid.size = registers * stride;
    laid.align = kRegister;
    laid.matrix = true;
    break;
  }
  case VariableClass::Struct: {
    std::uint32_t cursor = 0;
    for (const hlsl::ShaderTypeMember &m : t.members) {
      SStd140Type member = LayOutStd140(m.type);
      // With a float followed by a float3, the second member moves from 4 to 16 and the structure
      // ends at 28, padded to 32 below.
      cursor = RoundUp(cursor, member.align);
      laid.memberOffsets.push_back(cursor);
      cursor += member.size;
      laid.members.push_back(std::move(member));
    }
    laid.size = RoundUp(cursor, kRegister);
    laid.align = kRegister;
    break;
  }
  case VariableClass::Object:
    // Objects hold no constant data: they keep size 0 here and AddElementRuns gives them no run.
    break;
  }
  return laid;
}

// HLSL bytes of one element (the last register of matrices and
// structures not padded).
std::uint32_t HlslElementSize(const ShaderType &t) {
  const std::uint32_t scalar = ScalarBytes(t.scalar);
  switch (t.typeClass) {
  case VariableClass::Scalar:
  case VariableClass::Vector:
    return t.columns * scalar;
  case VariableClass::MatrixColumns:
  case VariableClass::MatrixRows: {
    std::uint32_t registers = 0, components = 0;
    MatrixShape(t, &registers, &components);
    // The zero test keeps `registers - 1` from wrapping round in unsigned arithmetic.
    return registers == 0 ? 0
                          : (registers - 1) * kRegister + components * scalar;
  }
  case VariableClass::Struct: {
    std::uint32_t end = 0;
    for (const hlsl::ShaderTypeMember &m : t.members) {
      const std::uint32_t element = HlslElementSize(m.type);
      // Only the last array element goes unpadded: a float[3] takes 2 * 16 + 4 = 36 bytes.
      const std::uint32_t size =
          m.type.elements == 0
              ? element
              : RoundUp(element, kRegister) * (m.type.elements - 1) + element;
      // Member offsets come from reflection and are relative to the structure, so the size is the
      // furthest end reached, not a sum of sizes.
      end = std::max(end, m.type.offset + size);
    }
    return end;
  }
  case VariableClass::Object:
    return 0;
  }
  return 0;
}

// Declared ahead because structures recurse: AddElementRuns calls this for each member, and this
// calls AddElementRuns for each array element.
void AddRuns(const ShaderType &t, const SStd140Type &laid, std::uint32_t source,
             std::uint32_t destination, std::vector<SCopyRun> *runs);

void AddElementRuns(const ShaderType &t, const SStd140Type &laid,
                    std::uint32_t source, std::uint32_t destination,
                    std::vector<SCopyRun> *runs) {
  const std::uint32_t scalar = ScalarBytes(t.scalar);
  switch (t.typeClass) {
  case VariableClass::Scalar:
  case VariableClass::Vector:
    runs->push_back({source, destination, t.columns * scalar});
    return;
  case VariableClass::MatrixColumns:
  case VariableClass::MatrixRows: {
    std::uint32_t registers = 0, components = 0;
    MatrixShape(t, &registers, &components);
    // One run per register, holding only the components, so that the padding after a short row or
    // column is not counted as data. The four runs of a float4x4 become one again when the block
    // merges them.
    for (std::uint32_t r = 0; r < registers; ++r)
      runs->push_back({source + r * kRegister, destination + r * kRegister,
                       components * scalar});
    return;
  }
  case VariableClass::Struct:
    for (std::size_t i = 0; i < t.members.size(); ++i)
      AddRuns(t.members[i].type, laid.members[i],
              source + t.members[i].type.offset,
              destination + laid.memberOffsets[i], runs);
    return;
  case VariableClass::Object:
    return;
  }
}

void AddRuns(const ShaderType &t, const SStd140Type &laid, std::uint32_t source,
             std::uint32_t destination, std::vector<SCopyRun> *runs) {
  // Zero elements means not an array. An array of one still takes the path below, with array
  // alignment and stride.
  if (t.elements == 0) {
    AddElementRuns(t, laid, source, destination, runs);
    return;
  }
  ShaderType element = t;
  element.elements = 0;
  const SStd140Type elementLaid = LayOutElement(element);
  // The strides can differ. For an array of a structure holding a float and then a float3, an
  // element takes 16 bytes in HLSL but 32 in std140, so element 1 goes from 16 to 32.
  const std::uint32_t hlslStride = RoundUp(HlslElementSize(element), kRegister);
  for (std::uint32_t i = 0; i < t.elements; ++i)
    AddElementRuns(element, elementLaid, source + i * hlslStride,
                   destination + i * laid.arrayStride, runs);
}

} // namespace

SStd140Type LayOutStd140(const ShaderType &type) {
  SStd140Type laid = LayOutElement(type);
  if (type.elements == 0)
    return laid;
  // Even scalar elements get a register each: a float[3] has stride 16 and size 48. This size
  // includes the padding of the last element, unlike the HLSL size.
  laid.arrayStride = RoundUp(laid.size, kRegister);
  laid.size = laid.arrayStride * type.elements;
  laid.align = kRegister;
  return laid;
}

SStd140Block LayOutStd140Block(const hlsl::ConstantBufferInfo &buffer) {
  SStd140Block block;
  std::uint32_t cursor = 0;
  std::vector<SCopyRun> runs;
  for (const hlsl::ShaderVariable &v : buffer.variables) {
    SStd140Type laid = LayOutStd140(v.type);
    // For a float3x3 and then a float, the matrix sits at 0 and the float at 48, though its HLSL
    // offset is 44. The runs are (0, 0, 12), (16, 16, 12), (32, 32, 12) and (44, 48, 4), as
    // source, destination and bytes.
    cursor = RoundUp(cursor, laid.align);
    block.offsets.push_back(cursor);
    AddRuns(v.type, laid, v.offset, cursor, &runs);
    cursor += laid.size;
    block.types.push_back(std::move(laid));
  }
  // A buffer without variables still gets one register.
  block.size = RoundUp(std::max(cursor, 1u), kRegister);
  // Merging looks only at the run before, so neighbours in the source have to be adjacent in the
  // list. `offsets` and `types` keep the order of the variables.
  std::sort(runs.begin(), runs.end(), [](const SCopyRun &a, const SCopyRun &b) {
    return a.source < b.source;
  });
  for (const SCopyRun &run : runs) {
    if (run.bytes == 0)
      continue;
    SCopyRun *last = block.runs.empty() ? nullptr : &block.runs.back();
    if (last && last->source + last->bytes == run.source &&
        last->destination + last->bytes == run.destination) {
      last->bytes += run.bytes;
      continue;
    }
    block.runs.push_back(run);
  }
  for (const SCopyRun &run : block.runs)
    block.sourceEnd = std::max(block.sourceEnd, run.source + run.bytes);
  // Repack takes its fast path only when the source has at least this many bytes, so each move
  // must stay within this bound.
  block.sourceSize = std::max(buffer.size, RoundUp(block.sourceEnd, kRegister));
  // Moves by destination. Runs that keep the same displacement with less
  // than a register between them share a move, copying the padding
  // between them too; moves carry at most four registers.
  std::vector<SCopyRun> byDestination = block.runs;
  // A wide move may write past its own bytes, only towards higher offsets. Ascending destinations
  // let the move that owns those bytes write them afterwards.
  std::sort(byDestination.begin(), byDestination.end(),
            [](const SCopyRun &a, const SCopyRun &b) {
              return a.destination < b.destination;
            });
  std::vector<SCopyRun> spans;
  for (const SCopyRun &run : byDestination) {
    SCopyRun *last = spans.empty() ? nullptr : &spans.back();
    const std::uint32_t end = last ? last->destination + last->bytes : 0;
    // In the matrix example the three rows are 4 bytes apart at equal displacement and become one
    // span of 44 bytes. The float has moved by 4 and starts its own. Source differences may wrap,
    // but equality still means equal displacement.
    if (last &&
        run.destination - last->destination == run.source - last->source &&
        run.destination >= end && run.destination - end < kRegister) {
      last->bytes = run.destination + run.bytes - last->destination;
      continue;
    }
    spans.push_back(run);
  }
  constexpr std::uint32_t kLargestMove = 4 * kRegister;
  for (const SCopyRun &span : spans)
    for (std::uint32_t done = 0; done < span.bytes;) {
      SRegisterMove move;
      move.source = static_cast<std::uint16_t>(span.source + done);
      move.destination = static_cast<std::uint16_t>(span.destination + done);
      move.bytes =
          static_cast<std::uint8_t>(std::min(kLargestMove, span.bytes - done));
      // Whole registers may be read only if they end inside the source. With a source size of 48,
      // the 44-byte matrix span reads 48 bytes and is wide; the float at 44 would read up to 60
      // and is not.
      move.wide =
          move.source + RoundUp(move.bytes, kRegister) <= block.sourceSize;
      block.moves.push_back(move);
      done += move.bytes;
    }
  return block;
}

namespace {

void CopyRegister(std::uint8_t *to, const std::uint8_t *from) {
#if defined(__SSE2__)
  // The unaligned load and store are needed because offsets are often not multiples of 16, such as
  // 44 above.
  _mm_storeu_si128(reinterpret_cast<__m128i *>(to),
                   _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
#else
  std::memcpy(to, from, kRegister);
#endif
}

// A move of 4, 8, 12 or 16 bytes with the size known to the compiler.
void MoveExact(std::uint8_t *to, const std::uint8_t *from, unsigned bytes) {
  switch (bytes) {
  case 4:
    std::memcpy(to, from, 4);
    return;
  case 8:
    std::memcpy(to, from, 8);
    return;
  case 12:
    std::memcpy(to, from, 12);
    return;
  case 16:
    std::memcpy(to, from, 16);
    return;
  default:
    std::memcpy(to, from, bytes);
    return;
  }
}

} // namespace

void Repack(const SStd140Block &block, const std::uint8_t *source,
            std::size_t sourceSize, std::uint8_t *destination) {
  if (sourceSize >= block.sourceSize) {
    // Keep the order of the moves: a later one may have to overwrite what a wide one spilled. The
    // last one can spill beyond block.size, which kRepackSlack covers.
    for (const SRegisterMove &m : block.moves) {
      std::uint8_t *to = destination + m.destination;
      const std::uint8_t *from = source + m.source;
      if (!m.wide) {
        // Copies the exact length in pieces of at most a register, so 44 bytes go as 16, 16 and
        // 12.
        for (unsigned done = 0; done < m.bytes; done += kRegister)
          MoveExact(to + done, from + done,
                    std::min<unsigned>(kRegister, m.bytes - done));
        continue;
      }
      // One to four registers, without a loop.
      switch ((m.bytes + kRegister - 1) / kRegister) {
      // Cases fall through from the highest register down to the first; 44 bytes round up to 3
      // registers and enter at case 3.
      case 4:
        CopyRegister(to + 48, from + 48);
        [[fallthrough]];
      case 3:
        CopyRegister(to + 32, from + 32);
        [[fallthrough]];
      case 2:
        CopyRegister(to + 16, from + 16);
        [[fallthrough]];
      default:
        CopyRegister(to, from);
      }
    }
    return;
  }
  // The source is shorter than the layout expects, so this path goes by runs, which can be cut at
  // any byte. A 16-byte run at 32 in a 40-byte source copies 8 bytes and zeroes 8.
  for (const SCopyRun &run : block.runs) {
    std::uint8_t *out = destination + run.destination;
    // The comparison comes first because `sourceSize - run.source` would wrap for a run that
    // starts beyond the source.
    const std::size_t available =
        run.source < sourceSize
            ? std::min<std::size_t>(run.bytes, sourceSize - run.source)
            : 0;
    if (available)
      std::memcpy(out, source + run.source, available);
    std::memset(out + available, 0, run.bytes - available);
  }
}

} // namespace platform::gl

// AxisVertexSource.cpp: axis lines, arrowheads, ticks and grid lines, and
// the axis vertex source with its archive layout.
#include "text/AxisVertexSource.h"

#include "text/PixelRounding.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// Turns a plot domain into one array of coloured triangles for its axes. DoCompile finds the bound
// domain, and BuildAxisVertices gathers the quads of the x axis and then the y axis, writes the
// two arrowheads ahead of them and copies the result into the vertex array. Both axes share the
// same helpers, which work in positions along and across an axis and exchange the two for y when
// swap is set. The instantiation here serves the extern template declaration in the axis label
// header.
template class CTypedBinding<CContext, CDomain>;

namespace {

typedef std::array<SColoredVertex, 6> CQuad;

// The pixel q + offset, clamped to the range of int32_t.
std::int32_t Offset(std::int32_t q, std::int32_t offset) {
  // Added in 32 bits, a pixel at either limit would overflow, which is undefined for signed
  // integers.
  const std::int64_t sum = std::int64_t{q} + offset;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// The line of one axis with its ticks and grid lines, in drawing order.
void AppendAxisQuads(const SAxis &axis, const SAxis &other, bool swap,
                     std::vector<CQuad> &quads) {
  quads.push_back(MakeAxisQuad(swap, axis.GetLowerPixel(), axis.GetUpperPixel(),
                               -1, 1, kAxisWhite));
  for (const STick &tick : axis.Ticks) {
    // Rounding once gives the tick and its grid line the same pixel edges. For q = 100 both cover
    // 99 to 101 along the axis; the tick reaches from -5 to 5 across it.
    const std::int32_t q = RoundToInt32(axis.ToPixels(tick.Value));
    quads.push_back(
        MakeAxisQuad(swap, Offset(q, -1), Offset(q, 1), -5, 5, kAxisWhite));
    if (tick.GridLine)
      quads.push_back(MakeAxisQuad(swap, Offset(q, -1), Offset(q, 1),
                                   other.GetLowerPixel(), other.GetUpperPixel(),
                                   kGridWhite));
  }
}

// The arrowhead at the pixel e of the axis's Maximum, across from the
// other axis's pixel c of 0; swap for the y axis.
std::array<SColoredVertex, 3> Arrowhead(bool swap, bool inverted, float e,
                                        float c) {
  const auto vertex = [swap](float along, float across) {
    SColoredVertex v;
    v.X = swap ? across : along;
    v.Y = swap ? along : across;
    v.Color = kAxisWhite;
    return v;
  };
  // The x arrow starts at (e, c + 5), the y arrow at (c - 5, e).
  const float first = swap ? c - 5.0f : c + 5.0f;
  const float second = swap ? c + 5.0f : c - 5.0f;
  // The base sits at the pixel of Maximum and the tip 10 pixels beyond it, towards lower pixels
  // when the axis is inverted.
  std::array<SColoredVertex, 3> head{
      vertex(e, first), vertex(e, second),
      vertex(inverted ? e - 10.0f : e + 10.0f, c)};
  // Moving the tip to the other side mirrors the triangle and would reverse its winding;
  // exchanging the base vertices restores it.
  if (inverted)
    std::swap(head[0], head[1]);
  return head;
}

} // namespace

std::array<SColoredVertex, 6> MakeAxisQuad(bool swap, std::int32_t a0,
                                           std::int32_t a1, std::int32_t b0,
                                           std::int32_t b1,
                                           std::array<std::uint8_t, 4> color) {
  // The a range runs along the axis and the b range across it. With swap set, a = 99 to 101 and b
  // = -5 to 5 become x from -5 to 5 and y from 99 to 101.
  const float x0 = static_cast<float>(swap ? b0 : a0);
  const float x1 = static_cast<float>(swap ? b1 : a1);
  const float y0 = static_cast<float>(swap ? a0 : b0);
  const float y1 = static_cast<float>(swap ? a1 : b1);
  const auto at = [color](float x, float y) {
    SColoredVertex v;
    v.X = x;
    v.Y = y;
    v.Color = color;
    return v;
  };
  // The two triangles share the diagonal from (x1, y0) to (x0, y1) and wind the same way. Since
  // swap exchanges the ranges and not the corners, ascending ranges give the same winding on both
  // axes.
  return {at(x0, y0), at(x1, y0), at(x0, y1),
          at(x1, y0), at(x1, y1), at(x0, y1)};
}

void BuildAxisVertices(const CDomain &domain, CVertexArray &array) {
  const SAxis &x = domain.XAxis;
  const SAxis &y = domain.YAxis;
  std::vector<CQuad> quads;
  // An upper bound: one line for each axis, and a tick with at most one grid line for each tick.
  quads.reserve(2 + 2 * (x.Ticks.size() + y.Ticks.size()));
  AppendAxisQuads(x, y, false, quads);
  AppendAxisQuads(y, x, true, quads);

  const CVertexStructure &structure = GetColoredVertexStructure();
  assert(structure.GetStride() == sizeof(SColoredVertex) &&
         "the coloured vertex is two floats and four bytes");
  std::vector<SColoredVertex> vertices;
  // The first 6 are the two arrowheads of three vertices. Nine ticks that all have grid lines make
  // 20 quads and so 126 vertices.
  vertices.reserve(6 + 6 * quads.size());
  for (const SColoredVertex &v :
       Arrowhead(false, x.Inverted, x.ToPixels(x.Maximum), y.ToPixels(0.0f)))
    vertices.push_back(v);
  for (const SColoredVertex &v :
       Arrowhead(true, y.Inverted, y.ToPixels(y.Maximum), x.ToPixels(0.0f)))
    vertices.push_back(v);
  for (const CQuad &quad : quads)
    vertices.insert(vertices.end(), quad.begin(), quad.end());

  array.Reset(structure, static_cast<std::uint32_t>(vertices.size()));
  // The byte count comes from the array and not from the vector, so the copy relies on the stride
  // asserted above.
  std::memcpy(array.GetVertexData(), vertices.data(), array.GetByteSize());
}

CAxisVertexSource::CAxisVertexSourceTable::CAxisVertexSourceTable()
    : Domain("Domain", false, ORVCS_RESOLVED, true) {
  AddBinding(&Domain);
}

CAxisVertexSource::CAxisVertexSource(const std::string &name)
    : CVertexSource(name) {}

CAxisVertexSource::~CAxisVertexSource() = default;

CAxisVertexSource::CAxisVertexSourceTable &
CAxisVertexSource::GetStaticBindingTable() {
  static CAxisVertexSourceTable table;
  return table;
}

const CBindingTable &CAxisVertexSource::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CAxisVertexSource::CreateContext() {
  return new CAxisVertexSourceContext();
}

template <class Archive>
void CAxisVertexSource::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CVertexSource>(*this));
}

GV_REGISTER_COMPONENT("AxisVertexSource", CAxisVertexSource);

CAxisVertexSourceContext::~CAxisVertexSourceContext() = default;

bool CAxisVertexSourceContext::DoCompile() {
  // The old array goes first, so a compile without a domain leaves none behind.
  SetVertexArray(nullptr);
  const auto *domainContext = GetBoundContextAs<CContext>(
      this, CAxisVertexSource::GetStaticBindingTable().Domain);
  const auto *domain = dynamic_cast<const CDomain *>(
      domainContext && domainContext->GetState() >= ORVCS_COMPONENT_SET
          ? domainContext->GetComponent()
          : nullptr);
  if (!domain)
    return false;
  auto array = std::make_unique<CVertexArray>();
  BuildAxisVertices(*domain, *array);
  // Handed over only once it is filled; the local pointer is empty afterwards.
  SetVertexArray(std::move(array));
  return true;
}

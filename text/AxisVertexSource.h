// AxisVertexSource.h: the axis geometry of a plot: axis lines with their
// arrowheads, ticks and grid lines as coloured triangles in plot pixels.
#ifndef GV_TEXT_AXISVERTEXSOURCE_H
#define GV_TEXT_AXISVERTEXSOURCE_H

#include "text/Domain.h"
#include "text/OwningVertexSourceContext.h"

#include "geometry/VertexSource.h"

#include "framework/BindingTable.h"
#include "framework/TypedBindingDeclaration.h"

#include <array>
#include <cstdint>
#include <string>

extern template class CTypedBinding<CContext, CDomain>;

// One vertex of the coloured vertex structure: "Position" (two floats) and
// "Color" (red, green, blue, alpha bytes), 12 bytes.
struct SColoredVertex {
  float X = 0.0f;
  float Y = 0.0f;
  std::array<std::uint8_t, 4> Color{};
};

static_assert(sizeof(SColoredVertex) == 12, "the coloured vertex is 12 bytes");

// Axis lines, arrowheads and ticks; grid lines.
inline constexpr std::array<std::uint8_t, 4> kAxisWhite{255, 255, 255, 255};
inline constexpr std::array<std::uint8_t, 4> kGridWhite{255, 255, 255, 64};

// The rectangle from a0 to a1 along an axis and b0 to b1 across it: x runs
// a0..a1 and y b0..b1 for the x axis (swap false), the other way round for
// the y axis. With x0, x1, y0, y1 its bounds: (x0, y0), (x1, y0), (x0, y1),
// (x1, y0), (x1, y1), (x0, y1), all of the colour.
std::array<SColoredVertex, 6> MakeAxisQuad(bool swap, std::int32_t a0,
                                           std::int32_t a1, std::int32_t b0,
                                           std::int32_t b1,
                                           std::array<std::uint8_t, 4> color);

// Fills the array with the triangles of the domain's axes: the x arrowhead,
// the y arrowhead (three vertices each, not rounded, at the pixel of each
// Maximum, pointing towards growing values), then per axis a line two
// pixels thick through the other axis's 0 and, per tick, a tick ten pixels
// long and two wide and, when asked for, a grid line across the other
// axis's range. Quads lie on whole pixels; edges beyond the int32_t range
// are clamped to it.
void BuildAxisVertices(const CDomain &domain, CVertexArray &array);

// Archives hold the CVertexSource part as "BaseType"; loading constructs it
// named "AxisVertexSource".
class CAxisVertexSource : public CVertexSource {
public:
  // "Domain": any context of a CDomain, not optional, resolved, passing
  // changes on (a domain announced changed is drawn again).
  class CAxisVertexSourceTable : public CBindingTable {
  public:
    CAxisVertexSourceTable();
    CTypedBinding<CContext, CDomain> Domain;
  };

  explicit CAxisVertexSource(const std::string &name = "AxisVertexSource");
  ~CAxisVertexSource() override;

  static CAxisVertexSourceTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CAxisVertexSourceContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CAxisVertexSource)

class CAxisVertexSourceContext : public COwningVertexSourceContext {
public:
  ~CAxisVertexSourceContext() override;

  // BuildAxisVertices over the bound domain; false without one.
  bool DoCompile() override;
};

#endif

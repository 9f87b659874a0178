// GraphVertexSource.h: the sampling of a plot's x axis on which its graphs
// are drawn, as a band of triangles or as line segments for a geometry
// stage.
#ifndef GV_TEXT_GRAPHVERTEXSOURCE_H
#define GV_TEXT_GRAPHVERTEXSOURCE_H

#include "text/Domain.h"
#include "text/OwningVertexSourceContext.h"

#include "geometry/VertexSource.h"

#include "framework/BindingTable.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstdint>
#include <string>

extern template class CTypedBinding<CContext, CDomain>;

// The most samples a graph takes: S, the pixel length times the samples
// per pixel, may not exceed it.
inline constexpr float kMaxGraphSamples = 1048576.0f;

// Fills the array (graph vertex structure: "XCoordinate", "YOffset", one
// float each) with the segments between the samples x = lo, lo + step, ...
// up to hi, where lo and hi are the smaller and larger of the axis's
// Minimum and Maximum, S = PixelLength x samplesPerPixel and step =
// (hi - lo) / S; each sample adds the step to the one before in single
// precision, and sampling stops at hi or when adding the step no longer
// increases x. Per segment x0 to x1 and h = lineWidth / 2: with triangles
// (x0, h), (x1, h), (x0, -h), (x0, -h), (x1, h), (x1, -h); without them
// (x0, h), (x1, h). No segments when S is not finite or not above 0, the
// range is empty or a bound is not finite. False, with the array
// unspecified, when S exceeds kMaxGraphSamples.
bool BuildGraphVertices(const SAxis &axis, float lineWidth,
                        float samplesPerPixel, bool useTriangles,
                        CVertexArray &array);

// Archives hold "BaseType" (the CVertexSource part), "LineWidth",
// "SamplePerPixel" and "UseTriangles"; loading constructs it named
// "GraphVertexSource" with 3.0, 1.0 and true.
class CGraphVertexSource : public CVertexSource {
public:
  // "Domain": any context of a CDomain, not optional, resolved, passing
  // changes on.
  class CGraphVertexSourceTable : public CBindingTable {
  public:
    CGraphVertexSourceTable();
    CTypedBinding<CContext, CDomain> Domain;
  };

  explicit CGraphVertexSource(const std::string &name = "GraphVertexSource",
                              float lineWidth = 3.0f,
                              float samplePerPixel = 1.0f,
                              bool useTriangles = true);
  ~CGraphVertexSource() override;

  static CGraphVertexSourceTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CGraphVertexSourceContext.
  CContext *CreateContext() override;

  // Read when the context compiles; whoever changes one after that calls
  // MarkChanged.
  float LineWidth = 3.0f;      // pixels
  float SamplePerPixel = 1.0f; // of the x axis
  bool UseTriangles = true;    // false: segments for a geometry stage

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CGraphVertexSource)

class CGraphVertexSourceContext : public COwningVertexSourceContext {
public:
  ~CGraphVertexSourceContext() override;

  // BuildGraphVertices over the bound domain's x axis; false without a
  // domain. Too many samples throw CCausalException; the context then holds
  // no array.
  bool DoCompile() override;
};

#endif

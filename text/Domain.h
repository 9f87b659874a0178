// Domain.h: the domain of a plot: its two axes with ranges, pixel lengths,
// titles and ticks, and the float4 size and float2 transform it offers to
// shaders.
#ifndef GV_TEXT_DOMAIN_H
#define GV_TEXT_DOMAIN_H

#include "framework/CustomParentData.h"
#include "framework/ParentComponent.h"

#include "foundation/VectorValue.h"

#include <cstdint>
#include <string>
#include <vector>

// One tick of an axis, at a value, with a label (UTF-8, may be empty) and
// optionally a grid line across the plot.
struct STick {
  float Value = 0.0f;
  std::string Label;
  bool GridLine = false;
};

// One axis: the values Minimum to Maximum take PixelLength pixels; the value
// 0 lies at pixel 0, the plot origin. An inverted axis runs towards smaller
// pixel coordinates (a y axis growing up the screen).
struct SAxis {
  bool Inverted = false;
  float Minimum = 0.0f;
  float Maximum = 0.0f;
  std::uint32_t PixelLength = 0;
  std::string Title; // UTF-8
  std::vector<STick> Ticks;

  // PixelLength x (value / (Maximum - Minimum)), the quotient first, in
  // single precision, negated when inverted; not rounded. An empty range
  // gives infinities or NaN.
  float ToPixels(float value) const;
  // The pixels of the axis's two ends, rounded as floor(x + 0.5) with
  // RoundToInt32 (so an infinite or NaN end converts without fault): the
  // pixel of Minimum and of Maximum, in the order of growing pixels.
  std::int32_t GetLowerPixel() const;
  std::int32_t GetUpperPixel() const;
};

// The axes of a plot. Consumers bind it as "Domain" and read the axes when
// they compile; whoever changes an axis announces it with MarkChanged. Its
// contexts are plain contexts. Not a registered serializable class: a tree
// holding a domain cannot be copied through archives.
class CDomain : public CParentComponent {
public:
  explicit CDomain(const std::string &name = "Domain");
  ~CDomain() override;

  SAxis XAxis;
  SAxis YAxis;
};

typedef CCustomParentData<CVectorValue<4, 4>, CContext, CDomain, ORVCS_DEFINED,
                          0>
    CDomainSizeBase;
typedef CCustomParentData<CVectorValue<2, 4>, CContext, CDomain, ORVCS_DEFINED,
                          0>
    CDomainTransformBase;

extern template class CCustomParentData<CVectorValue<4, 4>, CContext, CDomain,
                                        ORVCS_DEFINED, 0>;
extern template class CCustomParentData<CVectorValue<2, 4>, CContext, CDomain,
                                        ORVCS_DEFINED, 0>;

// A child of its domain, bound as "Parent": (x pixels, y pixels, 1 / x
// pixels, 1 / y pixels) in single precision; a length of 0 gives an
// infinite reciprocal. Archives hold the base part as "BaseType"; loading
// constructs it named "DomainSize".
class CDomainSize : public CDomainSizeBase {
public:
  explicit CDomainSize(const std::string &name = "DomainSize");
  ~CDomainSize() override;

  // Always true.
  bool ComputeValueFromContexts(CVectorValue<4, 4> &value,
                                CContext *parentContext,
                                CDomain *parentComponent) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CDomainSize)

// A child of its domain, bound as "Parent": the pixels per unit of value of
// each axis, PixelLength / (Maximum - Minimum), negated for an inverted
// axis; an empty range gives an infinity, or NaN with a length of 0.
// Archives hold the base part as "BaseType"; loading constructs it named
// "DomainTransform".
class CDomainTransform : public CDomainTransformBase {
public:
  explicit CDomainTransform(const std::string &name = "DomainTransform");
  ~CDomainTransform() override;

  // Always true.
  bool ComputeValueFromContexts(CVectorValue<2, 4> &value,
                                CContext *parentContext,
                                CDomain *parentComponent) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CDomainTransform)

#endif

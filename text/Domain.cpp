// Domain.cpp: axis pixel mapping, the plot domain and its size and
// transform data sources with their archive layouts.
#include "text/Domain.h"

#include "text/PixelRounding.h"

#include "framework/CustomDataArchive.h"

// Maps axis values to pixels and derives two shader values from a domain's axes. Both data sources
// read the axes of their parent domain whenever a value is computed and keep no copy, so a result
// reflects the axes at that moment. Value 0 sits at pixel 0, which is why a scale per axis is
// enough and no offset is passed on.
float SAxis::ToPixels(float value) const {
  const float pixels =
      static_cast<float>(PixelLength) * (value / (Maximum - Minimum));
  return Inverted ? -pixels : pixels;
}

// Inverting negates the pixels and so swaps the ends: the lower pixel then comes from Maximum.
// With Minimum -1, Maximum 3 and 400 pixels the ends are -100 and 300; inverted they are -300 and
// 100.
std::int32_t SAxis::GetLowerPixel() const {
  const float length = static_cast<float>(PixelLength);
  const float range = Maximum - Minimum;
  return Inverted ? RoundToInt32(-(length * (Maximum / range)))
                  : RoundToInt32(length * (Minimum / range));
}

std::int32_t SAxis::GetUpperPixel() const {
  const float length = static_cast<float>(PixelLength);
  const float range = Maximum - Minimum;
  return Inverted ? RoundToInt32(-(length * (Minimum / range)))
                  : RoundToInt32(length * (Maximum / range));
}

CDomain::CDomain(const std::string &name) : CParentComponent(name) {}

CDomain::~CDomain() = default;

// The header declares these instantiations extern, so they have to be made here once or users of
// the two base classes would fail to link.
template class CCustomParentData<CVectorValue<4, 4>, CContext, CDomain,
                                 ORVCS_DEFINED, 0>;
template class CCustomParentData<CVectorValue<2, 4>, CContext, CDomain,
                                 ORVCS_DEFINED, 0>;
GV_INSTANTIATE_ARCHIVES(CDomainSizeBase);
GV_INSTANTIATE_ARCHIVES(CDomainTransformBase);

CDomainSize::CDomainSize(const std::string &name) : CDomainSizeBase(name) {}

CDomainSize::~CDomainSize() = default;

bool CDomainSize::ComputeValueFromContexts(CVectorValue<4, 4> &value,
                                           CContext * /*parentContext*/,
                                           CDomain *parentComponent) {
  // An axis pair of 800 by 400 pixels gives (800, 400, 0.00125, 0.0025).
  const float x = static_cast<float>(parentComponent->XAxis.PixelLength);
  const float y = static_cast<float>(parentComponent->YAxis.PixelLength);
  value[0] = x;
  value[1] = y;
  value[2] = 1.0f / x;
  value[3] = 1.0f / y;
  return true;
}

// Only the base part is archived, as the class adds no fields. The name "BaseType" belongs to the
// layout, so changing it breaks reading of existing named archives.
template <class Archive>
void CDomainSize::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDomainSizeBase>(*this));
}

GV_REGISTER_COMPONENT("DomainSize", CDomainSize);

CDomainTransform::CDomainTransform(const std::string &name)
    : CDomainTransformBase(name) {}

CDomainTransform::~CDomainTransform() = default;

namespace {

// The factor that takes a value to its pixel, matching SAxis::ToPixels apart from rounding: 400
// pixels over -1 to 3 give 100 per unit, or -100 when inverted.
float PixelsPerUnit(const SAxis &axis) {
  const float scale =
      static_cast<float>(axis.PixelLength) / (axis.Maximum - axis.Minimum);
  return axis.Inverted ? -scale : scale;
}

} // namespace

bool CDomainTransform::ComputeValueFromContexts(CVectorValue<2, 4> &value,
                                                CContext * /*parentContext*/,
                                                CDomain *parentComponent) {
  value[0] = PixelsPerUnit(parentComponent->XAxis);
  value[1] = PixelsPerUnit(parentComponent->YAxis);
  return true;
}

template <class Archive>
void CDomainTransform::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CDomainTransformBase>(*this));
}

GV_REGISTER_COMPONENT("DomainTransform", CDomainTransform);

// IndexSource.cpp: the index source bases and their archive layout.
#include "geometry/IndexSource.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

// Supplies the shared parts of the abstract index source: its binding type, its archive layout and
// the destructors of the source and its context.
template class CTypedBinding<CIndexSourceContext, CComponent>;

// Although declared pure, the destructor needs this body, since every derived destructor calls it.
CIndexSource::~CIndexSource() = default;

template <class Archive>
void CIndexSource::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

GV_INSTANTIATE_ARCHIVES(CIndexSource);

CIndexSourceContext::~CIndexSourceContext() = default;

// Callback.cpp: the two callback instances and their archive layout.
#include "application/Callback.h"

#include "framework/ComponentArchive.h"

template <class F>
template <class Archive>
void CCallback<F>::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

template class CCallback<void (*)(CContext &)>;
template class CCallback<void (*)(CContext &, SSize, SSize)>;
template class CCallbackContext<void (*)(CContext &)>;
template class CCallbackContext<void (*)(CContext &, SSize, SSize)>;

GV_INSTANTIATE_ARCHIVES(CCallback<void (*)(CContext &)>);
GV_INSTANTIATE_ARCHIVES(CCallback<void (*)(CContext &, SSize, SSize)>);

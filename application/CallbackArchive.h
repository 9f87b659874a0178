// CallbackArchive.h: the archive layout of CCallback<F>, for the sources
// that instantiate a callback signature.
#ifndef GV_APPLICATION_CALLBACKARCHIVE_H
#define GV_APPLICATION_CALLBACKARCHIVE_H

#include "application/Callback.h"

#include "framework/ComponentArchive.h"

template <class F>
template <class Archive>
void CCallback<F>::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

#endif

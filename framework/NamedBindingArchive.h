// NamedBindingArchive.h: the archive layout of the named binding template,
// its construction when read through a pointer, and the registration of an
// instance, for the source file of the collection it binds into.
#ifndef GV_FRAMEWORK_NAMEDBINDINGARCHIVE_H
#define GV_FRAMEWORK_NAMEDBINDINGARCHIVE_H

#include "framework/ComponentArchive.h"
#include "framework/NamedBinding.h"

template <class T>
template <class Archive>
void CNamedBinding<T>::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  archive &boost::serialization::make_nvp("BindingName", m_bindingName);
}

namespace boost {
namespace serialization {
// No children and an empty binding name until the fields are read.
template <class Archive, class T>
void load_construct_data(Archive &, CNamedBinding<T> *binding,
                         const unsigned int) {
  ::new (binding) CNamedBinding<T>("NamedBinding", "", "");
  ::NoteLoadConstructed(binding);
}
} // namespace serialization
} // namespace boost

// Instantiates the layout of CNamedBinding<T> and defines its registration
// object; the key comes from GV_EXPORT_BUILT_KEY next to T's declaration.
#define GV_REGISTER_NAMED_BINDING(...)                                         \
  GV_REGISTER_TYPE(CNamedBinding<__VA_ARGS__>)

#endif

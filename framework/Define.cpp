// Define.cpp: the defines of every value class in use.
#include "framework/Define.h"

#include "framework/ComponentArchive.h"

#define GV_MAKE_DEFINE(...)                                                    \
  template class CValueDataSource<__VA_ARGS__ const>;                          \
  template class CDefine<__VA_ARGS__>;
GV_DEFINE_INSTANCES(GV_MAKE_DEFINE)
#undef GV_MAKE_DEFINE

// A define is made from its name and value: both travel in front of its
// (empty) field list, and loading reads them into temporaries before the
// define is built.
namespace boost {
namespace serialization {
template <class Archive, class V>
void save_construct_data(Archive &archive, const CDefine<V> *define,
                         const unsigned int /*version*/) {
  const CString name(define->GetName());
  archive << make_nvp("Name", name);
  archive << make_nvp("Value", define->GetCurrentValue());
}

template <class Archive, class V>
void load_construct_data(Archive &archive, CDefine<V> *define,
                         const unsigned int /*version*/) {
  CString name;
  V value;
  try {
    archive >> make_nvp("Name", name);
    archive >> make_nvp("Value", value);
    ::new (define) CDefine<V>(name, value);
  } catch (...) {
    // Boost drops the storage it allocated when this hook fails; nothing
    // else can release it.
    ::operator delete(static_cast<void *>(define));
    throw;
  }
  ::NoteLoadConstructed(define);
}
} // namespace serialization
} // namespace boost

// Nothing of its own, but the casts to every base, which the other data
// sources get through their base parts.
template <class V>
template <class Archive>
void CDefine<V>::serialize(Archive & /*archive*/,
                           const unsigned int /*version*/) {
  boost::serialization::void_cast_register<CDefine<V>,
                                           CValueDataSource<V const>>();
  boost::serialization::void_cast_register<CValueDataSource<V const>,
                                           CDataSource>();
  boost::serialization::void_cast_register<CDataSource, CComponent>();
}

GV_REGISTER_TYPE(CDefine<CScalarValue<0>>);
GV_REGISTER_TYPE(CDefine<CScalarValue<1>>);
GV_REGISTER_TYPE(CDefine<CScalarValue<2>>);
GV_REGISTER_TYPE(CDefine<CScalarValue<4>>);
GV_REGISTER_TYPE(CDefine<CVectorValue<3, 2>>);
GV_REGISTER_TYPE(CDefine<CVectorValue<3, 4>>);
GV_REGISTER_TYPE(CDefine<CVectorValue<4, 4>>);

// Constant.cpp: the constants of every value class in use.
#include "framework/Constant.h"

#include "framework/ComponentArchive.h"

// Explicit instantiation definitions that match the extern template declarations of Constant.h.
// The macro is variadic because a class such as CVectorValue<2, 1> has a comma, which splits it
// into two macro arguments; __VA_ARGS__ joins them again.
#define GV_MAKE_CONSTANT(...)                                                  \
  template class CValueDataSource<__VA_ARGS__>;                                \
  template class CConstantContext<__VA_ARGS__>;                                \
  template class CConstant<__VA_ARGS__>;
GV_CONSTANT_INSTANCES(GV_MAKE_CONSTANT)
#undef GV_MAKE_CONSTANT

template <class V>
template <class Archive>
void CConstant<V>::serialize(Archive &archive, const unsigned int /*version*/) {
  // The value is a member of the base class, so storing the base part stores the whole constant.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CValueDataSource<V>>(*this));
}

// A class added to GV_CONSTANT_INSTANCES also needs a line here and an export key in Constant.h.
GV_REGISTER_COMPONENT("Constant", CConstant<CScalarValue<1>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CScalarValue<2>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CScalarValue<4>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CVectorValue<2, 1>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CVectorValue<2, 4>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CVectorValue<3, 2>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CVectorValue<3, 4>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CVectorValue<4, 4>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CMatrixValue<2, 2, 4>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CMatrixValue<4, 4, 4>>);
GV_REGISTER_COMPONENT("Constant", CConstant<CArrayValue<CVectorValue<4, 4>>>);

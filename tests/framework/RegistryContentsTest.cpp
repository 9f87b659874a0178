// RegistryContentsTest.cpp: after start-up the registry holds one
// registration object for every shader type, value, data source and
// instantiator class that archives must know, and none twice.
#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PathInstantiator.h"
#include "framework/Placeholder.h"

#include "foundation/ArrayType.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/MatrixType.h"
#include "foundation/ReadWriteTextureType.h"
#include "foundation/SamplerType.h"
#include "foundation/ScalarType.h"
#include "foundation/Structure.h"
#include "foundation/VectorType.h"

#include "persistence/Archive.h"

#include <boost/core/demangle.hpp>

#include <gtest/gtest.h>

#include <map>
#include <typeindex>
#include <vector>

namespace {

// Each template specialization is a class of its own to typeid, so CMatrixValue<1, 1, 1> and
// CScalarValue<1> need separate entries. A class added to or removed from this list also changes
// the count asserted in the test below.
std::vector<std::type_index> ExpectedClasses() {
  return {
      // Values.
      typeid(CScalarValue<0>), typeid(CScalarValue<1>), typeid(CScalarValue<2>),
      typeid(CScalarValue<4>), typeid(CVectorValue<2, 1>),
      typeid(CVectorValue<2, 4>), typeid(CVectorValue<3, 2>),
      typeid(CVectorValue<3, 4>), typeid(CVectorValue<4, 4>),
      typeid(CMatrixValue<1, 1, 0>), typeid(CMatrixValue<1, 1, 1>),
      typeid(CMatrixValue<1, 1, 2>), typeid(CMatrixValue<1, 1, 4>),
      typeid(CMatrixValue<1, 2, 1>), typeid(CMatrixValue<1, 2, 4>),
      typeid(CMatrixValue<1, 3, 2>), typeid(CMatrixValue<1, 3, 4>),
      typeid(CMatrixValue<1, 4, 4>), typeid(CMatrixValue<2, 2, 4>),
      typeid(CMatrixValue<3, 2, 4>), typeid(CMatrixValue<3, 3, 4>),
      typeid(CMatrixValue<3, 4, 4>), typeid(CMatrixValue<4, 3, 4>),
      typeid(CMatrixValue<4, 4, 4>), typeid(CArrayValue<CVectorValue<4, 4>>),
      // Constants.
      typeid(CConstant<CScalarValue<1>>), typeid(CConstant<CScalarValue<2>>),
      typeid(CConstant<CScalarValue<4>>), typeid(CConstant<CVectorValue<2, 1>>),
      typeid(CConstant<CVectorValue<2, 4>>),
      typeid(CConstant<CVectorValue<3, 2>>),
      typeid(CConstant<CVectorValue<3, 4>>),
      typeid(CConstant<CVectorValue<4, 4>>),
      typeid(CConstant<CMatrixValue<2, 2, 4>>),
      typeid(CConstant<CMatrixValue<4, 4, 4>>),
      typeid(CConstant<CArrayValue<CVectorValue<4, 4>>>),
      // Defines.
      typeid(CDefine<CScalarValue<0>>), typeid(CDefine<CScalarValue<1>>),
      typeid(CDefine<CScalarValue<2>>), typeid(CDefine<CScalarValue<4>>),
      typeid(CDefine<CVectorValue<3, 2>>), typeid(CDefine<CVectorValue<3, 4>>),
      typeid(CDefine<CVectorValue<4, 4>>),
      // Shader types.
      typeid(CScalarType), typeid(CVectorType), typeid(CMatrixType),
      typeid(CArrayType), typeid(CStructure), typeid(C2DSamplerType),
      typeid(C3DSamplerType), typeid(CGeometryStreamType),
      typeid(CReadWriteTextureType),
      // Instantiators.
      typeid(CPathInstantiator), typeid(CPlaceholder)};
}

// The list is a lower bound. A registered class that is missing from it does not fail the test,
// unless it is registered twice or is one of the abstract bases checked at the end.
TEST(RegistryContents, EveryClassIsRegisteredOnce) {
  // Counts registration objects per class. Two objects for one class share a key, so three objects
  // for two classes would give a map of size two against a registry of size three, and the size
  // comparison would fail.
  std::map<std::type_index, int> registered;
  for (const CRegisteredTypeBase *type : CRegisteredTypeBase::GetRegistry())
    ++registered[type->GetRegisteredType()];
  // No class has two registration objects.
  EXPECT_EQ(registered.size(), CRegisteredTypeBase::GetRegistry().size());

  const std::vector<std::type_index> expected = ExpectedClasses();
  // Guards the list itself against lost lines: 25 values, 11 constants, 7 defines, 9 shader types
  // and 2 instantiators make 54. A mismatch stops the test before the lookups.
  ASSERT_EQ(expected.size(), 54u);
  std::size_t found = 0;
  // The loop goes on after a failure, so that one run names every class that is missing or
  // registered more than once.
  for (const std::type_index &type : expected) {
    // Looking up with find leaves the map unchanged, whereas the index operator would insert a
    // zero entry for a missing class.
    const auto entry = registered.find(type);
    if (entry != registered.end() && entry->second == 1)
      ++found;
    else
      ADD_FAILURE() << "Not registered once: "
                    << boost::core::demangle(type.name());
  }
  // Gives the total beside the single failures reported above, which shows at a glance whether one
  // class or a whole group is missing.
  EXPECT_EQ(found, expected.size());
  // The abstract bases travel only as base parts.
  for (const std::type_index &type :
       {std::type_index(typeid(CType)), std::type_index(typeid(CSamplerType)),
        std::type_index(typeid(CValue)),
        std::type_index(typeid(CValueDataSource<CScalarValue<4>>)),
        std::type_index(typeid(CPathInstantiatorBase)),
        std::type_index(typeid(CInstantiator))})
    EXPECT_EQ(registered.count(type), 0u) << boost::core::demangle(type.name());
}

} // namespace

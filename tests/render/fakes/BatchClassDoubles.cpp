// BatchClassDoubles.cpp: the doubles' tables and the instances of the
// bindings that name them.
#include "tests/render/fakes/BatchClassDoubles.h"

#include "framework/ComponentArchive.h"
#include "framework/NamedBinding.h"
#include "framework/TypedBinding.h"

template class CTypedBinding<CShaderPackContext, CShaderPack>;
template class CTypedBinding<CShaderManagerContext, CComponent>;

CShaderManager::CShaderManagerTable::CShaderManagerTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Device("Device", false, ORVCS_COMPILED, false),
      ShaderLog("ShaderLog", true, ORVCS_DEFINED, false) {
  AddBinding(&Device);
  AddBinding(&ShaderLog);
}

CShaderManager::CShaderManagerTable &CShaderManager::GetStaticBindingTable() {
  static CShaderManagerTable table;
  return table;
}

CShaderPack::CShaderPackTable::CShaderPackTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      ShaderOutputCollection("ShaderOutputCollection", true, ORVCS_COMPILED,
                             false),
      ShaderManager("ShaderManager", false, ORVCS_COMPILED, false) {
  AddBinding(&ShaderOutputCollection);
  AddBinding(&ShaderManager);
}

CShaderPack::CShaderPackTable &CShaderPack::GetStaticBindingTable() {
  static CShaderPackTable table;
  return table;
}

// The batch's table holds the bindings above, so the batch is registered
// with the archives where its classes exist.
GV_REGISTER_TYPE(CBatch);

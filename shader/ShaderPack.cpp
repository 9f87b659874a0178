// ShaderPack.cpp: the shader pack's references, binding table and archive
// layout, and the bindings that name a pack or a shader manager.
#include "shader/ShaderPack.h"

#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

// Builds shader packs, which tie a collection of shader outputs to a shader manager and a
// pipeline. A new pack gets its manager and pipeline as path references, while a loaded pack
// starts empty and takes its children from the archive. All packs share one binding table.
template class CTypedBinding<CContext, CShaderOutputCollection>;
template class CTypedBinding<CShaderManagerContext, CComponent>;
template class CTypedBinding<CShaderPackContext, CComponent>;
template class CTypedBinding<CShaderPackContext, CShaderPack>;

CShaderPackContext::~CShaderPackContext() = default;

CShaderPack::CShaderPackTable::CShaderPackTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      ShaderOutputCollection("ShaderOutputCollection", false, ORVCS_COMPILED,
                             false),
      ShaderManager("ShaderManager", false, ORVCS_DEFINED, false) {
  AddBinding(&ShaderOutputCollection);
  AddBinding(&ShaderManager);
}

CShaderPack::CShaderPack() : CParentComponent("ShaderPack") {}

CShaderPack::CShaderPack(const std::string &name) : CParentComponent(name) {
  // The pipeline path starts at the reference added just before it: "ShaderManager" leads to
  // "/Engine/ShaderManager", and "Device/DefaultShaderPipeline" is looked up from there. Renaming
  // the first reference therefore breaks the second.
  AddReferenceString("ShaderManager", "/Engine/ShaderManager");
  AddReferenceString("Pipeline", "ShaderManager/Device/DefaultShaderPipeline");
}

CShaderPack::~CShaderPack() = default;

CShaderPack::CShaderPackTable &CShaderPack::GetStaticBindingTable() {
  // Built on the first call and kept until the program ends, so the member addresses handed to
  // AddBinding stay valid.
  static CShaderPackTable table;
  return table;
}

const CBindingTable &CShaderPack::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CShaderPack::CreateContext() { return new CShaderPackContext(); }

template <class Archive>
void CShaderPack::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

namespace boost {
namespace serialization {
// Boost calls this with raw storage before it reads the object's data, so the pack has to be
// constructed in place, without the references of the named constructor.
template <class Archive>
void load_construct_data(Archive &, CShaderPack *pack, const unsigned int) {
  ::new (pack) CShaderPack();
  ::NoteLoadConstructed(pack);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CShaderPack);

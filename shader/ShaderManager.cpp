// ShaderManager.cpp: the shader managers' binding tables and archive
// layouts.
#include "shader/ShaderManager.h"

#include "application/Directory.h"
#include "application/Stream.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include <boost/serialization/string.hpp>

template class CTypedBinding<CStreamContext<2>, CComponent>;
template class CTypedBinding<CDirectoryBaseContext, CComponent>;

CShaderManagerContext::~CShaderManagerContext() = default;

CShaderManager::CShaderManagerTable::CShaderManagerTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Device("Device", false, ORVCS_COMPILED, false),
      ShaderLog("ShaderLog", true, ORVCS_COMPILED, false) {
  AddBinding(&Device);
  AddBinding(&ShaderLog);
}

CShaderManager::CShaderManager(const std::string &name,
                               const std::string &shadingLanguage)
    : CParentComponent(name), m_ShadingLanguage(shadingLanguage) {}

CShaderManager::~CShaderManager() = default;

CShaderManager::CShaderManagerTable &CShaderManager::GetStaticBindingTable() {
  static CShaderManagerTable table;
  return table;
}

const CBindingTable &CShaderManager::GetBindingTable() const {
  return GetStaticBindingTable();
}

template <class Archive>
void CShaderManager::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  archive &boost::serialization::make_nvp("ShadingLanguage", m_ShadingLanguage);
}

GV_INSTANTIATE_ARCHIVES(CShaderManager);

CShaderCodeManager::CShaderCodeManagerTable::CShaderCodeManagerTable()
    : CBindingTable(&CShaderManager::GetStaticBindingTable()),
      LocalIncludeDirectory("LocalIncludeDirectory", true, ORVCS_RESOLVED,
                            false),
      SystemIncludeDirectory("SystemIncludeDirectory", true, ORVCS_RESOLVED,
                             false) {
  AddBinding(&LocalIncludeDirectory);
  AddBinding(&SystemIncludeDirectory);
}

CShaderCodeManager::CShaderCodeManager()
    : CShaderManager("ShaderCodeManager", "") {}

CShaderCodeManager::CShaderCodeManager(const std::string &name,
                                       const std::string &shadingLanguage)
    : CShaderManager(name, shadingLanguage) {}

CShaderCodeManager::~CShaderCodeManager() = default;

CShaderCodeManager::CShaderCodeManagerTable &
CShaderCodeManager::GetStaticBindingTable() {
  static CShaderCodeManagerTable table;
  return table;
}

const CBindingTable &CShaderCodeManager::GetBindingTable() const {
  return GetStaticBindingTable();
}

template <class Archive>
void CShaderCodeManager::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CShaderManager>(*this));
}

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CShaderCodeManager *manager,
                         const unsigned int) {
  ::new (manager) CShaderCodeManager();
  ::NoteLoadConstructed(manager);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CShaderCodeManager);

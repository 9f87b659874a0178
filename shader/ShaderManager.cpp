// ShaderManager.cpp: the shader managers' binding tables and archive
// layouts, and the shader code manager's context: shader creation, from the
// description of a shader output through the shader cache to the GPU shader
// of the device's factory, and the include files of generated code.
#include "shader/ShaderManager.h"

#include "shader/PipelineAssignment.h"
#include "shader/SetupValueTable.h"
#include "shader/ShaderCache.h"
#include "shader/ShaderDescription.h"

#include "render/Device.h"
#include "render/DeviceContext.h"
#include "render/FactoryContext.h"
#include "render/GPUShader.h"
#include "render/ShaderOutput.h"
#include "render/ShaderSetup.h"

#include "application/Directory.h"
#include "application/Stream.h"
#include "framework/BoundContext.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/StreamContents.h"

#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"
#include "persistence/ArchiveBounds.h"

#include <boost/serialization/string.hpp>

#include <cassert>

// Turns a shader output into a shader setup. CreateShader describes the output's shader, filling a
// value table on the way, takes the matching GPU shader from the shader cache or has the device's
// factory make it, and passes that shader and the same values to the factory for the setup.
// PrepareShader runs the same description ahead of time, so that the factory can start early on a
// shader the cache lacks. A use counted in the cache must be released on every path that yields no
// setup. The components supply the bindings through which the contexts find the device and the
// include directories.
template class CTypedBinding<CStreamContext<2>, CComponent>;
template class CTypedBinding<CDirectoryBaseContext, CComponent>;

CShaderManagerContext::~CShaderManagerContext() = default;

void CShaderManagerContext::PrepareShader(CShaderOutputContext &) {}

CShaderCodeManagerContext::~CShaderCodeManagerContext() = default;

bool CShaderCodeManagerContext::DoCompile() { return true; }

void CShaderCodeManagerContext::DoDecompile() { GetShaderCache().Purge(true); }

bool CShaderCodeManagerContext::DoRegister() { return true; }

void CShaderCodeManagerContext::DoUnregister() {}

std::unique_ptr<CShaderSetup>
CShaderCodeManagerContext::CreateShader(CShaderOutputContext *outputContext) {
  assert(outputContext && "CreateShader needs a shader output context");
  CShaderOutputContext &output = *outputContext;
  // Returns the exception instead of throwing it, so that each place of failure shows its own
  // throw. The first text names both paths, the second the reason.
  const auto fail = [&](const std::string &reason) {
    return CCausalException(ShaderCreationFailureText(*this, output), reason);
  };
  if (GetState() < ORVCS_COMPILED || output.GetState() < ORVCS_RESOLVED)
    throw fail("The shader manager context is not compiled or the output "
               "context is not resolved.");
  CShaderFactoryContext *factory = FindShaderFactory();
  if (!factory)
    throw fail("The device bound at the shader manager has no shader "
               "factory.");
  const std::string language = GetShadingLanguage();

  // The values are filled while the shader is described and read again by CreateShaderSetup. Since
  // the description is built even when the cache has the shader, outputs that share a GPU shader
  // still get their own values.
  SShaderCache &cache = GetShaderCache();
  SSetupValueTable values;
  // From here on one use of the cache entry is counted for this call. It passes to the setup on
  // success; each failure below has to give it back, or the entry would keep a user that never
  // releases it.
  CGPUShader *shader =
      GetOrCreateCachedShader(cache, *this, output, values, language, *factory);
  if (!shader)
    throw fail("Construction of the GPU shader has failed for an unknown "
               "reason.");
  std::unique_ptr<CShaderSetup> setup;
  try {
    setup.reset(factory->CreateShaderSetup(shader, values));
  } catch (...) {
    ReleaseShaderCacheEntry(cache, shader);
    throw;
  }
  if (!setup) {
    ReleaseShaderCacheEntry(cache, shader);
    throw fail("Construction of a shader setup has failed.");
  }
  return setup;
}

// Follows the checks of CreateShader, but returns silently where that one throws.
void CShaderCodeManagerContext::PrepareShader(CShaderOutputContext &output) {
  if (GetState() < ORVCS_COMPILED || output.GetState() < ORVCS_RESOLVED)
    return;
  CShaderFactoryContext *factory = FindShaderFactory();
  if (!factory)
    return;
  try {
    // These values are dropped at the end of the block, because CreateShader describes the output
    // again and fills its own table.
    SSetupValueTable values;
    const std::unique_ptr<SShaderDescription> description =
        BuildShaderDescription(*this, output, values, GetShadingLanguage());
    // The description dies when this block ends, so work that the factory continues after the call
    // cannot rely on the reference.
    if (!GetShaderCache().FindEntry(factory, this, *description))
      factory->PrepareGPUShader(*description, this);
  } catch (...) {
    // CreateShader meets the same failure and reports it.
  }
}

// Two lookups in a row: the device bound at this manager, then the factory bound at that device.
// The device is not tested in between, so the null result for an unbound device depends on
// GetBoundContextAs passing a null context through.
CShaderFactoryContext *CShaderCodeManagerContext::FindShaderFactory() {
  auto *device = GetBoundContextAs<CDeviceContext>(
      this, CShaderManager::GetStaticBindingTable().Device);
  return GetBoundContextAs<CShaderFactoryContext>(
      device, CDevice::GetStaticBindingTable().ShaderFactory);
}

// The cast gives null both without a component and for a component that is no CShaderManager;
// either way the language is empty.
std::string CShaderCodeManagerContext::GetShadingLanguage() const {
  const auto *manager = dynamic_cast<const CShaderManager *>(GetComponent());
  return manager ? manager->GetShadingLanguage() : std::string();
}

std::string ShaderCreationFailureText(const CContext &manager,
                                      const CContext &output) {
  return "The shader manager at path " + manager.GetPathString() +
         " failed to create a shader for the shader output at path " +
         output.GetPathString() + ".";
}

// The pipeline assignment is needed only while describing and ends with this call, whereas the
// values stay with the caller. Exceptions of DescribeShaderStages pass through without a further
// cause here.
std::unique_ptr<SShaderDescription>
BuildShaderDescription(CShaderCodeManagerContext &manager,
                       CShaderOutputContext &output, SSetupValueTable &values,
                       const std::string &language) {
  SPipelineAssignment assignment;
  std::unique_ptr<SShaderDescription> description =
      DescribeShaderStages(assignment, values, &output, language);
  if (!description)
    throw CCausalException(ShaderCreationFailureText(manager, output),
                           "A shader description could not be constructed "
                           "for an unknown reason.");
  return description;
}

// The exception is caught by non-const reference and rethrown with a bare throw, so the added
// cause travels in the original object. Exceptions of other types pass unchanged.
std::unique_ptr<CGPUShader> CreateGPUShaderForOutput(
    CShaderCodeManagerContext &manager, CShaderOutputContext &output,
    const SShaderDescription &description, CShaderFactoryContext &factory) {
  try {
    return std::unique_ptr<CGPUShader>(
        factory.CreateGPUShader(description, &manager));
  } catch (CCausalException &exception) {
    exception.AddCause(ShaderCreationFailureText(manager, output),
                       "A GPU shader could not be created.");
    throw;
  }
}

// The cache is searched before anything is made. Ownership of description and shader stays in
// local pointers until Insert accepts them, so an early return or an exception deletes whatever no
// entry has taken.
CGPUShader *GetOrCreateCachedShader(SShaderCache &cache,
                                    CShaderCodeManagerContext &manager,
                                    CShaderOutputContext &output,
                                    SSetupValueTable &values,
                                    const std::string &language,
                                    CShaderFactoryContext &factory) {
  std::unique_ptr<SShaderDescription> description =
      BuildShaderDescription(manager, output, values, language);
  // The key borrows the description. Factory and manager are part of it, so equal descriptions
  // under another manager context do not share an entry.
  const SShaderCache::SKey key{&factory, &manager, description.get()};
  // A hit only raises the count: an entry with one user goes to 2 and then needs two releases. The
  // description just built is deleted on return.
  if (SShaderCacheEntry *entry = cache.Find(key)) {
    ++entry->nUser;
    return entry->pGPUShader.get();
  }
  std::unique_ptr<CGPUShader> shader =
      CreateGPUShaderForOutput(manager, output, *description, factory);
  if (!shader)
    return nullptr;
  // There is no increment here, unlike on a hit: a new entry has to come back with this first use
  // already counted. Both pointers are passed as lvalues, so after a refusal the shader is still
  // held here and can be looked up by address.
  if (SShaderCacheEntry *entry = cache.Insert(key, description, shader))
    return entry->pGPUShader.get();
  // Refused: a GPU shader that an entry already owns stays that entry's.
  if (cache.Find(shader.get()))
    static_cast<void>(shader.release());
  return nullptr;
}

// Only CCausalException is turned into false; other exceptions reach the caller. The text is
// assigned after the stream has been opened, so it keeps its old content when the directory is
// unbound or opens nothing.
bool CShaderCodeManagerContext::OpenShaderInclude(
    std::string &text, const boost::filesystem::path &path, bool system,
    bool quiet) {
  const CShaderCodeManager::CShaderCodeManagerTable &table =
      CShaderCodeManager::GetStaticBindingTable();
  auto *directory = GetBoundContextAs<CDirectoryBaseContext>(
      this,
      system ? table.SystemIncludeDirectory : table.LocalIncludeDirectory);
  if (!directory)
    return false;
  try {
    // Binary mode keeps the bytes as they are in the file, without line end translation.
    std::unique_ptr<std::istream> stream = directory->OpenForReading(
        path, std::ios_base::in | std::ios_base::binary);
    if (!stream)
      return false;
    // Compilations open these files again and again: not byte by byte.
    text = ReadWholeStream<std::string>(*stream);
    return true;
  } catch (const CCausalException &exception) {
    if (quiet)
      return false;
    GetLogger().LogMessage(
        "Failed to open an include of a shader file. The exception is:\n" +
        exception.FormatCauses());
    return false;
  }
}

// The second constructor argument marks a binding as optional: false for the device, true for the
// log. AddBinding receives the addresses of members, so the table has to stay where it was built.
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

// The table is built at the first call, and its constructor asks for the parent table first. This
// makes the chain independent of the order in which source files initialize their statics.
CShaderManager::CShaderManagerTable &CShaderManager::GetStaticBindingTable() {
  static CShaderManagerTable table;
  return table;
}

const CBindingTable &CShaderManager::GetBindingTable() const {
  return GetStaticBindingTable();
}

// The names and order of these fields are the archive layout; changing them breaks the reading of
// existing archives.
template <class Archive>
void CShaderManager::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
  SerializeStringField(archive, "ShadingLanguage", m_ShadingLanguage);
}

GV_INSTANTIATE_ARCHIVES(CShaderManager);

// Chains to the table of CShaderManager, which contributes "Device" and "ShaderLog", and adds the
// two include directories as optional bindings.
CShaderCodeManager::CShaderCodeManagerTable::CShaderCodeManagerTable()
    : CBindingTable(&CShaderManager::GetStaticBindingTable()),
      LocalIncludeDirectory("LocalIncludeDirectory", true, ORVCS_RESOLVED,
                            false),
      SystemIncludeDirectory("SystemIncludeDirectory", true, ORVCS_RESOLVED,
                             false) {
  AddBinding(&LocalIncludeDirectory);
  AddBinding(&SystemIncludeDirectory);
}

// The language stays empty until serialize of the base reads it from the archive.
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

CContext *CShaderCodeManager::CreateContext() {
  return new CShaderCodeManagerContext();
}

// Adds no field of its own, but keeps the base part nested under "BaseType" as a level of the
// layout.
template <class Archive>
void CShaderCodeManager::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CShaderManager>(*this));
}

namespace boost {
namespace serialization {
// Boost calls this with raw memory when it loads an object through a pointer. It replaces the
// default construction so that the new manager is also passed to NoteLoadConstructed before its
// fields are read.
template <class Archive>
void load_construct_data(Archive &, CShaderCodeManager *manager,
                         const unsigned int) {
  ::new (manager) CShaderCodeManager();
  ::NoteLoadConstructed(manager);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CShaderCodeManager);

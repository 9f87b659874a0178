// ShaderOutput.cpp: the shader output context with its compile and
// decompile, the standard connections, the binding of the parameters and
// the registration with the archives.
#include "render/ShaderOutput.h"

#include "shader/ShaderCache.h"
#include "shader/ShaderManager.h"

#include "framework/BindingLookup.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"

template class CTypedBinding<CContext, CShaderOutputParameter>;

CShaderOutputContext::CShaderOutputContext() = default;

CShaderOutputContext::~CShaderOutputContext() = default;

bool CShaderOutputContext::DoCompile() {
  auto *manager = dynamic_cast<CShaderManagerContext *>(
      GetBoundContextByName(this, "ShaderManager"));
  if (!manager)
    return false;
  const CContext *pack = GetBoundContextByName(this, "ShaderPack");
  if (GetBoundContextByName(pack, "ShaderManager") != manager)
    throw CCausalException(
        "Failed to compile the shader output context at path " +
            GetPathString() + ".",
        "The shader manager bound at the shader output does not match the "
        "shader manager bound at the shader pack.");
  m_pShaderSetup = manager->CreateShader(this);
  return true;
}

bool CShaderOutputContext::PreparesCompileAhead() const { return true; }

void CShaderOutputContext::PrepareCompile() {
  if (auto *manager = dynamic_cast<CShaderManagerContext *>(
          GetBoundContextByName(this, "ShaderManager")))
    manager->PrepareShader(*this);
}

void CShaderOutputContext::DoDecompile() {
  if (!m_pShaderSetup)
    return;
  // The setup may still use its GPU shader while it goes; the shader's last
  // release deletes it, so the setup goes first.
  const CGPUShader *shader = m_pShaderSetup->GetGPUShader();
  m_pShaderSetup.reset();
  ReleaseShaderCacheEntry(GetShaderCache(), shader);
}

bool CShaderOutputContext::DoRegister() { return true; }

void CShaderOutputContext::DoUnregister() {}

void GetStandardShaderOutput(std::uint32_t kind, CComponentPath &pipelineOutput,
                             std::int32_t &index) {
  switch (kind) {
  case 0:
    pipelineOutput = CComponentPath("ProjectionSpacePosition");
    index = 0;
    break;
  case 1:
    pipelineOutput = CComponentPath("Fragment/DiscardPixel");
    index = 0;
    break;
  default:
    pipelineOutput = CComponentPath("Fragment/Color");
    index = static_cast<std::int32_t>(kind - 2);
    break;
  }
}

GV_REGISTER_COMPONENT("ShaderOutput", CShaderOutput);

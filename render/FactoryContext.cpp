// FactoryContext.cpp: the device context of a factory context, and when a
// dispatch runs thread groups.
#include "render/FactoryContext.h"

#include "render/DeviceContext.h"
#include "render/Factory.h"

CDeviceContext *CFactoryContext::GetParentDeviceContext() const {
  if (GetState() < ORVCS_RESOLVED)
    return nullptr;
  const std::uint32_t index =
      CFactory::GetStaticBindingTable().Parent.GetIndex();
  const std::vector<CContext *> &bound = GetBoundContexts();
  return index < bound.size() ? dynamic_cast<CDeviceContext *>(bound[index])
                              : nullptr;
}

bool HasThreadGroups(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return x != 0 && y != 0 && z != 0;
}

void CShaderFactoryContext::PrepareGPUShader(const SShaderDescription &,
                                             CContext *) {}

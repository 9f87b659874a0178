// FakeDevice.h: the device of the fake back end, which adds its factories
// under the names of the device's bindings.
#ifndef GV_TESTS_RENDER_FAKES_FAKEDEVICE_H
#define GV_TESTS_RENDER_FAKES_FAKEDEVICE_H

#include "render/Device.h"
#include "render/FactoryTemplate.h"

#include "tests/render/fakes/FakeFactoryContexts.h"

#include <cstdint>
#include <set>
#include <string>

// The names of the factory children, in the order of the device's table.
extern const char *const kFakeFactoryNames[8];

// Its context is a CFakeDeviceContext. Archives hold the CDevice part as
// "BaseType", then "MultiSampleCount" and "BackBufferSize".
class CFakeDevice : public CDevice {
public:
  // No children: archives supply them.
  explicit CFakeDevice(const std::string &name);
  // Adds a CFactoryTemplate of the fake factory context of each kind under
  // the binding's name, except for the names omitted.
  CFakeDevice(const std::string &name,
              const std::set<std::string> &omittedFactories,
              std::uint32_t multiSampleCount = 1);
  ~CFakeDevice() override;

  CContext *CreateContext() override;
  std::uint32_t GetMultiSampleCount() const override {
    return MultiSampleCount > 1 ? MultiSampleCount : 1;
  }

  std::uint32_t MultiSampleCount = 1;
  // The size of the back buffer that the device context reports.
  SSize BackBufferSize{800, 600};

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CFakeDevice)

GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CFakeRendererFactoryContext>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CFake2DTextureFactoryContext>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CFake3DTextureFactoryContext>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CFakeGeometryFactoryContext>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CFakeVertexFormatFactoryContext>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CFakeShaderFactoryContext>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CFakeBatchSetupFactoryContext>);
GV_EXPORT_BUILT_KEY(GetCFactoryTemplateTypeName,
                    CFactoryTemplate<CFakeComputeTaskFactoryContext>);

#endif

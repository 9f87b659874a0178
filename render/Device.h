// Device.h: CDevice, the component of a rendering device, whose children
// are the factories of its back end and whose context is the back end's
// device context.
#ifndef GV_RENDER_DEVICE_H
#define GV_RENDER_DEVICE_H

#include "framework/BindingTable.h"
#include "framework/ParentComponent.h"
#include "render/FactoryContext.h"
#include "render/ForwardTypedBindings.h"

#include "foundation/Size.h"

#include <cstdint>
#include <string>

extern template class CTypedBinding<CRendererFactoryContext, CComponent>;
extern template class CTypedBinding<C2DTextureFactoryContext, CComponent>;
extern template class CTypedBinding<C3DTextureFactoryContext, CComponent>;
extern template class CTypedBinding<CGeometryFactoryContext, CComponent>;
extern template class CTypedBinding<CVertexFormatFactoryContext, CComponent>;
extern template class CTypedBinding<CShaderFactoryContext, CComponent>;
extern template class CTypedBinding<CBatchSetupFactoryContext, CComponent>;
extern template class CTypedBinding<CComputeTaskFactoryContext, CComponent>;

// Each back end derives its device from this class and adds one factory
// child per binding below (ComputeTaskFactory may be missing); "Window" and
// "DefaultShaderPipeline" are references added by whoever builds the tree.
// The device context compiles after every bound factory context has.
//
// The table and the operations that reach it are inline: the table holds
// bindings of classes that are only declared here, so it is built only
// where a concrete device is made. Code that needs one of its bindings
// finds it by name (framework/BindingLookup.h). Archives hold the
// CParentComponent part as "BaseType", then "FullScreenMode",
// "FullScreenResolution", "FullScreenRefreshRate" and "VSyncEnabled".
class CDevice : public CParentComponent {
public:
  class CDeviceTable : public CBindingTable {
  public:
    CDeviceTable()
        : CBindingTable(&CComponent::GetStaticBindingTable()),
          Window("Window", false, ORVCS_COMPILED, false),
          DefaultShaderPipeline("DefaultShaderPipeline", false,
                                ORVCS_DEPENDENCIES_COMPILED, false),
          RendererFactory("RendererFactory", false, ORVCS_COMPILED, false),
          _2DTextureFactory("_2DTextureFactory", false, ORVCS_COMPILED, false),
          _3DTextureFactory("_3DTextureFactory", false, ORVCS_COMPILED, false),
          GeometryFactory("GeometryFactory", false, ORVCS_COMPILED, false),
          VertexFormatFactory("VertexFormatFactory", false, ORVCS_COMPILED,
                              false),
          ShaderFactory("ShaderFactory", false, ORVCS_COMPILED, false),
          BatchSetupFactory("BatchSetupFactory", false, ORVCS_COMPILED, false),
          ComputeTaskFactory("ComputeTaskFactory", true, ORVCS_COMPILED,
                             false) {
      AddBinding(&Window);
      AddBinding(&DefaultShaderPipeline);
      AddBinding(&RendererFactory);
      AddBinding(&_2DTextureFactory);
      AddBinding(&_3DTextureFactory);
      AddBinding(&GeometryFactory);
      AddBinding(&VertexFormatFactory);
      AddBinding(&ShaderFactory);
      AddBinding(&BatchSetupFactory);
      AddBinding(&ComputeTaskFactory);
    }

    CTypedBinding<CWindowBaseContext, CComponent> Window;
    CTypedBinding<CContext, CPipeline> DefaultShaderPipeline;
    CTypedBinding<CRendererFactoryContext, CComponent> RendererFactory;
    CTypedBinding<C2DTextureFactoryContext, CComponent> _2DTextureFactory;
    CTypedBinding<C3DTextureFactoryContext, CComponent> _3DTextureFactory;
    CTypedBinding<CGeometryFactoryContext, CComponent> GeometryFactory;
    CTypedBinding<CVertexFormatFactoryContext, CComponent> VertexFormatFactory;
    CTypedBinding<CShaderFactoryContext, CComponent> ShaderFactory;
    CTypedBinding<CBatchSetupFactoryContext, CComponent> BatchSetupFactory;
    CTypedBinding<CComputeTaskFactoryContext, CComponent> ComputeTaskFactory;
  };

  ~CDevice() override = default;

  static CDeviceTable &GetStaticBindingTable() {
    static CDeviceTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
  // Device contexts are raised to ORVCS_REGISTERED.
  bool RequiresRegistration() const override { return true; }
  // The back end's device context.
  CContext *CreateContext() override = 0;
  // The configured multisample count; 1 for 0 and 1.
  virtual std::uint32_t GetMultiSampleCount() const = 0;

  bool FullScreenMode = false;
  SSize FullScreenResolution;
  std::uint32_t FullScreenRefreshRate = 0;
  bool VSyncEnabled = true;

protected:
  explicit CDevice(const std::string &name) : CParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CDevice)

#endif

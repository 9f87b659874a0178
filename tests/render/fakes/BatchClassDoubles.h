// BatchClassDoubles.h: test doubles of the shader classes that the batch's
// bindings name but that are built elsewhere, with their typed bindings
// instantiated. Each goes when its real class arrives; the geometry classes
// are the real ones.
#ifndef GV_TESTS_RENDER_FAKES_BATCHCLASSDOUBLES_H
#define GV_TESTS_RENDER_FAKES_BATCHCLASSDOUBLES_H

#include "render/Batch.h"
#include "render/DeviceContext.h"
#include "render/VertexBufferCollection.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexSet.h"
#include "geometry/VertexFormat.h"

#include "tests/render/fakes/LaterClassDoubles.h"

#include "framework/PlainParentComponent.h"

#include <string>

// Contexts that compile and register without doing anything.
class CShaderManagerContext : public CContext {};
class CShaderPackContext : public CContext {};

class CShaderManager;

extern template class CTypedBinding<CShaderManagerContext, CComponent>;

// Binds "Device" (required) and "ShaderLog" (optional).
class CShaderManager : public CPlainParentComponent {
public:
  class CShaderManagerTable : public CBindingTable {
  public:
    CShaderManagerTable();
    CTypedBinding<CDeviceContext, CComponent> Device;
    CContextBinding ShaderLog;
  };

  explicit CShaderManager(const std::string &name)
      : CPlainParentComponent(name) {}
  static CShaderManagerTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
  CContext *CreateContext() override { return new CShaderManagerContext(); }
};

// Binds "ShaderOutputCollection" (optional here) and "ShaderManager".
class CShaderPack : public CPlainParentComponent {
public:
  class CShaderPackTable : public CBindingTable {
  public:
    CShaderPackTable();
    CTypedBinding<CNamedBindingContext<CShaderOutputCollection>, CComponent>
        ShaderOutputCollection;
    CTypedBinding<CShaderManagerContext, CComponent> ShaderManager;
  };

  explicit CShaderPack(const std::string &name) : CPlainParentComponent(name) {}
  static CShaderPackTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
  CContext *CreateContext() override { return new CShaderPackContext(); }
};

#endif

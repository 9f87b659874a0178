// BatchClassDoubles.h: test doubles of the geometry classes that the batch's
// bindings name but that are built elsewhere, with their typed bindings
// instantiated, and a shader manager that makes no shaders. Each goes when
// its real class arrives; the vertex buffer collection, the vertex format,
// the shader pack and the shader manager base are the real ones.
#ifndef GV_TESTS_RENDER_FAKES_BATCHCLASSDOUBLES_H
#define GV_TESTS_RENDER_FAKES_BATCHCLASSDOUBLES_H

#include "render/Batch.h"
#include "render/DeviceContext.h"
#include "render/VertexBufferCollection.h"

#include "geometry/VertexFormat.h"

#include "shader/ShaderManager.h"
#include "shader/ShaderPack.h"

#include "tests/render/fakes/LaterClassDoubles.h"

#include "framework/PlainParentComponent.h"

#include <memory>
#include <string>

// Contexts that compile and register without doing anything.
class CIndexBufferContext : public CContext {};
class CIndexSetCollectionContext : public CContext {};
class CIndexSetContext : public CContext {};

// A shader manager context that makes no shaders: CreateShader returns
// null.
class CTestShaderManagerContext : public CShaderManagerContext {
public:
  std::unique_ptr<CShaderSetup>
  CreateShader(CShaderOutputContext *outputContext) override;
};

// A shader manager without a shading language whose context is a
// CTestShaderManagerContext.
class CTestShaderManager : public CShaderManager {
public:
  explicit CTestShaderManager(const std::string &name)
      : CShaderManager(name, "") {}
  CContext *CreateContext() override { return new CTestShaderManagerContext(); }
};

#endif

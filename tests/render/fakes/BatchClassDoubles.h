// BatchClassDoubles.h: a shader manager that makes no shaders, for batches
// on the fake back end; the classes the batch's bindings name are the real
// ones.
#ifndef GV_TESTS_RENDER_FAKES_BATCHCLASSDOUBLES_H
#define GV_TESTS_RENDER_FAKES_BATCHCLASSDOUBLES_H

#include "render/Batch.h"
#include "render/DeviceContext.h"
#include "render/VertexBufferCollection.h"

#include "geometry/IndexBuffer.h"
#include "geometry/IndexSet.h"
#include "geometry/VertexFormat.h"

#include "shader/ShaderManager.h"
#include "shader/ShaderPack.h"

#include "tests/render/fakes/LaterClassDoubles.h"

#include "framework/PlainParentComponent.h"

#include <memory>
#include <string>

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

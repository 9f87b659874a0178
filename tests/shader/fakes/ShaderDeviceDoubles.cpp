// ShaderDeviceDoubles.cpp: the test back end's device, factories and
// contexts, and the archive layout of its shader factory.
#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include "shader/DefaultShaderPipelines.h"
#include "shader/SetupValueTable.h"
#include "shader/ShaderDescription.h"
#include "shader/ShaderFactoryArchive.h"
#include "shader/ShaderManager.h"
#include "shader/StageCodeGenerator.h"

#include "render/FactoryTemplate.h"
#include "render/ShaderSetup.h"

#include "function/GeometryImplementation.h"

#include "foundation/CausalException.h"

#include "tests/render/fakes/LaterClassDoubles.h"

#include <d3dcompiler.h>

#include <cstdlib>
#include <list>
#include <memory>

namespace shaderdoubles {

namespace {

// Answers the compiler's include requests through the shader code manager
// context and records them.
class CIncludeHandler : public ID3DInclude {
public:
  // Both references must outlive the handler. The requests go to the caller's vector, so they
  // remain after the handler is gone.
  CIncludeHandler(CShaderCodeManagerContext &manager,
                  std::vector<SIncludeRequest> &requests)
      : m_manager(manager), m_requests(requests) {}

  // The compiler passes the including file's data as the third argument, which is ignored: a
  // nested include is looked up by its name alone. Failed requests are recorded as well, with
  // Opened false.
  HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE type, LPCSTR fileName,
                                 LPCVOID, LPCVOID *data, UINT *bytes) override {
    SIncludeRequest request{fileName, type == D3D_INCLUDE_SYSTEM, false};
    std::string text;
    // No exception may cross the compiler.
    try {
      // When the manager throws, this assignment does not take place and Opened keeps its false,
      // so an exception ends up as E_FAIL like an include that was not found.
      request.Opened =
          m_manager.OpenShaderInclude(text, fileName, request.System);
    } catch (...) {
    }
    m_requests.push_back(request);
    if (!request.Opened)
      return E_FAIL;
    // The compiler reads the text through the pointer until it calls Close. A list keeps its
    // elements where they are when nested includes add more; in a vector, growth could move a
    // short string together with its characters.
    m_texts.push_back(std::move(text));
    *data = m_texts.back().data();
    *bytes = static_cast<UINT>(m_texts.back().size());
    return S_OK;
  }

  // The data pointer handed out by Open is the key, so just the text at that address is dropped,
  // even when the same file is open twice.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override {
    m_texts.remove_if(
        [data](const std::string &text) { return text.data() == data; });
    return S_OK;
  }

private:
  CShaderCodeManagerContext &m_manager;
  std::vector<SIncludeRequest> &m_requests;
  std::list<std::string> m_texts;
};

class CTestRendererFactoryContext : public CRendererFactoryContext {
public:
  CRendererContextData *CreateRendererData(CContext *) override {
    return nullptr;
  }
};

class CTest2DTextureFactoryContext : public C2DTextureFactoryContext {
public:
  C2DTextureContextData *CreateTextureData(CTexelType,
                                           const CImageData &) override {
    return nullptr;
  }
  C2DTextureContextData *CreateColorTextureData(CTexelType, SSize,
                                                std::uint32_t, std::uint32_t,
                                                bool, bool, bool) override {
    return nullptr;
  }
  C2DTextureContextData *CreateDepthTextureData(CTexelType, SSize,
                                                std::uint32_t, bool,
                                                bool) override {
    return nullptr;
  }
};

class CTest3DTextureFactoryContext : public C3DTextureFactoryContext {
public:
  C3DTextureContextData *
  CreateVolumeTextureData(CTexelType, const SVolumeSize &,
                          const std::vector<const CImageData *> &) override {
    return nullptr;
  }
};

class CTestGeometryFactoryContext : public CGeometryFactoryContext {
public:
  CVertexBufferContextData *
  CreateVertexBufferData(const CVertexArray &) override {
    return nullptr;
  }
  CIndexBufferContextData *CreateIndexBufferData(const CIndexArray &) override {
    return nullptr;
  }
};

class CTestVertexFormatFactoryContext : public CVertexFormatFactoryContext {
public:
  CVertexFormatContextData *CreateVertexFormatData(CContext *) override {
    return nullptr;
  }
};

class CTestBatchSetupFactoryContext : public CBatchSetupFactoryContext {
public:
  CBatchSetupContextData *CreateBatchSetupData(CContext *) override {
    return nullptr;
  }
};

// The factories differ in nothing but their context class X; the name is that of the device's
// child.
template <class X> void AddFactory(CDevice &device, const char *name) {
  device.AddChild(std::make_unique<CFactoryTemplate<X>>(name));
}

} // namespace

// Null is a regular answer that makes CreateGPUShader skip the stage: "PreGeometry" has no profile
// and serves just as input to the geometry stage. The profiles are string literals, so the
// pointers stay valid.
const char *GetStageProfile(const std::string &stageName) {
  static const std::map<std::string, const char *> profiles = {
      {"Vertex", "vs_5_0"},
      {"Geometry", "gs_5_0"},
      {"Fragment", "ps_5_0"},
      {"Compute", "cs_5_0"}};
  const auto found = profiles.find(stageName);
  return found == profiles.end() ? nullptr : found->second;
}

// The result points into the description and lives no longer than its stage.
const SShaderStageDescription *FindStage(const SShaderDescription &description,
                                         const std::string &name) {
  for (const auto &stage : description.vpStage)
    if (stage->Name == name)
      return stage.get();
  return nullptr;
}

std::string GenerateStageProgram(const SShaderDescription &description,
                                 const SShaderStageDescription &stage) {
  std::vector<const SShaderStageDescription *> neighbours;
  // The order is fixed, before and then after the geometry stage. A stage that the description
  // lacks leaves a null in its place, so the list has two entries for "Geometry" and none for
  // other stages.
  if (stage.Name == "Geometry")
    neighbours = {FindStage(description, "PreGeometry"),
                  FindStage(description, "PostGeometry")};
  return GenerateStageCode(stage, neighbours);
}

std::string CompileFailure(const std::string &program, const char *profile,
                           ID3DInclude *include) {
  ID3DBlob *code = nullptr;
  ID3DBlob *errors = nullptr;
  const HRESULT result =
      D3DCompile(program.data(), program.size(), "Generated", nullptr, include,
                 "Main", profile, 0, 0, &code, &errors);
  std::string messages;
  // The messages have to be copied before the blob is released below. They may also be present
  // after a success, as warnings, and are then dropped.
  if (errors)
    messages.assign(static_cast<const char *>(errors->GetBufferPointer()),
                    errors->GetBufferSize());
  if (code)
    code->Release();
  if (errors)
    errors->Release();
  if (SUCCEEDED(result))
    return std::string();
  // An empty result means success to the callers, so a failure without messages needs a text of
  // its own.
  return messages.empty() ? std::string("failed without messages") : messages;
}

bool CTestShaderFactoryContext::DoCompile() {
  return dynamic_cast<CTestShaderFactory *>(GetComponent()) &&
         GetParentDeviceContext() != nullptr;
}

namespace {

// Reads its GPU shader when it is deleted; the shader must still exist.
class CReadingShaderSetup : public CShaderSetup {
public:
  CReadingShaderSetup(CGPUShader *shader, const SSetupValueTable &values)
      : CShaderSetup(
            shader, values.vpValue,
            std::vector<CFunctionContext *>(values.FunctionSet.begin(),
                                            values.FunctionSet.end())) {}
  // Runs before the base destructor, so GetGPUShader() still works here. If the shader was deleted
  // before its setup, this call touches a dead object, which is how a wrong order of deletion can
  // show up.
  ~CReadingShaderSetup() override {
    if (!GetGPUShader()->IsValid())
      std::abort();
  }
};

} // namespace

// The call is counted and the hook runs before anything can fail here, so a hook may still change
// Answer for this very call. The manager is checked before Answer is read: Null and Given too
// throw without a shader code manager. A compile then generates, records and compiles stage after
// stage and stops at the first failure.
CGPUShader *CTestShaderFactoryContext::CreateGPUShader(
    const SShaderDescription &description, CContext *shaderManagerContext) {
  ++nCreateGPUShader;
  if (BeforeCreateGPUShader)
    BeforeCreateGPUShader();
  // The cast gives null for a null context as well, so that case ends in the same exception.
  auto *manager =
      dynamic_cast<CShaderCodeManagerContext *>(shaderManagerContext);
  if (!manager)
    throw CCausalException(
        "Failed to create a shader.",
        "The provided shader manager is not a shader code manager.");
  switch (Answer) {
  case EShaderAnswer::Compile:
    break;
  case EShaderAnswer::Make:
    return new CTestGPUShader();
  case EShaderAnswer::Null:
    return nullptr;
  case EShaderAnswer::Given:
    // Hands out the same pointer on each call; no new shader is made.
    return GivenShader;
  }
  // Owned here until the release at the end, so an exception from a later stage frees the
  // half-filled shader.
  auto shader = std::make_unique<CTestGPUShader>();
  // Cleared just on the compiling path, so the other answers leave the programs of the previous
  // compile in place. Includes is not cleared and grows over several compiles.
  Programs.clear();
  CIncludeHandler includes(*manager, Includes);
  for (const auto &stage : description.vpStage) {
    const char *profile = GetStageProfile(stage->Name);
    if (!profile)
      continue;
    const std::string program = GenerateStageProgram(description, *stage);
    // Recorded before compiling, so the text of a program that fails can still be read from the
    // context. The shader's own Programs gets it after the compiler has accepted it.
    Programs[stage->Name] = program;
    if (stage->Name == "Geometry") {
      const SShaderStageDescription *pre =
          FindStage(description, "PreGeometry");
      // The emptiness test must come before GetFunction(0). Just the first implementation counts:
      // a CPreGeometryImplementation in second place still throws. As the program was generated
      // above, an error of the generator comes before this one.
      if (!pre || pre->vpFunctionImplementation.empty() ||
          !dynamic_cast<const CPreGeometryImplementation *>(
              pre->GetFunction(0)))
        throw CCausalException("Failed to create a shader.",
                               "The input topology could not be determined.");
    }
    const std::string failure = CompileFailure(program, profile, &includes);
    if (!failure.empty())
      throw CCausalException("Failed to create a " + stage->Name + " shader.",
                             failure);
    shader->Programs[stage->Name] = program;
  }
  return shader.release();
}

CShaderSetup *
CTestShaderFactoryContext::CreateShaderSetup(CGPUShader *shader,
                                             const SSetupValueTable &values) {
  // Counts calls, not setups: a refused shader or a Null or Throw answer raises it too.
  ++nCreateShaderSetup;
  // A null shader fails the cast as well and is answered with null before SetupAnswer is looked
  // at.
  if (!dynamic_cast<CTestGPUShader *>(shader))
    return nullptr;
  switch (SetupAnswer) {
  case ESetupAnswer::Make:
    // The set of function contexts is copied into a vector in the set's iteration order.
    return new CShaderSetup(
        shader, values.vpValue,
        std::vector<CFunctionContext *>(values.FunctionSet.begin(),
                                        values.FunctionSet.end()));
  case ESetupAnswer::MakeReading:
    return new CReadingShaderSetup(shader, values);
  case ESetupAnswer::Null:
    return nullptr;
  case ESetupAnswer::Throw:
    throw CCausalException("Failed to create a shader setup.", "");
  }
  // Each enumerator returns or throws above, so this is reached just for a value outside the
  // enumeration.
  return nullptr;
}

CTestShaderFactory::CTestShaderFactory()
    : CShaderFactory("TestShaderFactory", false) {}

CTestShaderFactory::CTestShaderFactory(const std::string &name)
    : CShaderFactory(name, true) {}

CTestShaderFactory::~CTestShaderFactory() = default;

CContext *CTestShaderFactory::CreateContext() {
  return new CTestShaderFactoryContext();
}

template <class Archive>
void CTestShaderFactory::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  SerializeShaderFactory(archive, *this);
}

bool CTestDeviceContext::SetRenderTargets(
    const std::vector<C2DTextureContextData *> *, C2DTextureContextData *) {
  return false;
}

SRenderTargetRect CTestDeviceContext::GetRenderTargetRect() const { return {}; }

bool CTestDeviceContext::ReadBack(CImageData &, C2DTextureContextData *) {
  return false;
}

bool CTestDeviceContext::BeginScene() { return false; }

bool CTestDeviceContext::EndScene() { return false; }

bool CTestDeviceContext::Present() { return false; }

// The names given here are the child names under which the factories are found in the device.
CTestDevice::CTestDevice(const std::string &name) : CDevice(name) {
  AddFactory<CTestRendererFactoryContext>(*this, "RendererFactory");
  AddFactory<CTest2DTextureFactoryContext>(*this, "_2DTextureFactory");
  AddFactory<CTest3DTextureFactoryContext>(*this, "_3DTextureFactory");
  AddFactory<CTestGeometryFactoryContext>(*this, "GeometryFactory");
  AddFactory<CTestVertexFormatFactoryContext>(*this, "VertexFormatFactory");
  AddFactory<CTestBatchSetupFactoryContext>(*this, "BatchSetupFactory");
  AddChild(std::make_unique<CTestShaderFactory>("ShaderFactory"));
  BuildDefaultShaderPipelines(*this);
}

CTestDevice::~CTestDevice() = default;

CContext *CTestDevice::CreateContext() { return new CTestDeviceContext(); }

CTestDevice *AddTestDevice(CParentComponent &parent, const std::string &name) {
  parent.AddChild(std::make_unique<CTestWindow>("Window"));
  auto device = std::make_unique<CTestDevice>(name);
  // The path is read from the device: up to the common parent, then down to the window added
  // above.
  device->AddReferenceString("Window", "Parent/Window");
  // Taken before the move, which leaves the unique_ptr empty. The parent owns the device from then
  // on, so the returned pointer must not be deleted.
  CTestDevice *raw = device.get();
  parent.AddChild(std::move(device));
  return raw;
}

} // namespace shaderdoubles

namespace boost {
namespace serialization {
// Boost calls this when it loads the factory through a pointer, with raw storage that holds no
// object yet. The default constructor is used because it adds no children, which leaves them to
// the archive; the constructor with a name would already have made "HLSL". The object must exist
// before NoteLoadConstructed is given its address.
template <class Archive>
void load_construct_data(Archive &, shaderdoubles::CTestShaderFactory *factory,
                         const unsigned int) {
  ::new (factory) shaderdoubles::CTestShaderFactory();
  ::NoteLoadConstructed(factory);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(shaderdoubles::CTestShaderFactory);

// FakeFactoryContexts.h: one factory context of the fake back end per kind.
// Each compiles only under a fake device context, records its calls, and
// returns null or invalid data on request.
#ifndef GV_TESTS_RENDER_FAKES_FAKEFACTORYCONTEXTS_H
#define GV_TESTS_RENDER_FAKES_FAKEFACTORYCONTEXTS_H

#include "render/FactoryContext.h"
#include "render/GPUShader.h"
#include "render/IndexBufferContextData.h"
#include "render/RendererContextData.h"
#include "render/ShaderSetup.h"
#include "render/VertexBufferContextData.h"
#include "render/VertexFormatContextData.h"

#include "tests/render/fakes/FakeTextureData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What a creation call returns; Throw throws CCausalException instead.
enum class EFakeResult { Valid, Null, Invalid, Throw };

// The recording and result control that every fake factory context has.
class CFakeFactoryRecorder {
public:
  // Calls from FailFromCall on (counted from 0 over all creation calls of
  // the context) return Result; earlier calls return valid data.
  EFakeResult Result = EFakeResult::Valid;
  std::uint32_t FailFromCall = 0;
  // The creation calls by name, in call order.
  std::vector<std::string> Calls;

protected:
  // Records the call and tells what it returns.
  EFakeResult NextResult(const std::string &operation);
};

// Compiles only when its "Parent" is a CFakeDeviceContext; logs
// "compile <path>" in FakeCompileLog(). Throws CCausalException otherwise.
bool CompileFakeFactoryContext(CFactoryContext &context);

// The arguments of one texture creation call.
struct SFake2DTextureCall {
  std::string Operation;
  CTexelType TexelType;
  SSize Resolution;
  std::uint32_t SampleCount = 0;
  std::uint32_t MipLevelCount = 0;
  bool MultisampledView = false;
  bool Rendering = false;
  bool ReadWrite = false;
  bool Readable = false;
};

class CFake2DTextureFactoryContext : public C2DTextureFactoryContext,
                                     public CFakeFactoryRecorder {
public:
  bool DoCompile() override { return CompileFakeFactoryContext(*this); }

  C2DTextureContextData *CreateTextureData(CTexelType texelType,
                                           const CImageData &image) override;
  C2DTextureContextData *
  CreateColorTextureData(CTexelType texelType, SSize resolution,
                         std::uint32_t sampleCount, std::uint32_t mipLevelCount,
                         bool multisampledView, bool rendering,
                         bool readWrite) override;
  C2DTextureContextData *CreateDepthTextureData(CTexelType texelType,
                                                SSize resolution,
                                                std::uint32_t sampleCount,
                                                bool multisampledView,
                                                bool readable) override;

  std::vector<SFake2DTextureCall> TextureCalls;

private:
  C2DTextureContextData *Make(const SFake2DTextureCall &call, SFakeViews views);
};

class CFake3DTextureFactoryContext : public C3DTextureFactoryContext,
                                     public CFakeFactoryRecorder {
public:
  bool DoCompile() override { return CompileFakeFactoryContext(*this); }
  C3DTextureContextData *CreateVolumeTextureData(
      CTexelType texelType, const SVolumeSize &size,
      const std::vector<const CImageData *> &slices) override;
};

// Filled by InitIndexRange from the array it was made from.
class CFakeIndexBufferData : public CIndexBufferContextData {
public:
  bool IsValid() const override { return Valid; }
  bool Valid = true;
};

// Records the structure and the count of the array it was made from.
class CFakeVertexBufferData : public CVertexBufferContextData {
public:
  bool IsValid() const override { return Valid; }
  bool Valid = true;
};

class CFakeGeometryFactoryContext : public CGeometryFactoryContext,
                                    public CFakeFactoryRecorder {
public:
  bool DoCompile() override { return CompileFakeFactoryContext(*this); }
  CVertexBufferContextData *
  CreateVertexBufferData(const CVertexArray &vertices) override;
  CIndexBufferContextData *
  CreateIndexBufferData(const CIndexArray &indices) override;
};

class CFakeVertexFormatData : public CVertexFormatContextData {
public:
  bool IsValid() const override { return Valid; }
  bool Valid = true;
};

// For a vertex format context: one member per declaration whose member the
// structure of its bound vertex buffer's data holds, named by the vertex
// data name, with the member's format and one "HLSL" declaration
// CFakeParameterDeclaration("HLSL", vertex data name).
class CFakeVertexFormatFactoryContext : public CVertexFormatFactoryContext,
                                        public CFakeFactoryRecorder {
public:
  bool DoCompile() override { return CompileFakeFactoryContext(*this); }
  CVertexFormatContextData *
  CreateVertexFormatData(CContext *vertexFormatContext) override;
};

// What a back end does per batch, for renderer data that do not record:
// binds the batch (keeps it as the bound one; the batches of benchmark
// trees are not all real batch contexts, so none of their members is
// called), copies 256 bytes of constants and records a draw in a list that
// keeps its capacity, so that a frame after the first allocates nothing.
struct SFakeBackEndWork {
  struct SDraw {
    const CBatchContext *Batch;
    std::uint8_t FirstConstant;
  };
  void RenderBatches(const std::vector<CBatchContext *> &batches);

  std::uint8_t Constants[256] = {};
  std::uint8_t Bound[256] = {};
  const CBatchContext *BoundBatch = nullptr;
  std::vector<SDraw> Draws;
};

// Renderer data that record Clear and RenderBatches, or do a back end's
// work per batch (SFakeBackEndWork) when they do not record.
class CFakeRendererData : public CRendererContextData {
public:
  using CRendererContextData::CRendererContextData;
  void Clear(const std::vector<CClearColor> &colors, bool clearColor,
             bool clearDepth, std::uint8_t stencil, bool clearStencil) override;
  void RenderBatches(const std::vector<CBatchContext *> &batches) override;
  bool IsValid() const override { return Valid; }

  bool Valid = true;
  // Cleared, Clear and RenderBatches record nothing (a frame that must not
  // allocate).
  bool Recording = true;
  std::vector<std::string> Calls;
  std::vector<CClearColor> ClearColors;
  std::vector<CBatchContext *> RenderedBatches;
  SFakeBackEndWork Work;
};

// Makes CFakeRendererData from the context bound to the renderer context's
// "ShaderOutputBinding" (none while nothing is bound there).
class CFakeRendererFactoryContext : public CRendererFactoryContext,
                                    public CFakeFactoryRecorder {
public:
  bool DoCompile() override { return CompileFakeFactoryContext(*this); }
  CRendererContextData *CreateRendererData(CContext *rendererContext) override;
};

// Makes CFakeComputeTaskData (tests/render/fakes/FakeCompute.h) for the
// shader output context.
class CFakeComputeTaskFactoryContext : public CComputeTaskFactoryContext,
                                       public CFakeFactoryRecorder {
public:
  bool DoCompile() override { return CompileFakeFactoryContext(*this); }
  CComputeTaskContextData *
  CreateComputeTaskData(CContext *shaderOutputContext) override;
};

// Batch-setup data are not made by the fake: it records and returns null.
class CFakeBatchSetupFactoryContext : public CBatchSetupFactoryContext,
                                      public CFakeFactoryRecorder {
public:
  bool DoCompile() override { return CompileFakeFactoryContext(*this); }
  CBatchSetupContextData *CreateBatchSetupData(CContext *batchContext) override;
};

class CFakeGPUShader : public CGPUShader {
public:
  bool IsValid() const override { return Valid; }
  bool Valid = true;
};

// Makes CFakeGPUShaders, and plain CShaderSetups for them with empty lists;
// a GPU shader of another kind gives a null setup.
class CFakeShaderFactoryContext : public CShaderFactoryContext,
                                  public CFakeFactoryRecorder {
public:
  bool DoCompile() override { return CompileFakeFactoryContext(*this); }
  CGPUShader *CreateGPUShader(const SShaderDescription &description,
                              CContext *shaderManagerContext) override;
  CShaderSetup *CreateShaderSetup(CGPUShader *shader,
                                  const SSetupValueTable &values) override;
};

#endif

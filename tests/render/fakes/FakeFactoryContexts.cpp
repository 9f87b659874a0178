// FakeFactoryContexts.cpp: recording creation operations of the fake back
// end.
#include "tests/render/fakes/FakeFactoryContexts.h"

#include "tests/render/fakes/FakeCompute.h"
#include "tests/render/fakes/FakeDeviceContext.h"

#include "tests/render/fakes/FakeParameterDeclaration.h"

#include "framework/BindingLookup.h"
#include "framework/BoundContext.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"

#include "foundation/ImageData.h"

#include "foundation/CausalException.h"

#include <cstring>

// Stands in for a back end's creation operations: each factory method asks NextResult how its call
// should end, builds plain fake data and passes it through Finish, which frees it or marks its
// validity. The call is recorded before the outcome is chosen, so a throwing call is listed too.
// The index counts earlier calls of any operation on the same recorder: with FailFromCall 2, the
// first two calls are valid and the third and later ones get Result. The renderer data at work
// here record their calls or, with Recording off, do a small amount of binding work instead.
EFakeResult CFakeFactoryRecorder::NextResult(const std::string &operation) {
  const std::uint32_t index = static_cast<std::uint32_t>(Calls.size());
  Calls.push_back(operation);
  const EFakeResult result =
      index >= FailFromCall ? Result : EFakeResult::Valid;
  if (result == EFakeResult::Throw)
    throw CCausalException("The fake factory failed to " + operation + ".",
                           "The test asked it to throw.");
  return result;
}

bool CompileFakeFactoryContext(CFactoryContext &context) {
  // Throws instead of returning false, so the message can name the path. The log entry comes after
  // the check and thus lists only factories that passed it.
  if (!dynamic_cast<CFakeDeviceContext *>(context.GetParentDeviceContext()))
    throw CCausalException("Failed to compile the factory context at " +
                               context.GetPathString() + ".",
                           "The parent context is not a CFakeDeviceContext.");
  FakeCompileLog().push_back("compile " + context.GetPathString());
  return true;
}

// Null, or the data made valid or invalid as asked.
template <class T> static T *Finish(EFakeResult result, T *data) {
  // Finish takes ownership, so a caller may build its data before it looks at the result.
  if (result == EFakeResult::Null) {
    delete data;
    return nullptr;
  }
  // Any result other than Valid that gets this far gives an object that exists but reports itself
  // invalid.
  data->Valid = result == EFakeResult::Valid;
  return data;
}

C2DTextureContextData *
CFake2DTextureFactoryContext::Make(const SFake2DTextureCall &call,
                                   SFakeViews views) {
  // The full arguments are stored before NextResult can throw, so a test can inspect a failed call
  // as well.
  TextureCalls.push_back(call);
  const EFakeResult result = NextResult(call.Operation);
  if (result == EFakeResult::Null)
    return nullptr;
  // The device context is stored as the texture's back end; CFakeDeviceContext compares it with
  // itself before it binds or reads the texture.
  auto *data = new CFakeTextureData(GetParentDeviceContext(), call.TexelType,
                                    call.Resolution, call.SampleCount, views);
  data->MipLevelCount = call.MipLevelCount;
  data->MultisampledView = call.MultisampledView;
  return Finish(result, data);
}

C2DTextureContextData *
CFake2DTextureFactoryContext::CreateTextureData(CTexelType texelType,
                                                const CImageData &image) {
  SFake2DTextureCall call;
  call.Operation = "CreateTextureData";
  call.TexelType = texelType;
  call.Resolution = image.Size;
  call.SampleCount = 1;
  call.Readable = true;
  SFakeViews views;
  views.ShaderResource = true;
  // The downcast holds because Make returns either null or a CFakeTextureData.
  auto *data = static_cast<CFakeTextureData *>(Make(call, views));
  if (data && image.Pixels) {
    data->ImageFormat = image.Format;
    // The texels are copied, so the image need not outlive this call. ReadBack later returns these
    // bytes.
    data->ImageTexels.assign(image.Pixels.get(),
                             image.Pixels.get() + image.GetByteSize());
  }
  return data;
}

C2DTextureContextData *CFake2DTextureFactoryContext::CreateColorTextureData(
    CTexelType texelType, SSize resolution, std::uint32_t sampleCount,
    std::uint32_t mipLevelCount, bool multisampledView, bool rendering,
    bool readWrite) {
  SFake2DTextureCall call;
  call.Operation = "CreateColorTextureData";
  call.TexelType = texelType;
  call.Resolution = resolution;
  call.SampleCount = sampleCount;
  call.MipLevelCount = mipLevelCount;
  call.MultisampledView = multisampledView;
  call.Rendering = rendering;
  call.ReadWrite = readWrite;
  call.Readable = true;
  SFakeViews views;
  // Colour textures get a shader view whatever the arguments; rendering and readWrite each add one
  // more view. Without rendering, SetRenderTargets refuses the texture as a colour target.
  views.ShaderResource = true;
  views.RenderTarget = rendering;
  views.UnorderedAccess = readWrite;
  return Make(call, views);
}

C2DTextureContextData *CFake2DTextureFactoryContext::CreateDepthTextureData(
    CTexelType texelType, SSize resolution, std::uint32_t sampleCount,
    bool multisampledView, bool readable) {
  SFake2DTextureCall call;
  call.Operation = "CreateDepthTextureData";
  call.TexelType = texelType;
  call.Resolution = resolution;
  call.SampleCount = sampleCount;
  call.MipLevelCount = 1;
  call.MultisampledView = multisampledView;
  call.Readable = readable;
  SFakeViews views;
  // Only a readable depth texture gets a shader view, while the depth view is always there.
  views.ShaderResource = readable;
  views.DepthStencil = true;
  return Make(call, views);
}

C3DTextureContextData *CFake3DTextureFactoryContext::CreateVolumeTextureData(
    CTexelType texelType, const SVolumeSize &size,
    const std::vector<const CImageData *> & /*slices*/) {
  // The slices are ignored: volume data keep the texel type and the three extents but no texels.
  const EFakeResult result = NextResult("CreateVolumeTextureData");
  if (result == EFakeResult::Null)
    return nullptr;
  auto *data = new CFake3DTextureData(GetParentDeviceContext());
  data->TexelType = texelType;
  data->Width = size.Width;
  data->Height = size.Height;
  data->Depth = size.Depth;
  return Finish(result, data);
}

CVertexBufferContextData *CFakeGeometryFactoryContext::CreateVertexBufferData(
    const CVertexArray &vertices) {
  const EFakeResult result = NextResult("CreateVertexBufferData");
  auto *data = new CFakeVertexBufferData;
  // Only the structure and the count are kept, not the vertices. CreateVertexFormatData looks up
  // its members in this structure.
  data->VertexStructure = vertices.GetVertexStructure();
  data->VertexCount = vertices.GetVertexCount();
  return Finish(result, data);
}

CIndexBufferContextData *
CFakeGeometryFactoryContext::CreateIndexBufferData(const CIndexArray &indices) {
  const EFakeResult result = NextResult("CreateIndexBufferData");
  // Held by a unique_ptr so that the early return for an empty array frees it. The call has
  // already been recorded by then.
  auto data = std::make_unique<CFakeIndexBufferData>();
  // As a back end, no buffer for an array without indices.
  if (!InitIndexRange(*data, indices))
    return nullptr;
  return Finish(result, data.release());
}

CVertexFormatContextData *
CFakeVertexFormatFactoryContext::CreateVertexFormatData(
    CContext *vertexFormatContext) {
  const EFakeResult result = NextResult("CreateVertexFormatData");
  auto data = std::make_unique<CFakeVertexFormatData>();
  const auto *format = dynamic_cast<const CVertexFormat *>(
      vertexFormatContext ? vertexFormatContext->GetComponent() : nullptr);
  // Without a vertex format component the data stay empty but still follow the requested result.
  if (!format)
    return Finish(result, data.release());
  // Each declaration is followed from its buffer index through the entry's binding to the bound
  // buffer's structure, where the member name gives the type. A declaration that breaks off on the
  // way is skipped and does not fail the whole format.
  for (const CVertexDataDeclaration &declaration : format->GetDeclarations()) {
    // A negative index means no buffer and must be caught before the cast, which would turn -1
    // into 4294967295.
    const CContextBinding *binding =
        declaration.iVertexBuffer < 0
            ? nullptr
            : format->GetEntryBinding(
                  static_cast<std::uint32_t>(declaration.iVertexBuffer));
    const auto *buffer = binding ? GetBoundContextAs<CVertexBufferContext>(
                                       vertexFormatContext, *binding)
                                 : nullptr;
    const CVertexBufferContextData *bufferData =
        buffer ? buffer->GetVertexBufferData() : nullptr;
    if (!bufferData)
      continue;
    const CVertexStructure &structure = bufferData->VertexStructure;
    const auto member = structure.FindMember(declaration.MemberName);
    const std::string &name = declaration.GetVertexDataName();
    // The order matters: the end iterator must be ruled out before member->Type is read.
    if (member == structure.GetMembers().end() ||
        !data->AddMember(name, member->Type))
      continue;
    std::unique_ptr<CParameterDeclaration> hlsl =
        std::make_unique<CFakeParameterDeclaration>("HLSL", name);
    data->AddMemberDeclaration(name, hlsl);
  }
  return Finish(result, data.release());
}

void CFakeRendererData::Clear(const std::vector<CClearColor> &colors,
                              bool clearColor, bool clearDepth,
                              std::uint8_t /*stencil*/, bool clearStencil) {
  if (!Recording)
    return;
  // The entry names just the parts cleared: colour and depth without stencil give "Clear color
  // depth".
  Calls.push_back(std::string("Clear") + (clearColor ? " color" : "") +
                  (clearDepth ? " depth" : "") +
                  (clearStencil ? " stencil" : ""));
  ClearColors = colors;
}

void SFakeBackEndWork::RenderBatches(
    const std::vector<CBatchContext *> &batches) {
  // Draws holds the latest call only, while Constants carry on from one call to the next.
  Draws.clear();
  for (CBatchContext *batch : batches) {
    // The constants are copied before the increment, so each draw sees its own value: starting at
    // 5, two batches record 5 and 6 and leave 7 for the next call.
    std::memcpy(Bound, Constants, sizeof Bound);
    BoundBatch = batch;
    Draws.push_back({batch, Bound[0]});
    ++Constants[0];
  }
}

void CFakeRendererData::RenderBatches(
    const std::vector<CBatchContext *> &batches) {
  // With Recording off neither Calls nor RenderedBatches changes; the batches go through the
  // binding loop instead.
  if (!Recording)
    return Work.RenderBatches(batches);
  Calls.push_back("RenderBatches");
  RenderedBatches = batches;
}

CRendererContextData *
CFakeRendererFactoryContext::CreateRendererData(CContext *rendererContext) {
  const EFakeResult result = NextResult("CreateRendererData");
  if (result == EFakeResult::Null)
    return nullptr;
  // The cast gives null when the bound context is of another type, and the renderer data are then
  // made with a null binding.
  const auto *binding =
      dynamic_cast<const CNamedBindingContext<CShaderOutputCollection> *>(
          GetBoundContextByName(rendererContext, "ShaderOutputBinding"));
  return Finish(result, new CFakeRendererData(binding));
}

CComputeTaskContextData *CFakeComputeTaskFactoryContext::CreateComputeTaskData(
    CContext *shaderOutputContext) {
  // For a Null result the data are built and deleted again, so Live() ends where it started.
  return Finish(NextResult("CreateComputeTaskData"),
                new CFakeComputeTaskData(shaderOutputContext));
}

CBatchSetupContextData *
CFakeBatchSetupFactoryContext::CreateBatchSetupData(CContext *) {
  // Only a Throw result has an effect here; any other is recorded and the answer stays null.
  NextResult("CreateBatchSetupData");
  return nullptr;
}

CGPUShader *CFakeShaderFactoryContext::CreateGPUShader(
    const SShaderDescription & /*description*/, CContext *) {
  return Finish(NextResult("CreateGPUShader"), new CFakeGPUShader);
}

CShaderSetup *
CFakeShaderFactoryContext::CreateShaderSetup(CGPUShader *shader,
                                             const SSetupValueTable &) {
  // NextResult stands first so that the call is recorded even when the shader is null or not a
  // fake one.
  if (NextResult("CreateShaderSetup") == EFakeResult::Null ||
      !dynamic_cast<CFakeGPUShader *>(shader))
    return nullptr;
  // A setup has no validity of its own here, so an invalid result gives the same empty setup as a
  // valid one.
  return new CShaderSetup(shader, {}, {});
}

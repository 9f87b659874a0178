// VertexFormatContextDataD3D11.cpp: input elements, semantics and the
// input-layout cache of Direct3D 11 vertex formats.
#include "d3d11/VertexFormatContextDataD3D11.h"

#include "d3d11/ShaderCompilerD3D11.h"
#include "d3d11/TexelFormats.h"

#include "render/ComReference.h"
#include "render/VertexSemantic.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"

#include "shader/ParameterDeclarationHLSL.h"

#include "framework/BoundContext.h"

#include "foundation/CausalException.h"
#include "foundation/TextFormat.h"
#include "foundation/VectorType.h"

#include "platform/waithook.h"

#include <d3dcompiler.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

namespace {

// Turns a vertex format's declarations into Direct3D 11 input elements once, at construction, and
// makes input layouts from them on demand. The constructor follows each declaration to a member of
// a bound vertex buffer, gives it a semantic, sorts the results and records them as members and
// elements. GetInputLayoutD3D11 later looks a shader signature up in the format's cache and, on a
// miss, compiles a small generated shader with that signature so that the device can check the
// elements against it. The cache is a vector kept sorted by CompareInputSignatures, so lookup and
// insertion both depend on that order.
std::uint32_t MaskValue(const std::array<bool, 4> &mask) {
  std::uint32_t value = 0;
  for (std::uint32_t j = 0; j < 4; ++j)
    if (mask[j])
      value |= 1u << j;
  return value;
}

// Gives a strict order over all four properties; two elements compare equal only if mask, scalar
// type, channel count and semantic all match. Leaving one out would let different signatures share
// a cached layout.
int CompareElements(const SInputSignatureElement &left,
                    const SInputSignatureElement &right) {
  const std::uint32_t leftMask = MaskValue(left.ComponentMask);
  const std::uint32_t rightMask = MaskValue(right.ComponentMask);
  // Component x is bit 0, so a mask of x and z is 1 + 4 = 5 and sorts after x and y, which is 3.
  if (leftMask != rightMask)
    return leftMask < rightMask ? -1 : 1;
  if (left.Type.ScalarType != right.Type.ScalarType)
    return left.Type.ScalarType < right.Type.ScalarType ? -1 : 1;
  if (left.Type.EntrySet != right.Type.EntrySet)
    return left.Type.EntrySet < right.Type.EntrySet ? -1 : 1;
  // std::string compares its characters as unsigned bytes.
  const int semantic = left.Semantic.compare(right.Semantic);
  return semantic < 0 ? -1 : (semantic > 0 ? 1 : 0);
}

// One declaration on its way to an input element.
struct SPendingElement {
  D3D11_INPUT_ELEMENT_DESC Element;
  std::string SortText; // semantic name and index, "%s%u"
  std::string VertexDataName;
  SVectorType MemberType;
};

const char kLayoutFailed[] = "Failed to create an input layout.";

} // namespace

// Declares one parameter per used signature element and adds their used components into the output
// position, so that each of them is really read by the shader. The position itself has no meaning,
// as the shader serves only for its input signature.
std::string BuildDummyVertexShaderCode(
    const std::vector<SInputSignatureElement> &signature) {
  static const std::array<const char *, 4> kComponents = {".x", ".y", ".z",
                                                          ".w"};
  std::string parameters;
  std::string sum;
  std::uint32_t k = 0;
  for (const SInputSignatureElement &element : signature) {
    const std::uint32_t channels = element.Type.EntrySet;
    const bool anyUsed =
        std::any_of(element.ComponentMask.begin(), element.ComponentMask.end(),
                    [](bool bit) { return bit; });
    // Skipped elements do not advance k, which keeps the register names dense: if the second of
    // three elements is unused, the third becomes Register1.
    if (element.Semantic.empty() || !anyUsed || channels == 0)
      continue;
    const std::unique_ptr<CType> type = CreateTypeFromVectorType(element.Type);
    const std::string parameter = FormatString(true, "Register%u", k);
    parameters += (type ? type->GetName() : std::string()) + " " + parameter +
                  ":" + element.Semantic + ",";
    // For a first element of three channels with x and z used, this appends
    // "Register0.x+Register0.z"; the plus is left out only before the very first term.
    for (std::uint32_t j = 0; j < channels && j < 4; ++j)
      if (element.ComponentMask[j])
        sum += (sum.empty() ? "" : "+") + parameter + kComponents[j];
    ++k;
  }
  // The output comes last, so every input before it can end in a comma.
  parameters += "out float4 ProjectionSpacePosition:SV_POSITION0";
  // A shader without inputs has nothing to add: "0.0f+;" would not compile.
  return "void Main(" + parameters + "){\n" +
         "\tProjectionSpacePosition=float4(0.0f,0.0f,0.0f,1.0f);\n" +
         "\tProjectionSpacePosition.x=0.0f" + (sum.empty() ? "" : "+") + sum +
         ";\n" + "}";
}

// Sizes are compared first, which also lets the loop index both vectors with one bound. The result
// is a lexicographic order, as the binary search in GetInputLayoutD3D11 needs.
int CompareInputSignatures(const std::vector<SInputSignatureElement> &left,
                           const std::vector<SInputSignatureElement> &right) {
  if (left.size() != right.size())
    return left.size() < right.size() ? -1 : 1;
  for (std::size_t i = 0; i < left.size(); ++i)
    if (const int order = CompareElements(left[i], right[i]))
      return order;
  return 0;
}

CVertexFormatContextDataD3D11::CVertexFormatContextDataD3D11(
    ID3D11Device *device, const CContext &vertexFormatContext)
    : m_pDevice(device) {
  const std::string text = "Failed to create an input layout for the "
                           "context at path " +
                           vertexFormatContext.GetPathString() + ".";
  const auto *format =
      dynamic_cast<const CVertexFormat *>(vertexFormatContext.GetComponent());
  if (!format)
    throw CCausalException(text, "The context has no vertex format.");
  const std::uint32_t bufferCount = format->GetElementCount();
  // The same set goes to each InferVertexSemantic call, in declaration order and before sorting.
  std::set<CVertexSemantic> used;
  std::vector<SPendingElement> pending;
  pending.reserve(format->GetDeclarations().size());
  for (const CVertexDataDeclaration &declaration : format->GetDeclarations()) {
    // A negative index would become a huge unsigned value here and fail the range test below.
    const auto slot = static_cast<std::uint32_t>(declaration.iVertexBuffer);
    // Null is passed down from step to step, so a slot out of range, a missing binding, a context
    // of another kind and a buffer without data all end in the same exception.
    const CContextBinding *binding =
        slot < bufferCount ? format->GetEntryBinding(slot) : nullptr;
    const auto *buffer = binding ? GetBoundContextAs<CVertexBufferContext>(
                                       &vertexFormatContext, *binding)
                                 : nullptr;
    const CVertexBufferContextData *data =
        buffer ? buffer->GetVertexBufferData() : nullptr;
    if (!data)
      throw CCausalException(
          text, "An insufficient number of vertex buffers has been provided.");
    const CVertexStructure &structure = data->VertexStructure;
    const std::string &memberName = declaration.MemberName;
    const auto member = structure.FindMember(memberName);
    if (member == structure.GetMembers().end())
      throw CCausalException(text, "The member called " + memberName +
                                       " was not found in the vertex "
                                       "structure of a provided vertex "
                                       "buffer.");
    SPendingElement entry{};
    entry.MemberType = member->Type;
    entry.Element.Format = GetDXGIFormat(entry.MemberType);
    entry.Element.InputSlot = slot;
    entry.Element.AlignedByteOffset = member->Offset;
    entry.Element.InputSlotClass = D3D11_INPUT_PER_VERTEX_DATA;
    entry.Element.InstanceDataStepRate = 0;
    entry.VertexDataName = declaration.GetVertexDataName();
    const CVertexSemantic semantic =
        InferVertexSemantic(used, entry.VertexDataName);
    // The element description holds only a pointer to the name, so that string must live as long
    // as m_vInputElements is used.
    entry.Element.SemanticName = GetVertexSemanticName(semantic.first);
    entry.Element.SemanticIndex = semantic.second;
    // The order is that of text, not of numbers: for a semantic called TEXCOORD, "TEXCOORD10"
    // sorts before "TEXCOORD2". The same text later becomes the HLSL semantic.
    entry.SortText =
        FormatString(true, "%s%u", entry.Element.SemanticName, semantic.second);
    pending.push_back(std::move(entry));
  }
  // Stability keeps entries with equal text in declaration order.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const SPendingElement &a, const SPendingElement &b) {
                     return a.SortText < b.SortText;
                   });
  // Members are added in sorted order, so they line up with the input elements filled in
  // afterwards.
  for (const SPendingElement &entry : pending) {
    std::unique_ptr<CParameterDeclaration> declaration =
        std::make_unique<CParameterDeclarationHLSL>("", ":" + entry.SortText,
                                                    "ParameterList");
    if (!AddMember(entry.VertexDataName, entry.MemberType) ||
        !AddMemberDeclaration(entry.VertexDataName, declaration)) {
      // Drops the members stored by earlier iterations before throwing. This class's destructor
      // does not run when its constructor throws, but no layout exists yet that would need
      // releasing.
      ClearMembers();
      throw CCausalException(text, "Failed to store meta-data about the "
                                   "vertex data " +
                                       entry.VertexDataName + ".");
    }
  }
  m_vInputElements.reserve(pending.size());
  for (const SPendingElement &entry : pending)
    m_vInputElements.push_back(entry.Element);
}

// Gives back the one reference per cache entry that GetInputLayoutD3D11 left there; pointers it
// returned earlier must not be used afterwards.
CVertexFormatContextDataD3D11::~CVertexFormatContextDataD3D11() {
  m_vInputElements.clear();
  for (SCachedLayout &entry : m_vInputLayoutCache)
    if (entry.pInputLayout)
      entry.pInputLayout->Release();
  m_vInputLayoutCache.clear();
}

ID3D11InputLayout *
GetInputLayoutD3D11(CVertexFormatContextDataD3D11 &format,
                    const std::vector<SInputSignatureElement> &signature) {
  using SCachedLayout = CVertexFormatContextDataD3D11::SCachedLayout;
  std::vector<SCachedLayout> &cache = format.m_vInputLayoutCache;
  // Finds the first entry not less than the wanted signature. That is either the match or the
  // place where a new entry keeps the cache sorted, and the iterator stays valid until the
  // insertion because nothing else changes the cache in between.
  const auto position = std::lower_bound(
      cache.begin(), cache.end(), signature,
      [](const SCachedLayout &entry,
         const std::vector<SInputSignatureElement> &wanted) {
        return CompareInputSignatures(entry.Signature, wanted) < 0;
      });
  if (position != cache.end() &&
      CompareInputSignatures(position->Signature, signature) == 0)
    return position->pInputLayout;

  ID3D11Device *device = format.m_pDevice;
  if (!device)
    throw CCausalException(kLayoutFailed,
                           "The vertex format data have no device.");
  // The profile follows the feature level of the device, so the bytecode is of a kind that this
  // device accepts.
  const std::string profile =
      GetShaderProfileD3D11(0, device->GetFeatureLevel());
  const std::string code = BuildDummyVertexShaderCode(signature);
  // Both blobs are held by references, so they are released on the throwing paths as well.
  CComReference<ID3DBlob> blob;
  CComReference<ID3DBlob> errors;
  if (FAILED(D3DCompile(code.data(), code.size(), "DummyVertexShader", nullptr,
                        nullptr, "Main", profile.c_str(), 0, 0, blob.Out(),
                        errors.Out())) ||
      !blob) {
    // A compilation refused because the program is ending says so, so that
    // the log counts it with the others instead of a warning each.
    const std::string words =
        errors
            ? std::string(static_cast<const char *>(errors->GetBufferPointer()),
                          errors->GetBufferSize())
            : std::string();
    const bool ending =
        words.find(platform::kCompilationLeftAtTheEnd) != std::string::npos;
    throw CCausalException(
        kLayoutFailed,
        std::string("Compilation of the dummy vertex shader, which is needed "
                    "for validation of the input layout, has failed") +
            (ending ? std::string(": ") + platform::kCompilationLeftAtTheEnd
                    : std::string()) +
            ".");
  }
  CComReference<ID3D11InputLayout> layout;
  const std::vector<D3D11_INPUT_ELEMENT_DESC> &elements =
      format.GetInputElements();
  // The bytecode supplies the input signature that the runtime matches the elements against by
  // semantic. A format without declarations passes a null array with a count of zero.
  if (FAILED(device->CreateInputLayout(
          elements.empty() ? nullptr : elements.data(),
          static_cast<UINT>(elements.size()), blob->GetBufferPointer(),
          blob->GetBufferSize(), layout.Out())) ||
      !layout)
    throw CCausalException(kLayoutFailed,
                           "ID3D11Device::CreateInputLayout() has failed.");
  // The order matters: while the entry is inserted, the local reference still owns the layout and
  // releases it if the insertion throws. Only then does Detach give that reference up to the
  // cache, so the caller receives a borrowed pointer.
  cache.insert(position, SCachedLayout{signature, layout.Get()});
  return layout.Detach();
}

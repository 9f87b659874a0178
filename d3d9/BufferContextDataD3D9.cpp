// BufferContextDataD3D9.cpp: vertex buffers in stored types, index buffers,
// and vertex declarations with their semantics.
#include "d3d9/BufferContextDataD3D9.h"

#include "geometry/IndexArray.h"
#include "geometry/VertexBuffer.h"
#include "geometry/VertexConversion.h"
#include "geometry/VertexFormat.h"

#include "shader/ParameterDeclarationHLSL.h"

#include "render/BackEndHelpers.h"
#include "render/VertexSemantic.h"

#include "framework/BoundContext.h"

#include "foundation/TextFormat.h"
#include "foundation/VertexArray.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One row of kStorage. StoredType is the scalar type the vertices are converted to, and Columns
// gives the declaration type that tells the device how to read them. The two must agree, because
// the bytes are written by one and read by the other.
struct SStorageRow {
  std::uint8_t StoredType;
  // Per channel count 1 to 4: declaration type and stored channel count.
  std::array<std::pair<D3DDECLTYPE, std::uint8_t>, 4> Columns;
};

// The second number is the stored channel count, which can exceed the count asked for: Direct3D 9
// has no one- or three-channel short or half types and no byte type below four channels. Three
// shorts are therefore stored as four, taking 8 bytes instead of 6.
constexpr std::pair<D3DDECLTYPE, std::uint8_t> S2{D3DDECLTYPE_SHORT2, 2},
    S4{D3DDECLTYPE_SHORT4, 4}, S2N{D3DDECLTYPE_SHORT2N, 2},
    S4N{D3DDECLTYPE_SHORT4N, 4}, U4{D3DDECLTYPE_UBYTE4, 4},
    U4N{D3DDECLTYPE_UBYTE4N, 4}, US2N{D3DDECLTYPE_USHORT2N, 2},
    US4N{D3DDECLTYPE_USHORT4N, 4}, F1{D3DDECLTYPE_FLOAT1, 1},
    F2{D3DDECLTYPE_FLOAT2, 2}, F3{D3DDECLTYPE_FLOAT3, 3},
    F4{D3DDECLTYPE_FLOAT4, 4}, H2{D3DDECLTYPE_FLOAT16_2, 2},
    H4{D3DDECLTYPE_FLOAT16_4, 4};

// By member element type.
constexpr std::array<SStorageRow, 17> kStorage = {{
    {ORVST_SHORT, {S2, S2, S4, S4}},                             // char
    {ORVST_SHORT_NORMALIZED, {S2N, S2N, S4N, S4N}},              // char n.
    {ORVST_UNSIGNED_CHAR, {U4, U4, U4, U4}},                     // uchar
    {ORVST_UNSIGNED_CHAR_NORMALIZED, {U4N, U4N, U4N, U4N}},      // uchar n.
    {ORVST_SHORT, {S2, S2, S4, S4}},                             // 10-bit
    {ORVST_UNSIGNED_SHORT_NORMALIZED, {US2N, US2N, US4N, US4N}}, // 10-bit n.
    {ORVST_SHORT, {S2, S2, S4, S4}},                             // short
    {ORVST_SHORT_NORMALIZED, {S2N, S2N, S4N, S4N}},              // short n.
    {ORVST_SHORT, {S2, S2, S4, S4}},                             // ushort
    {ORVST_UNSIGNED_SHORT_NORMALIZED, {US2N, US2N, US4N, US4N}}, // ushort n.
    {ORVST_SHORT, {S2, S2, S4, S4}},                             // long
    {ORVST_FLOAT, {F1, F2, F3, F4}},                             // long n.
    {ORVST_SHORT, {S2, S2, S4, S4}},                             // ulong
    {ORVST_FLOAT, {F1, F2, F3, F4}},                             // ulong n.
    {ORVST_HALF, {H2, H2, H4, H4}},                              // half
    {ORVST_FLOAT, {F1, F2, F3, F4}},                             // float
    {ORVST_FLOAT, {F1, F2, F3, F4}},                             // double
}};

// Null stands for a type that cannot be stored: a scalar type past the 17 rows, or a channel count
// outside 1 to 4. Both callers turn it into their own "unsupported" value.
const std::pair<D3DDECLTYPE, std::uint8_t> *FindColumn(SVectorType type) {
  if (type.ScalarType >= kStorage.size() || type.EntrySet < 1 ||
      type.EntrySet > 4)
    return nullptr;
  // The scalar type is used directly as the row index, so the rows must stay in the numeric order
  // of the scalar types. Channel counts start at 1 and columns at 0: a float type with three
  // channels reads column 2, FLOAT3.
  return &kStorage[type.ScalarType].Columns[type.EntrySet - 1];
}

// Semantics without a case of their own share TEXCOORD, so two different shared semantics can end
// up with the same usage; InferVertexSemanticD3D9 separates them by index.
std::uint8_t UsageOf(ORV_VERTEX_SEMANTIC semantic) {
  switch (semantic) {
  case ORVVS_POSITION:
    return D3DDECLUSAGE_POSITION;
  case ORVVS_BINORMAL:
    return D3DDECLUSAGE_BINORMAL;
  case ORVVS_NORMAL:
    return D3DDECLUSAGE_NORMAL;
  case ORVVS_BLENDWEIGHT:
    return D3DDECLUSAGE_BLENDWEIGHT;
  case ORVVS_BLENDINDICES:
    return D3DDECLUSAGE_BLENDINDICES;
  case ORVVS_TANGENT:
    return D3DDECLUSAGE_TANGENT;
  case ORVVS_COLOR:
    return D3DDECLUSAGE_COLOR;
  case ORVVS_PSIZE:
    return D3DDECLUSAGE_PSIZE;
  case ORVVS_POSITIONT:
    return D3DDECLUSAGE_POSITIONT;
  default:
    return D3DDECLUSAGE_TEXCOORD;
  }
}

// Copies the bytes into a new buffer; a buffer that cannot be filled is
// released.
template <class TBuffer>
bool FillBuffer(TBuffer *buffer, const void *bytes, std::uint64_t size) {
  void *target = nullptr;
  // Offset 0 and size 0 lock the whole buffer. On every failure path the buffer is released here,
  // so a caller that gets false must not release or use it again.
  if (FAILED(buffer->Lock(0, 0, &target, 0)) || !target) {
    buffer->Release();
    return false;
  }
  // The cast loses nothing, since both callers reject sizes above 32 bits first; the source must
  // hold at least that many bytes.
  std::memcpy(target, bytes, static_cast<std::size_t>(size));
  if (FAILED(buffer->Unlock())) {
    buffer->Release();
    return false;
  }
  return true;
}

} // namespace

// A channel count of 0 in the result marks an unsupported type, which the vertex buffer
// constructor tests for. A supported type may come back wider: three half channels become four.
SVectorType GetD3D9VertexStorageType(SVectorType type) {
  const auto *column = FindColumn(type);
  return column
             ? SVectorType(kStorage[type.ScalarType].StoredType, column->second)
             : SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 0);
}

// Build passes types that are already in stored form. This works because a stored type maps to
// itself: three halves are stored as four, and four halves select FLOAT16_4.
D3DDECLTYPE GetD3D9DeclarationType(SVectorType type) {
  const auto *column = FindColumn(type);
  return column ? column->first : D3DDECLTYPE_UNUSED;
}

CVertexUsageD3D9 InferVertexSemanticD3D9(const std::string &name,
                                         std::set<CVertexUsageD3D9> &used) {
  // The usage rules and the index are the shared ones; only the numbering
  // of the usages differs, so the pairs are found there without a set of
  // their own (its set only tells taken pairs apart).
  std::set<CVertexSemantic> none;
  const CVertexSemantic inferred = InferVertexSemantic(none, name);
  CVertexUsageD3D9 result(UsageOf(inferred.first),
                          static_cast<std::uint8_t>(inferred.second));
  // Moves to the next free index of the same usage. With TEXCOORD0 and TEXCOORD1 taken, another
  // name that yields TEXCOORD0 gets TEXCOORD2, so the result depends on the order of the calls.
  while (used.count(result))
    ++result.second;
  used.insert(result);
  return result;
}

// Builds the HLSL semantic suffix, such as ":TEXCOORD2" for usage TEXCOORD and index 2. A usage
// without a case, D3DDECLUSAGE_POSITIONT among them, gives an empty string.
std::string FormatVertexSemanticD3D9(std::uint8_t usage,
                                     std::uint8_t usageIndex) {
  const char *format = nullptr;
  switch (usage) {
  case D3DDECLUSAGE_POSITION:
    format = ":POSITION%u";
    break;
  case D3DDECLUSAGE_BLENDWEIGHT:
    format = ":BLENDWEIGHT%u";
    break;
  case D3DDECLUSAGE_BLENDINDICES:
    format = ":BLENDINDICES%u";
    break;
  case D3DDECLUSAGE_NORMAL:
    format = ":NORMAL%u";
    break;
  case D3DDECLUSAGE_PSIZE:
    format = ":PSIZE%u";
    break;
  case D3DDECLUSAGE_TEXCOORD:
    format = ":TEXCOORD%u";
    break;
  case D3DDECLUSAGE_TANGENT:
    format = ":TANGENT%u";
    break;
  case D3DDECLUSAGE_BINORMAL:
    format = ":BINORMAL%u";
    break;
  case D3DDECLUSAGE_COLOR:
    format = ":COLOR%u";
    break;
  default:
    return std::string();
  }
  return FormatString(true, format, static_cast<unsigned>(usageIndex));
}

// ---- Vertex buffers.

CVertexBufferContextDataD3D9::CVertexBufferContextDataD3D9(
    IDirect3DDevice9 *device, const CVertexArray &vertices) noexcept {
  // The constructor is noexcept, so an exception that left it would end the program. Failure shows
  // only in the members, which are set after everything else has succeeded.
  try {
    const CVertexStructure &structure = vertices.GetVertexStructure();
    if (!device || structure.GetStride() == 0)
      return;
    CVertexStructure stored;
    for (const CVertexStructure::SMember &member : structure.GetMembers()) {
      const SVectorType type = GetD3D9VertexStorageType(member.Type);
      // One member that cannot be stored rejects the whole buffer, since a structure missing a
      // member would no longer describe the vertices.
      if (type.EntrySet == 0 || !stored.AddMember(type, member.Name))
        return;
    }
    // Without vertices there is no device buffer, but the stored structure is still published, so
    // that a vertex format can look up its members and build a declaration.
    if (vertices.GetVertexCount() == 0 || !vertices.GetVertexData()) {
      VertexStructure = stored;
      VertexCount = 0;
      return;
    }
    const std::uint8_t *bytes = vertices.GetVertexData();
    // Declared outside the branch below because bytes may point into it until FillBuffer has
    // copied the data.
    CVertexArray converted;
    bool less = false;
    // Vertices already in the stored layout are uploaded straight from the source array; only a
    // differing layout costs a conversion.
    if (!stored.Compare(structure, less)) {
      if (!ConvertVertexArray(converted, vertices, stored))
        return;
      bytes = converted.GetVertexData();
    }
    // Multiplied in 64 bits so that the limit check sees the true size. 200,000,000 vertices of 32
    // bytes are 6,400,000,000 bytes, which would wrap to 2,105,032,704 in 32 bits and pass the
    // check.
    const std::uint64_t size =
        std::uint64_t{vertices.GetVertexCount()} * stored.GetStride();
    if (size > 0xFFFFFFFFu)
      return;
    IDirect3DVertexBuffer9 *buffer = nullptr;
    // A buffer in the default pool has to be released before the device can be reset, and a
    // write-only one is not meant to be read back.
    if (FAILED(device->CreateVertexBuffer(static_cast<UINT>(size),
                                          D3DUSAGE_WRITEONLY, 0,
                                          D3DPOOL_DEFAULT, &buffer, nullptr)) ||
        !buffer)
      return;
    if (!FillBuffer(buffer, bytes, size))
      return;
    VertexStructure = stored;
    VertexCount = vertices.GetVertexCount();
    m_pVertexBuffer = buffer;
  } catch (...) {
    VertexStructure = CVertexStructure();
    VertexCount = 0;
  }
}

CVertexBufferContextDataD3D9::~CVertexBufferContextDataD3D9() {
  ReleaseComObject(&m_pVertexBuffer);
}

// ---- Index buffers.

CIndexBufferContextDataD3D9::CIndexBufferContextDataD3D9(
    IDirect3DDevice9 *device, const CIndexArray &indices) noexcept {
  if (!device || indices.GetCount() == 0)
    return;
  // The source pointer, the index size and the buffer format all follow this one flag and must
  // agree; six 16-bit indices make 12 bytes.
  const bool is32Bit = indices.Is32Bit();
  const std::uint64_t indexSize = is32Bit ? 4 : 2;
  const void *source =
      is32Bit ? static_cast<const void *>(indices.Get32BitIndices())
              : static_cast<const void *>(indices.Get16BitIndices());
  const std::uint64_t size = indexSize * indices.GetCount();
  if (!source || size > 0xFFFFFFFFu)
    return;
  IDirect3DIndexBuffer9 *buffer = nullptr;
  if (FAILED(
          device->CreateIndexBuffer(static_cast<UINT>(size), D3DUSAGE_WRITEONLY,
                                    is32Bit ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                    D3DPOOL_DEFAULT, &buffer, nullptr)) ||
      !buffer)
    return;
  if (!FillBuffer(buffer, source, size))
    return;
  // Runs only once the buffer is filled, so a failed construction leaves the index range
  // untouched.
  InitIndexRange(*this, indices);
  m_pIndexBuffer = buffer;
}

CIndexBufferContextDataD3D9::~CIndexBufferContextDataD3D9() {
  ReleaseComObject(&m_pIndexBuffer);
}

// ---- Vertex declarations.

CVertexFormatContextDataD3D9::CVertexFormatContextDataD3D9(
    IDirect3DDevice9 *device, const CContext &vertexFormatContext) noexcept {
  try {
    Build(device, vertexFormatContext);
  } catch (...) {
    // Build may throw after adding some members; they are removed so that no partial format stays
    // behind.
    ClearMembers();
    ReleaseComObject(&m_pDeclaration);
    m_pDeclaration = nullptr;
  }
}

// Works in two passes over the format's declarations: the first collects one element and one
// stored type each, the second registers the members under the same index. The data of the bound
// vertex buffers must exist before this runs, because the offsets and types come from them.
void CVertexFormatContextDataD3D9::Build(IDirect3DDevice9 *device,
                                         const CContext &vertexFormatContext) {
  const auto *format =
      dynamic_cast<const CVertexFormat *>(vertexFormatContext.GetComponent());
  if (!device || !format)
    return;
  const std::uint32_t bufferCount = format->GetElementCount();
  // Shared by all declarations, so a usage and index pair stays unique across all streams, not
  // just within one buffer.
  std::set<CVertexUsageD3D9> used;
  std::vector<D3DVERTEXELEMENT9> elements;
  std::vector<SVectorType> storedTypes;
  for (const CVertexDataDeclaration &declaration : format->GetDeclarations()) {
    const auto slot = static_cast<std::uint32_t>(declaration.iVertexBuffer);
    const CContextBinding *binding =
        slot < bufferCount ? format->GetEntryBinding(slot) : nullptr;
    const auto *buffer = binding ? GetBoundContextAs<CVertexBufferContext>(
                                       &vertexFormatContext, *binding)
                                 : nullptr;
    const auto *data = buffer
                           ? dynamic_cast<const CVertexBufferContextDataD3D9 *>(
                                 buffer->GetVertexBufferData())
                           : nullptr;
    // A slot outside the format's entries, an unbound buffer and data of another back end all end
    // here, and no declaration is made.
    if (!data)
      return;
    // This is the converted layout, not that of the source vertices. Offsets must come from it,
    // since widened members can shift those behind them.
    const CVertexStructure &structure = data->VertexStructure;
    const auto member = structure.FindMember(declaration.MemberName);
    if (member == structure.GetMembers().end())
      return;
    const CVertexUsageD3D9 usage =
        InferVertexSemanticD3D9(declaration.GetVertexDataName(), used);
    D3DVERTEXELEMENT9 element{};
    // The stream number is the buffer's slot in the format, matching the batch state block, which
    // sets vertex buffer i as stream i.
    element.Stream = static_cast<WORD>(slot);
    element.Offset = static_cast<WORD>(member->Offset);
    element.Type = static_cast<BYTE>(GetD3D9DeclarationType(member->Type));
    element.Method = D3DDECLMETHOD_DEFAULT;
    element.Usage = usage.first;
    element.UsageIndex = usage.second;
    elements.push_back(element);
    storedTypes.push_back(GetD3D9VertexStorageType(member->Type));
  }
  // The end marker that CreateVertexDeclaration reads up to. It makes the list one longer than the
  // declarations, so the loop below, which runs over the declarations, does not reach it.
  elements.push_back(D3DVERTEXELEMENT9{0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0});
  IDirect3DVertexDeclaration9 *declaration = nullptr;
  if (FAILED(device->CreateVertexDeclaration(elements.data(), &declaration)) ||
      !declaration)
    return;
  std::size_t i = 0;
  for (const CVertexDataDeclaration &vertexData : format->GetDeclarations()) {
    const std::string &name = vertexData.GetVertexDataName();
    std::unique_ptr<CParameterDeclaration> parameter =
        std::make_unique<CParameterDeclarationHLSL>(
            "",
            FormatVertexSemanticD3D9(elements[i].Usage, elements[i].UsageIndex),
            "ParameterList");
    if (!AddMember(name, storedTypes[i]) ||
        !AddMemberDeclaration(name, parameter)) {
      // A refused name undoes the members added so far and gives back the new declaration, which
      // no member holds yet.
      ClearMembers();
      declaration->Release();
      return;
    }
    ++i;
  }
  // Stored last, so a declaration is held only when all members were registered with it.
  m_pDeclaration = declaration;
}

CVertexFormatContextDataD3D9::~CVertexFormatContextDataD3D9() {
  ReleaseComObject(&m_pDeclaration);
}

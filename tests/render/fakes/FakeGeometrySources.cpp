// FakeGeometrySources.cpp: sources over arrays held by their components.
#include "tests/render/fakes/FakeGeometrySources.h"

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFormat.h"

#include <cstring>
#include <memory>

namespace {

class CFakeVertexSourceContext : public CVertexSourceContext {
public:
  bool DoCompile() override {
    auto *source = dynamic_cast<CFakeVertexSource *>(GetComponent());
    // Borrowed from the component, which keeps ownership; a component of another type leaves null
    // here and fails the compile.
    m_pVertexArray = source ? &source->Vertices : nullptr;
    return m_pVertexArray != nullptr;
  }
  void DoDecompile() override { m_pVertexArray = nullptr; }
};

class CFakeIndexSourceContext : public CIndexSourceContext {
public:
  bool DoCompile() override {
    auto *source = dynamic_cast<CFakeIndexSource *>(GetComponent());
    m_pIndexArray = source ? &source->Indices : nullptr;
    return m_pIndexArray != nullptr;
  }
  void DoDecompile() override { m_pIndexArray = nullptr; }
};

} // namespace

CFakeVertexSource::CFakeVertexSource(const std::string &name,
                                     const CVertexStructure &structure,
                                     std::uint32_t count)
    : CVertexSource(name), Vertices(structure, count) {
  // memset must not be given a null pointer, even for zero bytes, so an array without storage is
  // skipped.
  if (Vertices.GetVertexData())
    std::memset(Vertices.GetVertexData(), 0, Vertices.GetByteSize());
}

CContext *CFakeVertexSource::CreateContext() {
  return new CFakeVertexSourceContext();
}

CFakeIndexSource::CFakeIndexSource(const std::string &name,
                                   const std::vector<std::uint32_t> &indices,
                                   bool is32Bit)
    : CIndexSource(name), Indices(MakeIndexArray(indices, is32Bit)) {}

CContext *CFakeIndexSource::CreateContext() {
  return new CFakeIndexSourceContext();
}

bool AddFakeVertexFormat(CParentComponent &parent,
                         const std::string &devicePath,
                         const std::vector<CVertexStructure> &structures,
                         const std::vector<SFakeDeclaration> &declarations) {
  auto format = std::make_unique<CVertexFormat>("Format");
  format->AddReferenceString("Device", devicePath);
  for (std::size_t i = 0; i < structures.size(); ++i) {
    auto buffer = std::make_unique<CVertexBuffer>("Buffer" + std::to_string(i));
    buffer->AddChild(
        std::make_unique<CFakeVertexSource>("Source", structures[i], 3));
    buffer->AddReferenceString("VertexSource", "Source");
    buffer->AddReferenceString("Device", devicePath);
    parent.AddChild(std::move(buffer));
  }
  bool added = true;
  // AddDeclaration stands left of the &&, so later declarations are still added after one is
  // refused, while a single refusal keeps the result false.
  for (const SFakeDeclaration &d : declarations)
    added = format->AddDeclaration(CVertexDataDeclaration(
                d.Buffer, d.Member, d.VertexData)) != nullptr &&
            added;
  // One slot per structure: with two structures, VertexBuffer0 and VertexBuffer1 refer to Buffer0
  // and Buffer1 under the parent's path.
  format->SetCount(static_cast<std::uint32_t>(structures.size()));
  const std::string parentPath = parent.GetPathString();
  for (std::size_t i = 0; i < structures.size(); ++i)
    format->AddReferenceString("VertexBuffer" + std::to_string(i),
                               parentPath + "/Buffer" + std::to_string(i));
  // The parent takes ownership here, so format is null afterwards.
  parent.AddChild(std::move(format));
  return added;
}

CIndexArray MakeIndexArray(const std::vector<std::uint32_t> &indices,
                           bool is32Bit) {
  const auto count = static_cast<std::uint32_t>(indices.size());
  CIndexArray array(count, is32Bit);
  for (std::uint32_t i = 0; i < count; ++i) {
    // The accessor has to match the width the array was made with. The 16-bit branch keeps the low
    // 16 bits, so 65537 would be stored as 1.
    if (is32Bit)
      array.Get32BitIndices()[i] = indices[i];
    else
      array.Get16BitIndices()[i] = static_cast<std::uint16_t>(indices[i]);
  }
  return array;
}

std::vector<std::uint32_t> IndexValues(const CIndexArray &array) {
  std::vector<std::uint32_t> values;
  for (std::uint32_t i = 0; i < array.GetCount(); ++i)
    values.push_back(array.GetIndex(i));
  return values;
}

// FakeGeometrySources.h: vertex and index sources that hold their arrays in
// the component, for trees that need sources without files.
#ifndef GV_TESTS_RENDER_FAKES_FAKEGEOMETRYSOURCES_H
#define GV_TESTS_RENDER_FAKES_FAKEGEOMETRYSOURCES_H

#include "geometry/IndexSource.h"
#include "geometry/VertexSource.h"

#include "framework/ParentComponent.h"

#include <cstdint>
#include <string>
#include <vector>

// count zeroed vertices of the structure; its context points at them while
// compiled.
class CFakeVertexSource : public CVertexSource {
public:
  CFakeVertexSource(const std::string &name, const CVertexStructure &structure,
                    std::uint32_t count);
  CContext *CreateContext() override;

  CVertexArray Vertices;
};

// The indices, 16-bit or 32-bit; its context points at them while
// compiled.
class CFakeIndexSource : public CIndexSource {
public:
  CFakeIndexSource(const std::string &name,
                   const std::vector<std::uint32_t> &indices,
                   bool is32Bit = false);
  CContext *CreateContext() override;

  CIndexArray Indices;
};

// One declaration of a vertex format: buffer index, structure member and
// vertex data name.
struct SFakeDeclaration {
  std::int32_t Buffer;
  std::string Member;
  std::string VertexData;
};

// Adds "Buffer<i>" under parent for each structure (three vertices of a
// CFakeVertexSource), and "Format" over them with the declarations; each
// refers to the device at devicePath. The parent must be in its tree, and
// the caller holds an update scope. False when a declaration was refused.
bool AddFakeVertexFormat(CParentComponent &parent,
                         const std::string &devicePath,
                         const std::vector<CVertexStructure> &structures,
                         const std::vector<SFakeDeclaration> &declarations);

// An index array of the values in the width.
CIndexArray MakeIndexArray(const std::vector<std::uint32_t> &indices,
                           bool is32Bit);
// The values of an index array in either width.
std::vector<std::uint32_t> IndexValues(const CIndexArray &array);

#endif

// VertexData.h: one per-vertex input of the shaders as a data source, and
// its context, which takes the input's type and its declarations per
// shading language from the compiled vertex format above it.
#ifndef GV_GEOMETRY_VERTEXDATA_H
#define GV_GEOMETRY_VERTEXDATA_H

#include "shader/ParameterDataSources.h"
#include "shader/ParameterDeclaration.h"

#include "framework/BindingTable.h"
#include "framework/DataSource.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/Type.h"

#include "persistence/Serializable.h"

#include <memory>
#include <string>
#include <vector>

class CVertexFormatContext;

extern template class CTypedBinding<CVertexFormatContext, CComponent>;

// A data source without a value. Its "Type" is optional: without one the
// type comes from the vertex format (automatic typing). Binds its parent's
// context, which must be a vertex format context, compiled first. Archives
// hold the CDataSource part as "BaseType", then "Type" (a pointer, null
// without one); loading constructs it named "VertexData" without a type.
class CVertexData : public CDataSource {
public:
  class CVertexDataTable : public CBindingTable {
  public:
    CVertexDataTable();
    CTypedBinding<CVertexFormatContext, CComponent> Parent;
  };

  explicit CVertexData(const std::string &name,
                       std::unique_ptr<CType> type = nullptr);
  ~CVertexData() override;

  static CVertexDataTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CVertexDataContext.
  CContext *CreateContext() override;

  // A copy of the own type; null without one.
  std::unique_ptr<CType> CreateValueType() const override;

  // Null for automatic typing.
  const CType *GetType() const { return m_pType.get(); }

private:
  GV_DECLARE_SERIALIZE();

  std::unique_ptr<CType> m_pType;
};

GV_EXPORT_KEY(CVertexData)

// Compiled after its vertex format context. Holds the type of the input
// (kept from the last successful compile) and, while compiled, copies of
// the format data's declarations of its member, one per shading language,
// sorted by language name.
class CVertexDataContext : public CVertexDataContextBase {
public:
  ~CVertexDataContext() override;

  // Takes the member named as the component from the vertex format data.
  // Throws CCausalException "The vertex data context at <path> could not be
  // compiled." when the data has no such member, when it gives two
  // declarations of one language, or when automatic typing finds no
  // element format; the context then holds no declarations.
  bool DoCompile() override;
  // Deletes the declarations; the type stays.
  void DoDecompile() override;

  // A new copy of the type; null before the first successful compile.
  std::unique_ptr<CType> CreateValueType() const override;
  std::unique_ptr<CParameterDeclaration>
  CreateDeclaration(const std::string &language) const override;

  std::size_t GetDeclarationCount() const { return m_vDeclarations.size(); }

private:
  std::unique_ptr<CType> m_pType;
  std::vector<std::unique_ptr<CParameterDeclaration>> m_vDeclarations;
};

#endif

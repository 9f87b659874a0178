// Batch.h: the batch, one draw and a leaf of the batch tree, and its
// context, which holds the back-end state of the draw.
#ifndef GV_RENDER_BATCH_H
#define GV_RENDER_BATCH_H

#include "render/BatchSet.h"
#include "render/BatchSetupContextData.h"

#include "framework/ComponentArchive.h"
#include "framework/Define.h"

#include "foundation/ComponentPath.h"
#include "foundation/ScalarValue.h"

#include <memory>
#include <string>
#include <vector>

class CIndexBufferContext;
class CIndexSetCollectionContext;
class CIndexSetContext;
class CShaderPack;
class CShaderPackContext;
class CVertexBufferCollectionContext;
class CVertexFormatContext;

// Bindings of classes built elsewhere; their sources instantiate them.
extern template class CTypedBinding<CVertexBufferCollectionContext, CComponent>;
extern template class CTypedBinding<CVertexFormatContext, CComponent>;
extern template class CTypedBinding<CIndexBufferContext, CComponent>;
extern template class CTypedBinding<CIndexSetCollectionContext, CComponent>;
extern template class CTypedBinding<CContext, CDefine<CScalarValue<1>>>;
extern template class CTypedBinding<CShaderPackContext, CShaderPack>;

// Its context: after the compile, the device the batch was compiled for,
// the selected index set, the back-end state of the draw and whether there
// is nothing to draw. Registration checks that every device bound along
// the "Superset" chain is that device, then joins the superset. A batch
// has no subsets.
class CBatchContext : public CBatchSetContext {
public:
  ~CBatchContext() override;

  // Checks that the pieces fit: a subset index only with an index set
  // collection that has that subset, the index set's source the index
  // buffer's, the vertex format's layout the collection's, enough vertices
  // for the indices, one device for collection, index buffer and shader
  // manager; then takes the back-end state from the device's
  // "BatchSetupFactory". Throws CCausalException "Failed to compile the
  // batch context at <path>." with the failed check as the reason;
  // exceptions of the factory pass through.
  bool DoCompile() override;
  // Deletes the back-end state and clears the device, the index set and
  // the flag.
  void DoDecompile() override;
  // Throws CCausalException when a batch set on the "Superset" chain (this
  // one first) binds another "Device" than the compiled one; a chain that
  // loops ends where it meets a context again.
  bool DoRegister() override;
  void DoUnregister() override;

  // Appends this context unless there is nothing to draw.
  void CollectBatches(std::vector<CBatchContext *> &batches) override;
  // True: what it appends is settled by the compile.
  bool HasFixedBatches() const override;
  // False.
  bool AddSubset(CBatchSetContext *subset) override;
  // False.
  bool RemoveSubset(CBatchSetContext *subset) override;

  CDeviceContext *GetDevice() const { return m_pDevice; }
  CIndexSetContext *GetIndexSet() const { return m_pIndexSet; }
  CBatchSetupContextData *GetBatchSetupData() const { return m_pData.get(); }
  bool HasNothingToDraw() const { return m_bNothingToDraw; }

protected:
  // What a successful compile stores; takes ownership of the data.
  void SetCompiled(CDeviceContext *device, CIndexSetContext *indexSet,
                   CBatchSetupContextData *data, bool nothingToDraw);

private:
  CDeviceContext *m_pDevice = nullptr;
  CIndexSetContext *m_pIndexSet = nullptr;
  std::unique_ptr<CBatchSetupContextData> m_pData;
  bool m_bNothingToDraw = false;
};

// Whether the vertex layouts of a vertex format and a vertex-buffer
// collection are equal: both compiled, with as many element bindings, and
// each pair of bound vertex buffers with data of equal vertex structures
// (the same data count as equal). When not, `less` tells whether the format
// orders first: by state, then element count, then at the first pair of
// structures that differ.
bool CompareVertexLayouts(const CVertexFormatContext *format, bool &less,
                          const CVertexBufferCollectionContext *collection);

// One draw: a vertex format, optionally vertex buffers, an index buffer or
// one subset of an index set collection, and a shader pack, with the
// render states inherited through its batch setups. Archives hold the
// CBatchSet part as "BaseType"; a batch read from an archive is made as
// CBatch("Batch", "Shader/VertexFormat") before its fields are read.
//
// The table holds bindings of classes only declared here; their own
// sources instantiate the bindings.
class CBatch : public CBatchSet {
public:
  class CBatchTable : public CBindingTable {
  public:
    CBatchTable()
        : CBindingTable(&CBatchSet::GetStaticBindingTable()),
          VertexBufferCollection("VertexBufferCollection", true, ORVCS_COMPILED,
                                 false),
          VertexFormat("VertexFormat", false, ORVCS_COMPILED, false),
          IndexBuffer("IndexBuffer", true, ORVCS_COMPILED, false),
          IndexSetCollection("IndexSetCollection", true, ORVCS_COMPILED, false),
          SubsetIndex("SubsetIndex", true, ORVCS_COMPILED, false),
          Shader("Shader", false, ORVCS_COMPILED, false) {
      AddBinding(&VertexBufferCollection);
      AddBinding(&VertexFormat);
      AddBinding(&IndexBuffer);
      AddBinding(&IndexSetCollection);
      AddBinding(&SubsetIndex);
      AddBinding(&Shader);
    }

    CTypedBinding<CVertexBufferCollectionContext, CComponent>
        VertexBufferCollection;
    CTypedBinding<CVertexFormatContext, CComponent> VertexFormat;
    CTypedBinding<CIndexBufferContext, CComponent> IndexBuffer;
    CTypedBinding<CIndexSetCollectionContext, CComponent> IndexSetCollection;
    CTypedBinding<CContext, CDefine<CScalarValue<1>>> SubsetIndex;
    CTypedBinding<CShaderPackContext, CShaderPack> Shader;
  };

  // Adds the reference "VertexFormat" to the path unless it is empty.
  CBatch(const std::string &name, const CComponentPath &vertexFormatPath)
      : CBatchSet(name) {
    if (!vertexFormatPath.GetElements().empty())
      AddReference("VertexFormat", vertexFormatPath);
  }
  ~CBatch() override = default;

  static CBatchTable &GetStaticBindingTable() {
    static CBatchTable table;
    return table;
  }
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }
  // A new CBatchContext.
  CContext *CreateContext() override { return new CBatchContext(); }

private:
  GV_DECLARE_SERIALIZE();
};

template <class Archive>
void CBatch::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CBatchSet>(*this));
}

GV_EXPORT_KEY(CBatch)

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CBatch *batch, const unsigned int) {
  ::new (batch) CBatch("Batch", CComponentPath("Shader/VertexFormat"));
  ::NoteLoadConstructed(batch);
}
} // namespace serialization
} // namespace boost

#endif

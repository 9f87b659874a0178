// FakeModelPart.cpp: the leaves of fake model parts and the parts.
#include "tests/render/fakes/FakeModelPart.h"

namespace {

// Builds a tree of a part, its levels of detail and their frame leaves, where the leaves compile
// as batches without geometry. MakeFakeModelPart assembles the tree and marks the listed frames as
// empty. A leaf's context passes that mark on at compile and counts the compile on the component.
class CFakeModelLeafContext : public CBatchContext {
public:
  bool DoCompile() override {
    // Needs no check, since only CFakeModelLeaf::CreateContext makes this context.
    auto *leaf = static_cast<CFakeModelLeaf *>(GetComponent());
    ++leaf->Compiles;
    SetCompiled(nullptr, nullptr, nullptr, leaf->Empty);
    return true;
  }
};

} // namespace

CFakeModelLeaf::CFakeModelLeafTable::CFakeModelLeafTable()
    : CBindingTable(&CBatchSet::GetStaticBindingTable()),
      SubsetIndex("SubsetIndex", true, ORVCS_COMPILED, false) {
  // Owned by the table.
  for (int i = 0; i < 4; ++i)
    AddBinding(new CContextBinding("Unused" + std::to_string(i), true,
                                   ORVCS_COMPILED, false));
  // Must follow the four fillers, because the order of adding sets the number.
  AddBinding(&SubsetIndex);
}

CFakeModelLeaf::CFakeModelLeaf(const std::string &name, bool empty)
    : CBatchSet(name), Empty(empty) {
  AddReferenceString("Superset", "Parent");
}

const CBindingTable &CFakeModelLeaf::GetBindingTable() const {
  // One table serves all leaves, built on the first call.
  static CFakeModelLeafTable table;
  return table;
}

CContext *CFakeModelLeaf::CreateContext() {
  return new CFakeModelLeafContext();
}

std::unique_ptr<CModelPartBatchSet>
MakeFakeModelPart(const std::string &name, std::uint32_t lods,
                  std::uint32_t frames, const std::vector<std::string> &empty) {
  auto part = std::make_unique<CModelPartBatchSet>(lods, name);
  part->AddReferenceString("Superset", "Parent");
  part->AddReferenceString("LODIndex", "/LODIndex");
  for (std::uint32_t l = 0; l < lods; ++l) {
    const std::string lodName = "LOD" + std::to_string(l);
    auto lod = std::make_unique<CModelLODBatchSet>(frames, lodName);
    lod->AddReferenceString("Superset", "Parent");
    lod->AddReferenceString("FrameIndex", "/FrameIndex");
    for (std::uint32_t f = 0; f < frames; ++f) {
      const std::string frameName = "Frame" + std::to_string(f);
      bool isEmpty = false;
      // Matches level and frame together: "LOD1/Frame0" marks only the first frame of the second
      // level, and an entry that matches no frame has no effect.
      for (const std::string &e : empty)
        isEmpty = isEmpty || e == lodName + "/" + frameName;
      lod->AddChild(std::make_unique<CFakeModelLeaf>(frameName, isEmpty));
    }
    part->AddChild(std::move(lod));
  }
  return part;
}

void AddFakeSubsetIndex(CModelPartBatchSet &part, std::int32_t index) {
  CScalarValue<1> value;
  value.Get() = index;
  // The part must have been made with at least one level and one frame, so that LOD0/Frame0
  // exists.
  auto *lod = static_cast<CParentComponent *>(FindChild(&part, "LOD0"));
  auto *frame = static_cast<CParentComponent *>(FindChild(lod, "Frame0"));
  frame->AddChild(
      std::make_unique<CDefine<CScalarValue<1>>>("SubsetIndex", value));
}

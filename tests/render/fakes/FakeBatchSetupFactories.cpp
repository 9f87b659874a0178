// FakeBatchSetupFactories.cpp: the two fake batch-setup factory contexts.
#include "tests/render/fakes/FakeBatchSetupFactories.h"

#include "render/BatchSet.h"
#include "render/BatchSetup.h"

#include "foundation/CausalException.h"
#include "foundation/TypeNames.h"

namespace {

// Turns a batch context into recorded setup data: CreateBatchSetupData collects the batch's setup
// chain, reduces it to the effective settings and looks each one up in the table its derived
// constructor filled. Apply, the translation behind each table entry, makes two clones because
// State and Applied each own theirs; the first replaces the class's default, the second extends
// the ordered record. A class missing from the table goes to Unknown, which chooses between an
// exception and null.
void Apply(CFakeBatchSetupData &data, const CBatchSetting &setting) {
  data.State[std::type_index(typeid(setting))].reset(setting.Clone());
  data.Applied.emplace_back(setting.Clone());
}

} // namespace

bool CFakeBatchSetupFactoryBase::DoCompile() {
  return CompileFakeFactoryContext(*this);
}

CBatchSetupContextData *
CFakeBatchSetupFactoryBase::CreateBatchSetupData(CContext *batchContext) {
  // Logged before the type check, so a context that is refused leaves an entry too, and a null one
  // leaves an empty text.
  Requests.push_back(batchContext ? batchContext->GetPathString() : "");
  const auto *batch = dynamic_cast<const CBatchSetContext *>(batchContext);
  if (!batch)
    return nullptr;
  std::vector<CBatchSetup *> chain;
  CollectBatchSetupChain(batch, chain);
  std::vector<CBatchSetting *> settings;
  GatherEffectiveBatchSettings(settings, chain);

  auto data = std::make_unique<CFakeBatchSetupData>();
  data->Valid = !MakeInvalid;
  // Defaults go in first, so a known class without an effective setting still has a state for Get
  // to find.
  for (const auto &entry : m_table.GetEntries())
    data->State[entry.first->GetSettingType()].reset(
        entry.first->CreateDefaultSetting());
  for (const CBatchSetting *setting : settings) {
    const CTranslation *translation = m_table.Find(*setting);
    if (!translation) {
      // Returning here also frees the half-filled data.
      if (!Unknown(*setting, batchContext))
        return nullptr;
      continue;
    }
    (*translation)(*data, *setting);
  }
  return data.release();
}

CFakeD3D11BatchSetupFactoryContext::CFakeD3D11BatchSetupFactoryContext() {
  // The entries differ only in their class, so the table decides just what is known: clipping is
  // here but not in the Direct3D 9 table, colour output the reverse.
  m_table.Add<CAlphaBlendingSetting>(Apply);
  m_table.Add<CCullingSetting>(Apply);
  m_table.Add<CSurfaceRemovalSetting>(Apply);
  m_table.Add<CClippingSetting>(Apply);
  m_table.Add<CStencilSetting>(Apply);
}

bool CFakeD3D11BatchSetupFactoryContext::Unknown(const CBatchSetting &setting,
                                                 CContext *batch) {
  throw CCausalException(
      "Failed to construct batch setup context data for the context at path " +
          batch->GetPathString() + ".",
      "A setting of type " + GetRuntimeClassName(typeid(setting)) +
          " is used, but such settings are not supported.");
}

CFakeD3D9BatchSetupFactoryContext::CFakeD3D9BatchSetupFactoryContext() {
  m_table.Add<CSurfaceRemovalSetting>(Apply);
  m_table.Add<CStencilSetting>(Apply);
  m_table.Add<CCullingSetting>(Apply);
  m_table.Add<CAlphaBlendingSetting>(Apply);
  m_table.Add<CMultiSampleSetting>(Apply);
  m_table.Add<CColorOutputSetting>(Apply);
}

bool CFakeD3D9BatchSetupFactoryContext::Unknown(const CBatchSetting &,
                                                CContext *) {
  return false;
}

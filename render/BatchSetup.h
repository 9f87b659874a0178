// BatchSetup.h: the batch setup, a component holding render-state settings
// and links to the setups it inherits from, and the reduction of the setups
// that apply to a batch to its effective settings.
#ifndef GV_RENDER_BATCHSETUP_H
#define GV_RENDER_BATCHSETUP_H

#include "render/BatchSetting.h"
#include "render/BatchSetupContext.h"

#include "framework/Collection.h"
#include "framework/TypedBindingDeclaration.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class CBatchSetContext;
class CBatchSetup;

extern template class CTypedBinding<CBatchSetupContext, CBatchSetup>;

// Holds at most one setting per class, and links "BatchSetup0",
// "BatchSetup1" ... to setups whose settings it inherits where it sets
// none itself. Its contexts are not registered. Archives hold the
// collection part as "BaseType", then the settings as "Settings"; a setup
// read from an archive is named "BatchSetup" until its fields are read.
class CBatchSetup : public CCollection<CParentComponent> {
public:
  // Orders settings by their dynamic class; two settings are equivalent
  // exactly when they are of the same class.
  struct SDynamicTypeLess {
    bool operator()(const CBatchSetting *a, const CBatchSetting *b) const {
      return CompareDynamicTypes(a, b);
    }
  };
  typedef std::set<CBatchSetting *, SDynamicTypeLess> CSettingSet;

  explicit CBatchSetup(const std::string &name);
  // Deletes the settings.
  ~CBatchSetup() override;

  // "BatchSetup%u": an optional link to another setup's context, required
  // to be compiled.
  CContextBinding *CreateElementBinding(std::uint32_t index) override;
  // A new CBatchSetupContext.
  CContext *CreateContext() override;

  // Takes ownership. Replaces (and deletes) the setting of the same class,
  // or adds it, then marks the setup changed. Null is ignored.
  void SetSetting(CBatchSetting *setting);
  // Deletes the CStencilSetting and marks the setup changed; false, with
  // nothing marked, when there is none.
  bool RemoveStencilSetting();

  // The order of the settings: by dynamic class.
  static bool CompareDynamicTypes(const CBatchSetting *a,
                                  const CBatchSetting *b);

  const CSettingSet &GetSettings() const { return m_settings; }
  // The setting of class T, or null.
  template <class T> const T *GetSetting() const {
    const T probe;
    auto found = m_settings.find(const_cast<T *>(&probe));
    return found == m_settings.end() ? nullptr : static_cast<const T *>(*found);
  }

private:
  GV_DECLARE_SERIALIZE();
  template <class Archive> void Save(Archive &archive) const;
  template <class Archive> void Load(Archive &archive);

  CSettingSet m_settings;
};

GV_EXPORT_KEY(CBatchSetup)

// Appends the setups that apply to the batch set: from the outermost
// "Superset" to the set's own, each setup's chain (CBatchSetupContext::
// AppendSetupChain). A "Superset" walk that meets a context again ends
// there.
void CollectBatchSetupChain(const CBatchSetContext *context,
                            std::vector<CBatchSetup *> &chain);

// Appends the effective settings of the chain: walking it from its end,
// the first setting met of each class, within a setup in set order. The
// settings stay owned by their setups and valid until a setup changes.
void GatherEffectiveBatchSettings(std::vector<CBatchSetting *> &settings,
                                  const std::vector<CBatchSetup *> &chain);

#endif

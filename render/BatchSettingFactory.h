// BatchSettingFactory.h: the factory of one setting class that a back end
// translates, and the ordered table from factories to translations that
// each back end's batch-setup factory context keeps.
#ifndef GV_RENDER_BATCHSETTINGFACTORY_H
#define GV_RENDER_BATCHSETTINGFACTORY_H

#include "render/BatchSetting.h"
#include "render/FactoryContext.h"

#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <utility>

template <class T>
class CBatchSetupFactoryContext::CBatchSettingFactory
    : public CBatchSetupFactoryContext::CBatchSettingFactoryBase {
public:
  CBatchSettingFactory() : CBatchSettingFactoryBase(typeid(T)) {}
  ~CBatchSettingFactory() override = default;
  // A new T with its defaults.
  CBatchSetting *CreateDefaultSetting() const override { return new T(); }
};

extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CAlphaBlendingSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CClippingSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CColorOutputSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CCullingSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CMultiSampleSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CStencilSetting>;
extern template class CBatchSetupFactoryContext::CBatchSettingFactory<
    CSurfaceRemovalSetting>;

// Owns one factory per setting class with its translation F, ordered by the
// factories' setting classes, and finds the entry of a setting by its
// dynamic class.
template <class F> class CBatchSettingTranslationTable {
public:
  typedef CBatchSetupFactoryContext::CBatchSettingFactoryBase CFactoryBase;

  struct SFactoryLess {
    using is_transparent = void;
    bool operator()(const std::unique_ptr<CFactoryBase> &a,
                    const std::unique_ptr<CFactoryBase> &b) const {
      return a->GetSettingType() < b->GetSettingType();
    }
    bool operator()(const std::unique_ptr<CFactoryBase> &a,
                    std::type_index b) const {
      return a->GetSettingType() < b;
    }
    bool operator()(std::type_index a,
                    const std::unique_ptr<CFactoryBase> &b) const {
      return a < b->GetSettingType();
    }
  };
  typedef std::map<std::unique_ptr<CFactoryBase>, F, SFactoryLess> CEntries;

  // Enters the factory of T with the translation; a class entered already
  // keeps its first translation.
  template <class T> void Add(F translation) {
    if (m_entries.find(std::type_index(typeid(T))) == m_entries.end())
      m_entries.emplace(
          std::make_unique<
              CBatchSetupFactoryContext::CBatchSettingFactory<T>>(),
          std::move(translation));
  }

  // The translation of the setting's class; null for a class not entered.
  const F *Find(const CBatchSetting &setting) const {
    auto found = m_entries.find(std::type_index(typeid(setting)));
    return found == m_entries.end() ? nullptr : &found->second;
  }

  const CEntries &GetEntries() const { return m_entries; }

private:
  CEntries m_entries;
};

#endif

// BatchSetup.cpp: the batch setup, its archive layout, and the chains and
// effective settings of batches.
#include "render/BatchSetup.h"

#include "render/BatchSet.h"

#include "framework/BindingLookup.h"
#include "framework/CollectionArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/TextFormat.h"
#include "persistence/Vector.h"

#include <boost/serialization/set.hpp>

#include <typeindex>
#include <typeinfo>

template class CTypedBinding<CBatchSetupContext, CBatchSetup>;

CBatchSetup::CBatchSetup(const std::string &name)
    : CCollection<CParentComponent>(name) {}

CBatchSetup::~CBatchSetup() {
  for (CBatchSetting *setting : m_settings)
    delete setting;
}

CContextBinding *CBatchSetup::CreateElementBinding(std::uint32_t index) {
  return new CTypedBinding<CBatchSetupContext, CBatchSetup>(
      FormatString(true, "BatchSetup%u", index), true, ORVCS_COMPILED, false);
}

CContext *CBatchSetup::CreateContext() { return new CBatchSetupContext(); }

bool CBatchSetup::CompareDynamicTypes(const CBatchSetting *a,
                                      const CBatchSetting *b) {
  return std::type_index(typeid(*a)) < std::type_index(typeid(*b));
}

void CBatchSetup::SetSetting(CBatchSetting *setting) {
  if (!setting)
    return;
  auto found = m_settings.find(setting);
  if (found != m_settings.end()) {
    CBatchSetting *replaced = *found;
    m_settings.erase(found);
    delete replaced;
  }
  m_settings.insert(setting);
  MarkChanged();
}

bool CBatchSetup::RemoveStencilSetting() {
  CStencilSetting probe;
  auto found = m_settings.find(&probe);
  if (found == m_settings.end())
    return false;
  CBatchSetting *removed = *found;
  m_settings.erase(found);
  delete removed;
  MarkChanged();
  return true;
}

template <class Archive>
void CBatchSetup::serialize(Archive &archive, const unsigned int /*version*/) {
  if constexpr (Archive::is_saving::value)
    Save(archive);
  else
    Load(archive);
}

template <class Archive> void CBatchSetup::Save(Archive &archive) const {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
  archive &boost::serialization::make_nvp("Settings", m_settings);
}

// The stored set has the layout of a vector of pointers; read as one, each
// setting replaces an earlier one of its class, so nothing is lost track of.
template <class Archive> void CBatchSetup::Load(Archive &archive) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CCollection<CParentComponent>>(*this));
  std::vector<CBatchSetting *> loaded;
  try {
    archive &boost::serialization::make_nvp("Settings", loaded);
  } catch (...) {
    for (CBatchSetting *setting : loaded)
      delete setting;
    throw;
  }
  for (CBatchSetting *setting : loaded)
    SetSetting(setting);
}

namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CBatchSetup *setup, const unsigned int) {
  ::new (setup) CBatchSetup("BatchSetup");
  ::NoteLoadConstructed(setup);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CBatchSetup);

void CollectBatchSetupChain(const CBatchSetContext *context,
                            std::vector<CBatchSetup *> &chain) {
  std::vector<const CBatchSetupContext *> noted;
  std::set<const CBatchSetContext *> met;
  for (const CBatchSetContext *at = context; at && met.insert(at).second;
       at = at->GetSuperset())
    if (const auto *setup = dynamic_cast<const CBatchSetupContext *>(
            GetBoundContextByName(at, "BatchSetup")))
      noted.push_back(setup);
  for (auto it = noted.rbegin(); it != noted.rend(); ++it)
    (*it)->AppendSetupChain(chain);
}

void GatherEffectiveBatchSettings(std::vector<CBatchSetting *> &settings,
                                  const std::vector<CBatchSetup *> &chain) {
  std::set<std::type_index> seen;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (CBatchSetting *setting : (*it)->GetSettings())
      if (seen.insert(std::type_index(typeid(*setting))).second)
        settings.push_back(setting);
}

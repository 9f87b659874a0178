// StageSetting.cpp: the stage setting, its context and archive layout.
#include "function/StageSetting.h"

#include "framework/ComponentArchive.h"

// Keeps a stage name in a component and lets a context read it back through its component pointer.
// A loaded object is first constructed with placeholder names, and serialize then overwrites the
// stage.
CStageSetting::CStageSetting(const std::string &stageName,
                             const std::string &name)
    : m_earliestStage(stageName) {
  SetName(name);
}

CStageSetting::~CStageSetting() = default;

CContext *CStageSetting::CreateContext() { return new CStageSettingContext(); }

std::string CStageSettingContext::GetEarliestStage() const {
  // A context still in ORVCS_CREATED is treated as having no component, so GetComponent is not
  // asked in that state. Casting null gives null, which ends in the empty string.
  const auto *setting = dynamic_cast<const CStageSetting *>(
      GetState() == ORVCS_CREATED ? nullptr : GetComponent());
  return setting ? setting->GetEarliestStage() : std::string();
}

template <class Archive>
void CStageSetting::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CComponent>(*this));
  archive &boost::serialization::make_nvp("EarliestStage", m_earliestStage);
}

namespace boost {
namespace serialization {
// Boost hands over raw storage, so the object has to be constructed in place before serialize can
// fill it.
template <class Archive>
void load_construct_data(Archive &, CStageSetting *setting,
                         const unsigned int) {
  ::new (setting) CStageSetting("Batch", "StageSetting");
  ::NoteLoadConstructed(setting);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CStageSetting);

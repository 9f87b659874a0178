// ParticipatingMedia.cpp: the medium's definition, constants and chain of
// scattering integrators.
#include "library/ParticipatingMedia.h"

#include "library/ShaderLibraryBuilding.h"

#include "framework/ComponentArchive.h"
#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/Reference.h"
#include "framework/UpdateManager.h"

#include <typeinfo>

namespace {

const char *const kDefinitionPath =
    "/Definition/ParticipatingMedia/ParticipatingMedia";
const char *const kSceneWorkload = "/View/Renderer/Scene";

// Sets the constant child of that name, creating it when there is none or
// the child is of another class.
template <class V>
void SetConstant(CParentComponent &parent, const std::string &name,
                 const V &value) {
  CComponent *child = FindChild(&parent, name);
  if (child && typeid(*child) == typeid(CConstant<V>)) {
    static_cast<CConstant<V> *>(child)->SetValue(value);
    return;
  }
  parent.AddChild(std::make_unique<CConstant<V>>(name, value));
}

CComponentPath ToComponentPath(const CPath &path) {
  CComponentPath result;
  result.GetElements() = path.GetElements();
  result.SetAbsolute(path.IsAbsolute());
  return result;
}

} // namespace

std::unique_ptr<CPlainParentComponent> BuildParticipatingMediaDefinition() {
  auto medium = std::make_unique<CPlainParentComponent>("ParticipatingMedia");
  AddFunction(
      *medium, "",
      "/Definition/Function/ParticipatingMedia/ComputeExtinctionCoefficient");
  medium->AddReferenceString(
      "ExtinctionCoefficient",
      "ComputeExtinctionCoefficient/OutExtinctionCoefficient");
  medium->AddReferenceString("FinalWorkload", kSceneWorkload);
  return medium;
}

CParticipatingMedia::CParticipatingMedia()
    : CPathInstantiator("ParticipatingMedia", CComponentPath()) {}

CParticipatingMedia::CParticipatingMedia(const std::string &name)
    : CPathInstantiator(name, CComponentPath(kDefinitionPath)) {
  AddChild(std::make_unique<CDefine<CScalarValue<4>>>("ExtinctionCoefficient",
                                                      CScalarValue<4>(0.0f)));
}

CParticipatingMedia::CParticipatingMedia(
    const std::string &name, float halfOpacityDistance,
    const std::array<float, 3> &phaseTimesAlbedo)
    : CPathInstantiator(name, CComponentPath(kDefinitionPath)) {
  SetHalfOpacityDistance(halfOpacityDistance);
  SetPhaseTimesAlbedo(phaseTimesAlbedo);
}

CParticipatingMedia::~CParticipatingMedia() = default;

void CParticipatingMedia::SetHalfOpacityDistance(float distance) {
  CUpdateScope scope;
  RemoveChild(*this, "ExtinctionCoefficient");
  SetConstant(*this, "HalfOpacityDistance", CScalarValue<4>(distance));
}

void CParticipatingMedia::SetPhaseTimesAlbedo(
    const std::array<float, 3> &value) {
  SetConstant(*this, "PhaseTimesAlbedo",
              CVectorValue<3, 4>{value[0], value[1], value[2]});
}

void CParticipatingMedia::AppendIntegrator(
    std::unique_ptr<CParentComponent> integrator) {
  if (!integrator)
    return;
  const std::string name = integrator->GetName();
  // The medium's reference of that name would delete the integrator again.
  if (name == "FinalWorkload")
    return;
  CUpdateScope scope;
  integrator->AddReferenceString("ParticipatingMedia", "Parent");
  // An integrator that replaces one of the chain takes its place: it reads
  // what the replaced one read, and the chain after it stays. Reading the
  // chain's last workload instead would make it read its own.
  if (const auto *replaced =
          dynamic_cast<const CParentComponent *>(FindChild(this, name)))
    if (const auto *source = dynamic_cast<const CReference *>(
            FindChild(replaced, "SourceWorkload"))) {
      integrator->AddChild(std::make_unique<CReference>(
          "SourceWorkload", ToComponentPath(source->GetPath())));
      AddChild(std::move(integrator));
      return;
    }
  CComponentPath sourcePath(kSceneWorkload);
  // The stored path is relative to the medium's reference, a sibling of the
  // integrator, so it leads to the same workload from the integrator.
  if (const auto *final =
          dynamic_cast<const CReference *>(FindChild(this, "FinalWorkload")))
    sourcePath = ToComponentPath(final->GetPath());
  integrator->AddReference("SourceWorkload", sourcePath);
  // A refused integrator (one without a valid name) is deleted and the
  // chain stays as it was.
  if (!AddChild(std::move(integrator)))
    return;
  AddReferenceString("FinalWorkload", name + "/Workload");
}

template <class Archive>
void CParticipatingMedia::serialize(Archive &archive,
                                    const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

// Loading starts from the medium without path or children; the archive
// supplies both.
namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CParticipatingMedia *medium,
                         const unsigned int) {
  ::new (medium) CParticipatingMedia();
  ::NoteLoadConstructed(medium);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CParticipatingMedia);

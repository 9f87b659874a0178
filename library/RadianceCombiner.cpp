// RadianceCombiner.cpp: the chain of scaled radiance terms.
#include "library/RadianceCombiner.h"

#include "library/ShaderLibraryBuilding.h"

#include "framework/ComponentArchive.h"
#include "framework/Define.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/TextFormat.h"

#include <memory>

// Combines a number of radiance terms, each with a factor, into one value by chaining shader
// functions below a child "Implementation". The first function scales term 0, and every later one
// takes its own term and the result so far; "CombinedRadiance" names the last result. The inputs
// "Factor%u" and "Radiance%u" are looked up in the combiner and have to be supplied there. The
// default constructor builds nothing, leaving the children to loading.
CRadianceCombiner::CRadianceCombiner() : CParentComponent("RadianceCombiner") {}

// An empty name is replaced by one with the count, such as "RadianceCombiner3".
CRadianceCombiner::CRadianceCombiner(std::uint32_t termCount,
                                     const std::string &name)
    : CParentComponent(name.empty()
                           ? FormatString(true, "RadianceCombiner%u", termCount)
                           : name) {
  BuildImplementation(termCount);
}

CRadianceCombiner::~CRadianceCombiner() = default;

// Can be called again for another count, but removes every child of the combiner first, not just
// the chain.
void CRadianceCombiner::BuildImplementation(std::uint32_t termCount) {
  // Lives until the function returns, by the early exit too, so it spans both the removal and the
  // rebuilding.
  CUpdateScope scope;
  DeleteAllChildren();
  auto implementation =
      std::make_unique<CPlainParentComponent>("Implementation");
  CPlainParentComponent &chain = *implementation;
  AddChild(std::move(implementation));
  // Without terms there is no function to refer to, and termCount - 1 would wrap around. A
  // constant zero keeps "CombinedRadiance" defined.
  if (termCount == 0) {
    chain.AddChild(std::make_unique<CDefine<CVectorValue<3, 4>>>(
        "NULL_RADIANCE", CVectorValue<3, 4>{0.0f, 0.0f, 0.0f}));
    AddReferenceString("CombinedRadiance", "Implementation/NULL_RADIANCE");
    return;
  }
  CFunction &first = AddFunction(chain, "MultiplyRadiance0",
                                 "/Definition/Function/Lighting/ScaleRadiance");
  first.AddReferenceString("Factor", "Parent/Parent/Factor0");
  first.AddReferenceString("Radiance", "Parent/Parent/Radiance0");
  for (std::uint32_t i = 1; i < termCount; ++i) {
    CFunction &step =
        AddFunction(chain, FormatString(true, "MultiplyRadiance%u", i),
                    "/Definition/Function/Lighting/ScaleAndAddRadiance");
    step.AddReferenceString("Factor",
                            FormatString(true, "Parent/Parent/Factor%u", i));
    step.AddReferenceString("Radiance1",
                            FormatString(true, "Parent/Parent/Radiance%u", i));
    // The previous function is a sibling, hence one step up, while the inputs above lie two steps
    // up in the combiner.
    step.AddReferenceString(
        "Radiance2",
        FormatString(true, "Parent/MultiplyRadiance%u/OutRadiance", i - 1));
  }
  // Three terms end at "MultiplyRadiance2"; a single term skips the loop and ends at
  // "MultiplyRadiance0".
  AddReferenceString(
      "CombinedRadiance",
      FormatString(true, "Implementation/MultiplyRadiance%u/OutRadiance",
                   termCount - 1));
}

template <class Archive>
void CRadianceCombiner::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

// Loading starts from the childless combiner; the archive supplies the
// children.
namespace boost {
namespace serialization {
template <class Archive>
void load_construct_data(Archive &, CRadianceCombiner *combiner,
                         const unsigned int) {
  ::new (combiner) CRadianceCombiner();
  ::NoteLoadConstructed(combiner);
}
} // namespace serialization
} // namespace boost

GV_REGISTER_TYPE(CRadianceCombiner);

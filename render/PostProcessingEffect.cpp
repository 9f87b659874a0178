// PostProcessingEffect.cpp: the effect instantiators and their layouts.
#include "render/PostProcessingEffect.h"

#include "image/RenderTargetCollection.h"

#include "framework/ComponentArchive.h"

#include <memory>

namespace {
// Sets up path instantiators for post-processing passes: the constructors choose the definition
// path, and the setters add named references to the instantiator. The full-screen variant also
// owns a render target collection child, found again later by the name below, so creation and
// deletion must use the same constant.
const char *const kCollectionName = "RenderTargetCollection";
} // namespace

CPostProcessingEffect::CPostProcessingEffect(const std::string &name,
                                             const CComponentPath &path)
    : CPathInstantiator(name, path) {
  // The collection is made with one entry, the one that "RenderTarget0" refers to. Its reference
  // is set while the local pointer still owns it, since after AddChild that pointer is empty.
  auto collection =
      std::make_unique<CRenderTargetCollection>(kCollectionName, 1);
  collection->AddReferenceString("RenderTarget0", "Parent/RenderTarget");
  AddChild(std::move(collection));
}

CPostProcessingEffect::~CPostProcessingEffect() = default;

bool CPostProcessingEffect::SetSourceWorkload(const CComponentPath &path) {
  return AddReference("SourceWorkload", path);
}

bool CPostProcessingEffect::SetFragmentColor(const CComponentPath &path) {
  return AddReference("FragmentColor", path);
}

// Pointers to the child kept elsewhere dangle after this call.
void CPostProcessingEffect::DeleteRenderTargetCollection() {
  // The child's destructor unlinks it from this component.
  delete FindChild(this, kCollectionName);
}

template <class Archive>
void CPostProcessingEffect::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("PostProcessingEffect", CPostProcessingEffect);

// Unlike the full-screen effect this one adds no child; its output is named through
// SetOutReadWriteTexture.
CPostComputeEffect::CPostComputeEffect(const std::string &name,
                                       const CComponentPath &path)
    : CPathInstantiator(name, path) {}

CPostComputeEffect::~CPostComputeEffect() = default;

bool CPostComputeEffect::SetOutReadWriteTexture(const CComponentPath &path) {
  return AddReference("OutReadWriteTexture", path);
}

template <class Archive>
void CPostComputeEffect::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CPathInstantiator>(*this));
}

GV_REGISTER_COMPONENT("PostComputeEffect", CPostComputeEffect);

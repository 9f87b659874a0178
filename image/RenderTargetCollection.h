// RenderTargetCollection.h: the ordered render targets that a workload
// draws into, entry i receiving colour output i.
#ifndef GV_IMAGE_RENDERTARGETCOLLECTION_H
#define GV_IMAGE_RENDERTARGETCOLLECTION_H

#include "image/RenderTarget.h"
#include "render/ForwardTypedBindings.h"

#include "framework/Collection.h"

#include <cstdint>
#include <string>

// Entries "RenderTarget<i>" bind render-target contexts compiled first.
// Archives hold the CCollection<CParentComponent> part as "BaseType".
class CRenderTargetCollection : public CCollection<CParentComponent> {
public:
  CRenderTargetCollection(const std::string &name, std::uint32_t count);
  // Archive loading: one entry.
  explicit CRenderTargetCollection(const std::string &name);
  ~CRenderTargetCollection() override;

  CContextBinding *CreateElementBinding(std::uint32_t index) override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CRenderTargetCollection)

#endif

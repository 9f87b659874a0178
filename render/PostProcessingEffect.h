// PostProcessingEffect.h: the instantiators that place a post-processing
// pass (a full-screen renderer or a compute workload definition) with the
// references its placeholders ask for.
#ifndef GV_RENDER_POSTPROCESSINGEFFECT_H
#define GV_RENDER_POSTPROCESSINGEFFECT_H

#include "framework/PathInstantiator.h"

#include "foundation/ComponentPath.h"

#include <string>

// Instantiates a renderer definition that draws into the effect's own
// "RenderTarget" through the child "RenderTargetCollection". Archives hold
// the CPathInstantiator part as "BaseType".
class CPostProcessingEffect : public CPathInstantiator {
public:
  // The collection child has the one entry "RenderTarget0", a reference to
  // "Parent/RenderTarget".
  explicit CPostProcessingEffect(
      const std::string &name = "PostProcessingEffect",
      const CComponentPath &path =
          CComponentPath("/Definition/PostProcessingEffect"));
  ~CPostProcessingEffect() override;

  // Adds or replaces the reference "SourceWorkload": the workload whose
  // output the effect reads.
  bool SetSourceWorkload(const CComponentPath &path);
  // Adds or replaces the reference "FragmentColor": the function computing
  // the output colour.
  bool SetFragmentColor(const CComponentPath &path);
  // Deletes the child "RenderTargetCollection"; nothing without one.
  void DeleteRenderTargetCollection();

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CPostProcessingEffect)

// Instantiates a compute workload definition. Archives hold the
// CPathInstantiator part as "BaseType".
class CPostComputeEffect : public CPathInstantiator {
public:
  explicit CPostComputeEffect(const std::string &name = "PostComputeEffect",
                              const CComponentPath &path = CComponentPath());
  ~CPostComputeEffect() override;

  // Adds or replaces the reference "OutReadWriteTexture": the read-write
  // render target the pass writes.
  bool SetOutReadWriteTexture(const CComponentPath &path);

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CPostComputeEffect)

#endif

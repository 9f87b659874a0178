// SamplerValue.h: the value through which shaders bind a sampler, and the
// context of the sampler's data source that holds it.
#ifndef GV_RENDER_SAMPLERVALUE_H
#define GV_RENDER_SAMPLERVALUE_H

#include "framework/Component.h"
#include "framework/TypedBindingDeclaration.h"

#include "render/ContextPointerValue.h"

class CSamplerContext;

// Points at a sampler context, not owned.
class CSamplerValue
    : public CContextPointerValue<CSamplerValue, CSamplerContext> {
public:
  explicit CSamplerValue(CSamplerContext *context = nullptr)
      : CContextPointerValue(context) {}

  // A 2D or 3D sampler type of the texel format that the sampler shows
  // shaders: its forced texel type when that has channels, else the format
  // of the texture data of the context bound at "Texture". None without a
  // sampler, texture, data or a usable format.
  std::unique_ptr<CType> GetType() const override;
};

// The context of CSamplerData: compiling checks that the parent sampler
// binds this very context as its "SamplerData" and points the value at it.
class CSamplerDataContext : public CContextPointerDataContext<CSamplerValue> {
public:
  ~CSamplerDataContext() override;

  bool DoCompile() override;
};

extern template class CTypedBinding<CSamplerDataContext, CComponent>;

#endif

// ReadWriteTextureValue.h: the value through which shaders bind a render
// target's texture for read-write access, and the context of the
// render target's read-write data source that holds it.
#ifndef GV_RENDER_READWRITETEXTUREVALUE_H
#define GV_RENDER_READWRITETEXTUREVALUE_H

#include "framework/Component.h"
#include "framework/TypedBindingDeclaration.h"

#include "render/ContextPointerValue.h"

class C2DTextureBaseContext;

// Points at a render-target context, not owned.
class CReadWriteTextureValue
    : public CContextPointerValue<CReadWriteTextureValue,
                                  C2DTextureBaseContext> {
public:
  explicit CReadWriteTextureValue(C2DTextureBaseContext *context = nullptr)
      : CContextPointerValue(context) {}

  // A read-write texture type of the equivalent vector type of the texel
  // type of the context's texture data; none without a context or data.
  std::unique_ptr<CType> GetType() const override;
};

// The context of CReadWriteTextureData: compiling checks the mutual binding
// with the parent render target and points the value at it.
class CReadWriteTextureDataContext
    : public CContextPointerDataContext<CReadWriteTextureValue> {
public:
  ~CReadWriteTextureDataContext() override;

  bool DoCompile() override;
};

extern template class CTypedBinding<CReadWriteTextureDataContext, CComponent>;

#endif

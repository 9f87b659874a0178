// 2DLibrary.h: the shader function library that carries sprite positions
// from sprite space through viewport space to projection space, and the
// instance of it that the 2D sprite shader holds.
#ifndef GV_LIBRARY_2DLIBRARY_H
#define GV_LIBRARY_2DLIBRARY_H

#include "framework/PathInstantiatorBase.h"
#include "framework/PlainParentComponent.h"

#include <memory>
#include <string>

// A new "_2DLibrary": five function instances of the "_2DDrawing"
// definitions and six library-wide names. "ProjectionSpacePosition" is its
// result; "SpriteSpacePosition", "ViewportSpacePosition",
// "SpriteToViewportSpace", "ViewportToProjectionSpace" and "ViewportSize"
// may be read as well. It leaves "UntransformedSpriteSpacePosition",
// "SpriteSpacePositionTransformation" and the parameters its three
// unreferenced functions take ("ViewportSpaceSpritePosition", "SpriteSize"
// and so on) to the components its instance derives from. Components only:
// no context exists until the caller's update scope closes. The caller owns
// the result.
std::unique_ptr<CPlainParentComponent> Build2DLibrary();

// An instance of "/Definition/ShaderLibrary/_2DLibrary". No fields of its
// own; archives hold the CPathInstantiatorBase part as "BaseType", and the
// path is instantiated again after loading.
class C2DLibrary : public CPathInstantiatorBase {
public:
  explicit C2DLibrary(const std::string &name = "_2DLibrary");
  ~C2DLibrary() override;

  // "/Definition/ShaderLibrary/_2DLibrary".
  CComponentPath GetPath() const override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(C2DLibrary)

#endif

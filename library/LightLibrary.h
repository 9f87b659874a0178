// LightLibrary.h: the shader function library of per-pixel normals and
// positions, view and reflection directions, and its fixed-path instance.
#ifndef GV_LIBRARY_LIGHTLIBRARY_H
#define GV_LIBRARY_LIGHTLIBRARY_H

#include "framework/PathInstantiatorBase.h"
#include "framework/PlainParentComponent.h"

#include <memory>
#include <string>

// A new "LightLibrary". It redefines "WorldSpaceNormal" and
// "WorldSpacePosition" as per-pixel values, starting from
// "WorldSpaceNormalDefault" by name and from the "WorldSpacePosition" of the
// component that holds the library instance ("Parent/WorldSpacePosition";
// "Parent/Parent/WorldSpacePosition" from "CopyWorldSpacePosition", which
// skips the library's own name). Also the view and reflection directions
// and the define "PURE_BLACK" (0, 0, 0, 0). Components only; the caller
// owns the result.
std::unique_ptr<CPlainParentComponent> BuildLightLibrary();

// An instance of "/Definition/ShaderLibrary/LightLibrary". No fields of its
// own; archives hold the CPathInstantiatorBase part as "BaseType", and the
// path is instantiated again after loading.
class CLightLibrary : public CPathInstantiatorBase {
public:
  explicit CLightLibrary(const std::string &name = "LightLibrary");
  ~CLightLibrary() override;

  // "/Definition/ShaderLibrary/LightLibrary".
  CComponentPath GetPath() const override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CLightLibrary)

#endif

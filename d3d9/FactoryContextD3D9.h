// FactoryContextD3D9.h: CFactoryContextD3D9<TInterface>, the compile check
// that the Direct3D 9 texture, geometry, vertex-format and batch-setup
// factory contexts share.
#ifndef GV_D3D9_FACTORYCONTEXTD3D9_H
#define GV_D3D9_FACTORYCONTEXTD3D9_H

#include "d3d9/DeviceContextD3D9.h"

// TInterface is a back-end neutral factory-context interface
// (render/FactoryContext.h). The context compiles only under a
// CDeviceContextD3D9, whose device its creation operations then use.
template <class TInterface> class CFactoryContextD3D9 : public TInterface {
public:
  bool DoCompile() override {
    RequireParentDeviceContextD3D9(*this);
    return true;
  }

protected:
  CDeviceContextD3D9 &GetDeviceContextD3D9() const {
    return RequireParentDeviceContextD3D9(*this);
  }
};

#endif

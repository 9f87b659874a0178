// FactoryContextD3D11.h: CFactoryContextD3D11<TInterface>, the compile check
// that the Direct3D 11 texture, geometry, vertex-format and batch-setup
// factory contexts share.
#ifndef GV_D3D11_FACTORYCONTEXTD3D11_H
#define GV_D3D11_FACTORYCONTEXTD3D11_H

#include "d3d11/DeviceContextD3D11.h"

// TInterface is a back-end neutral factory-context interface
// (render/FactoryContext.h). The context compiles only under a
// CDeviceContextD3D11, whose device its creation operations then use; the
// compile throws RequireParentDeviceContext's exception otherwise. It holds
// no state.
template <class TInterface> class CFactoryContextD3D11 : public TInterface {
public:
  bool DoCompile() override {
    RequireParentDeviceContext(*this);
    return true;
  }

protected:
  // The parent device context; valid from a successful compile on.
  CDeviceContextD3D11 &GetDeviceContextD3D11() const {
    return RequireParentDeviceContext(*this);
  }
};

#endif

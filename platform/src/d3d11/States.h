// States.h: sampler, rasterizer, depth-stencil and blend state objects.
// The device hands out one object per distinct description, as the
// runtime does; an object leaves the device's cache when it dies.
#ifndef GV_PLATFORM_SRC_D3D11_STATES_H
#define GV_PLATFORM_SRC_D3D11_STATES_H

#include "platform/src/d3d11/DeviceChild.h"

#include <string>

namespace platform::d3d11 {

template <class Interface, class Desc, testing::ORV_D3D11_OBJECT Kind>
class TState : public TDeviceChild<Interface> {
public:
  static constexpr testing::ORV_D3D11_OBJECT kKind = Kind;

  TState(CD3D11Device *device, SObjectName name, HState handle,
         const Desc &desc, std::string key, const IID &iid)
      : TDeviceChild<Interface>(device, name, GV_CHILD_IIDS(iid)),
        m_handle(handle), m_desc(desc), m_key(std::move(key)) {}
  ~TState() override;

  void STDMETHODCALLTYPE GetDesc(Desc *desc) override {
    if (desc)
      *desc = m_desc;
  }
  HState Handle() const { return m_handle; }

private:
  HState m_handle;
  Desc m_desc;
  std::string m_key;
};

class CSamplerState final
    : public TState<ID3D11SamplerState, D3D11_SAMPLER_DESC,
                    testing::DXO_SAMPLER_STATE> {
  using TState::TState;
};
class CRasterizerState final
    : public TState<ID3D11RasterizerState, D3D11_RASTERIZER_DESC,
                    testing::DXO_RASTERIZER_STATE> {
  using TState::TState;
};
class CDepthStencilState final
    : public TState<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC,
                    testing::DXO_DEPTH_STENCIL_STATE> {
  using TState::TState;
};
class CBlendState final : public TState<ID3D11BlendState, D3D11_BLEND_DESC,
                                        testing::DXO_BLEND_STATE> {
  using TState::TState;
};

// Whether the runtime accepts a description.
bool IsValidDesc(const D3D11_SAMPLER_DESC &desc);
bool IsValidDesc(const D3D11_RASTERIZER_DESC &desc);
bool IsValidDesc(const D3D11_DEPTH_STENCIL_DESC &desc);
bool IsValidDesc(const D3D11_BLEND_DESC &desc);

// The bytes that identify a description; padding does not count.
std::string StateKey(const D3D11_SAMPLER_DESC &desc);
std::string StateKey(const D3D11_RASTERIZER_DESC &desc);
std::string StateKey(const D3D11_DEPTH_STENCIL_DESC &desc);
std::string StateKey(const D3D11_BLEND_DESC &desc);

} // namespace platform::d3d11

#endif

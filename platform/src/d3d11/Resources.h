// Resources.h: buffers, 2D textures and volume textures. Their memory lives
// in the device's executor; these objects hold the description, the
// executor handle and what the immediate context tracks about them.
#ifndef GV_PLATFORM_SRC_D3D11_RESOURCES_H
#define GV_PLATFORM_SRC_D3D11_RESOURCES_H

#include "platform/src/d3d11/DeviceChild.h"

#include <algorithm>
#include <vector>

namespace platform::d3d11 {

// What every resource shares.
class CResource {
public:
  CResource(const SResourceDesc &desc, HResource handle)
      : m_desc(desc), m_handle(handle), m_mapped(SubresourceCount(), false) {}

  const SResourceDesc &Desc() const { return m_desc; }
  HResource Handle() const { return m_handle; }
  ID3D11Resource *Interface() const { return m_interface; }

  UINT SubresourceCount() const { return m_desc.mipLevels * m_desc.arraySize; }
  // Texels (bytes for buffers) of a level.
  UINT LevelWidth(UINT mip) const { return std::max(1u, m_desc.width >> mip); }
  UINT LevelHeight(UINT mip) const {
    return std::max(1u, m_desc.height >> mip);
  }
  UINT LevelDepth(UINT mip) const { return std::max(1u, m_desc.depth >> mip); }

  bool IsMapped(UINT subresource) const { return m_mapped[subresource]; }
  void SetMapped(UINT subresource, bool mapped) {
    m_mapped[subresource] = mapped;
    m_mappedCount += mapped ? 1 : -1;
  }
  bool AnyMapped() const { return m_mappedCount > 0; }

  // Bindings of views of this resource in the immediate context.
  int inputBindings = 0;  // shader resources
  int outputBindings = 0; // targets and unordered-access views

protected:
  void SetInterface(ID3D11Resource *resource) { m_interface = resource; }

private:
  SResourceDesc m_desc;
  HResource m_handle;
  ID3D11Resource *m_interface = nullptr;
  std::vector<bool> m_mapped;
  int m_mappedCount = 0;
};

// The layer's resource behind `resource`, or null.
CResource *ResourceOf(ID3D11Resource *resource);

// A resource of one dimension behind its interface. GetDesc answers the
// description it was created with, MipLevels resolved for textures.
// (ApiInterface: CResource::Interface would hide a parameter of that name.)
template <class ApiInterface, class ApiDesc, D3D11_RESOURCE_DIMENSION Dimension,
          const IID &Iid>
class TResource : public TDeviceChild<ApiInterface>, public CResource {
public:
  TResource(CD3D11Device *device, const ApiDesc &desc,
            const SResourceDesc &resource, HResource handle)
      : TDeviceChild<ApiInterface>(device, resource.name,
                                   GV_CHILD_IIDS(IID_ID3D11Resource, Iid)),
        CResource(resource, handle), m_apiDesc(desc) {
    if constexpr (Dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
      m_apiDesc.MipLevels = resource.mipLevels;
    SetInterface(this);
  }
  ~TResource() override;

  void STDMETHODCALLTYPE GetType(D3D11_RESOURCE_DIMENSION *dimension) override {
    if (dimension)
      *dimension = Dimension;
  }
  void STDMETHODCALLTYPE GetDesc(ApiDesc *desc) override {
    if (desc)
      *desc = m_apiDesc;
  }

private:
  ApiDesc m_apiDesc;
};

class CBuffer final
    : public TResource<ID3D11Buffer, D3D11_BUFFER_DESC,
                       D3D11_RESOURCE_DIMENSION_BUFFER, IID_ID3D11Buffer> {
  using TResource::TResource;
};
class CTexture2D final : public TResource<ID3D11Texture2D, D3D11_TEXTURE2D_DESC,
                                          D3D11_RESOURCE_DIMENSION_TEXTURE2D,
                                          IID_ID3D11Texture2D> {
  using TResource::TResource;
};
class CTexture3D final : public TResource<ID3D11Texture3D, D3D11_TEXTURE3D_DESC,
                                          D3D11_RESOURCE_DIMENSION_TEXTURE3D,
                                          IID_ID3D11Texture3D> {
  using TResource::TResource;
};

// Check a resource description as the runtime does and build the
// executor's description (name left empty, MipLevels 0 resolved to the
// full chain). E_INVALIDARG for what the runtime refuses.
HRESULT DescribeBuffer(const CD3D11Device &device,
                       const D3D11_BUFFER_DESC *desc,
                       const D3D11_SUBRESOURCE_DATA *initial,
                       SResourceDesc *resource);
HRESULT DescribeTexture2D(const CD3D11Device &device,
                          const D3D11_TEXTURE2D_DESC *desc,
                          const D3D11_SUBRESOURCE_DATA *initial,
                          SResourceDesc *resource);
HRESULT DescribeTexture3D(const CD3D11Device &device,
                          const D3D11_TEXTURE3D_DESC *desc,
                          const D3D11_SUBRESOURCE_DATA *initial,
                          SResourceDesc *resource);

// The executor's initial data for `resource` (one entry per subresource),
// or empty without data.
std::vector<SSubresourceData>
InitialData(const SResourceDesc &resource,
            const D3D11_SUBRESOURCE_DATA *initial);

} // namespace platform::d3d11

#endif

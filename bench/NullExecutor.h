// NullExecutor.h: an executor that does no work, for measuring what the
// public side of the Direct3D 11 layer costs on its own. It keeps the
// contracts: fresh handles for every creation, each one given back on
// destruction, and writable memory behind every map: each resource has
// memory of its own size and layout, so that a map writes inside it
// whatever the resource's size.
#ifndef GV_BENCH_NULLEXECUTOR_H
#define GV_BENCH_NULLEXECUTOR_H

#include "platform/src/d3d11/Executor.h"
#include "platform/src/d3d11/ResourceMemory.h"

namespace gvbench {

using namespace platform::d3d11;

class CNullContext final : public IContextExecutor {
public:
#define GV_DEVICE_CALL(result, name, parameters, arguments)
#define GV_CONTEXT_CALL(result, name, parameters, arguments)                   \
  result name parameters override { return Ignore arguments; }
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL

private:
  template <class... A> static void Ignore(A &&...) {}
  // Map is the one call with an answer: the subresource in the resource's
  // own memory (its contents are whatever was written last).
  static void Ignore(HResource resource, UINT subresource, D3D11_MAP,
                     SMapped *mapped) {
    auto *memory = static_cast<CResourceMemory *>(resource.p);
    const SSubresourceLayout &layout = memory->Layout(subresource);
    *mapped = {memory->Data(subresource), layout.rowPitch, layout.depthPitch};
  }
};

class CNullDevice final : public IDeviceExecutor {
public:
  const SExecutorCaps &Caps() const override { return m_caps; }
  UINT FormatSupport(DXGI_FORMAT) const override { return ~0u; }
  IContextExecutor &Context() override { return m_context; }

  // The memory is zeroed and the initial data is not copied: nothing reads
  // it. A resource whose memory cannot be had gets the null handle, as in
  // the recording executor.
  HResource CreateResource(const SResourceDesc &desc,
                           std::span<const SSubresourceData>) override {
    return {CResourceMemory::Create(desc).release()};
  }
  void DestroyResource(HResource h) override {
    delete static_cast<CResourceMemory *>(h.p);
  }
  HView CreateView(const SViewDesc &) override { return {new char}; }
  void DestroyView(HView h) override { delete static_cast<char *>(h.p); }
  void SetViewSwizzle(HView, SSwizzle) override {}
  HShader CreateShader(const SShaderDesc &) override { return {new char}; }
  void DestroyShader(HShader h) override { delete static_cast<char *>(h.p); }
  HLayout CreateInputLayout(const SInputLayoutDesc &) override {
    return {new char};
  }
  void DestroyInputLayout(HLayout h) override {
    delete static_cast<char *>(h.p);
  }
  HState CreateSamplerState(SObjectName, const D3D11_SAMPLER_DESC &) override {
    return {new char};
  }
  HState CreateRasterizerState(SObjectName,
                               const D3D11_RASTERIZER_DESC &) override {
    return {new char};
  }
  HState CreateDepthStencilState(SObjectName,
                                 const D3D11_DEPTH_STENCIL_DESC &) override {
    return {new char};
  }
  HState CreateBlendState(SObjectName, const D3D11_BLEND_DESC &) override {
    return {new char};
  }
  void DestroyState(HState h) override { delete static_cast<char *>(h.p); }

private:
  SExecutorCaps m_caps;
  CNullContext m_context;
};

} // namespace gvbench

#endif

// RendererContextDataD3D11.h: the Direct3D 11 data of a renderer, which
// clears the targets bound at the device context and draws batches through
// their batch setup data.
#ifndef GV_D3D11_RENDERERCONTEXTDATAD3D11_H
#define GV_D3D11_RENDERERCONTEXTDATAD3D11_H

#include "render/RendererContextData.h"

#include <cstdint>
#include <vector>

class CDeviceContextD3D11;

// Made by the renderer factory context while the renderer compiles; owns
// nothing. Every call acts on the device context's immediate context and
// allocates nothing.
class CRendererContextDataD3D11 : public CRendererContextData {
public:
  // outputIndex is the element index of the renderer's shader output in
  // its collection, the index every draw passes to the batch setup data.
  CRendererContextDataD3D11(
      const CNamedBindingContext<CShaderOutputCollection> *outputBinding,
      CDeviceContextD3D11 &deviceContext, std::uint32_t outputIndex);
  ~CRendererContextDataD3D11() override;

  // With clearColor: while the back buffer is bound, it is cleared with
  // colors[0] (when there is one); otherwise bound colour target i is
  // cleared with colors[i] while i is within colors. A binding of a depth
  // target alone clears no colour. With clearDepth or clearStencil, the
  // bound depth target is cleared (depth 1.0, the stencil value) in the
  // parts flagged.
  void Clear(const std::vector<CClearColor> &colors, bool clearColor,
             bool clearDepth, std::uint8_t stencil, bool clearStencil) override;
  // Unbinds the compute unordered-access views, then draws in list order
  // every batch whose shader pack serves this renderer's collection, has a
  // context for its output and has something to draw: the batch's states,
  // then its draw of the output.
  void RenderBatches(const std::vector<CBatchContext *> &batches) override;
  bool IsValid() const override { return true; }

  CDeviceContextD3D11 &GetDeviceContext() const { return *m_pDeviceContext; }
  std::uint32_t GetOutputIndex() const { return m_OutputIndex; }

private:
  CDeviceContextD3D11 *m_pDeviceContext;
  std::uint32_t m_OutputIndex;
};

#endif

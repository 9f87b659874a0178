// RendererContextData.h: the back-end neutral part of a renderer's data: the
// shader-output collection and the output it draws with.
#ifndef GV_RENDER_RENDERERCONTEXTDATA_H
#define GV_RENDER_RENDERERCONTEXTDATA_H

#include "framework/NamedBindingContext.h"

#include <array>
#include <cstdint>
#include <vector>

class CBatchContext;
class CComponent;
class CContext;
class CContextBinding;
class CShaderOutputCollection;

// Red, green, blue, alpha.
using CClearColor = std::array<float, 4>;

// Created by a renderer factory context for a renderer context, which owns
// it. It points at the shader-output collection component and one of its
// element bindings; both live as long as the tree.
class CRendererContextData {
public:
  // From the context bound to the renderer's "ShaderOutputBinding": the
  // collection is the component of the context bound to its "Collection",
  // the output element the collection's element binding at the index the
  // binding context found (null past the element count). A null context or
  // one without a bound collection gives neither.
  explicit CRendererContextData(
      const CNamedBindingContext<CShaderOutputCollection> *outputBinding);
  virtual ~CRendererContextData();
  CRendererContextData(const CRendererContextData &) = delete;
  CRendererContextData &operator=(const CRendererContextData &) = delete;

  // Clears colour target i to colors[i] (with the back buffer bound, it to
  // colors[0]) when clearColor is set and i is within colors, depth to 1.0
  // when clearDepth is set, and stencil to the value when clearStencil is.
  virtual void Clear(const std::vector<CClearColor> &colors, bool clearColor,
                     bool clearDepth, std::uint8_t stencil,
                     bool clearStencil) = 0;
  // Draws the batches in list order on the bound targets, skipping those
  // whose shader pack serves another collection.
  virtual void RenderBatches(const std::vector<CBatchContext *> &batches) = 0;
  virtual bool IsValid() const = 0;

  // The context at the output element inside the shader-output collection
  // context that the pack binds as "ShaderOutputCollection"; null when the
  // pack binds another collection or nothing is bound there.
  CContext *GetShaderOutputContext(const CContext *shaderPackContext) const;

  // The CShaderOutputCollection component, not owned; null without one.
  CComponent *GetShaderOutputCollection() const { return m_pCollection; }
  // The collection's element binding of the output, not owned; null
  // without one.
  CContextBinding *GetOutputElement() const { return m_pOutputElement; }

private:
  CComponent *m_pCollection = nullptr;
  CContextBinding *m_pOutputElement = nullptr;
};

#endif

// GlDraws.cpp: draws, dispatches and clears of the OpenGL executor, and
// what a draw settles on its resources first.
#include "platform/src/gl/GlExecutorParts.h"

namespace platform::gl::glexec {

bool CGlContextExecutor::PrepareDraw() {
  if (m_viewportCount == 0 || !Mode(m_topology))
    return false;
  SettleTargets();
  for (ORV_SHADER_STAGE stage : {SS_VERTEX, SS_GEOMETRY, SS_PIXEL})
    SettleStage(stage);
  BindFramebuffer();
  ClearBoundDepth();
  if (!BindPrograms())
    return false;
  for (ORV_SHADER_STAGE stage : {SS_VERTEX, SS_GEOMETRY, SS_PIXEL}) {
    if (!m_stages[stage].shader)
      continue;
    BindStageResources(stage);
    BindConstants(stage);
  }
  BindVertices();
  ApplyStates();
  ++m_shared.counters.draws;
  // The draw writes its targets.
  for (UINT i = 0; i < m_targetCount; ++i)
    if (m_targets[i])
      ++m_targets[i]->resource->version;
  if (m_depthView)
    ++m_depthView->resource->version;
  return true;
}

void CGlContextExecutor::DoDraw(UINT count, UINT start) {
  if (count == 0 || !PrepareDraw())
    return;
  glDrawArrays(*Mode(m_topology), static_cast<GLint>(start),
               static_cast<GLsizei>(count));
}

void CGlContextExecutor::DoDrawIndexed(UINT count, UINT start, INT base) {
  if (count == 0 || !m_index || !PrepareDraw())
    return;
  const bool wide = m_indexFormat == DXGI_FORMAT_R32_UINT;
  const std::uintptr_t offset =
      m_indexOffset + std::uintptr_t(start) * (wide ? 4 : 2);
  glDrawElementsBaseVertex(*Mode(m_topology), static_cast<GLsizei>(count),
                           wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void *>(offset), base);
}

void CGlContextExecutor::BindImages() {
  for (const SImageSlot &image :
       m_stages[SS_COMPUTE].shader->set->translation.images) {
    const SGlView *view = m_uavs[image.slot];
    if (!view || !view->texture) {
      glBindImageTexture(image.slot, 0, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32F);
      continue;
    }
    ++view->resource->version;
    glBindImageTexture(image.slot, view->texture, view->level,
                       view->layered ? GL_TRUE : GL_FALSE, view->layer,
                       GL_READ_WRITE, GlFormat(view->desc.format).internal);
  }
}

void CGlContextExecutor::DoDispatch(UINT x, UINT y, UINT z) {
  SGlShader *shader = m_stages[SS_COMPUTE].shader;
  if (!shader || x == 0 || y == 0 || z == 0)
    return;
  for (const SImageSlot &image : shader->set->translation.images)
    if (SGlView *view = m_uavs[image.slot])
      Settle(*view->resource);
  SettleStage(SS_COMPUTE);
  const GLuint program = ProgramFor(*shader, VariantKey(*shader));
  if (!program)
    return;
  if (!m_computeBound) {
    glBindProgramPipeline(m_computePipeline);
    m_computeBound = true;
  }
  if (m_appliedPrograms[SS_COMPUTE] != program) {
    glUseProgramStages(m_computePipeline, GL_COMPUTE_SHADER_BIT, program);
    m_appliedPrograms[SS_COMPUTE] = program;
  }
  BindStageResources(SS_COMPUTE);
  BindConstants(SS_COMPUTE);
  BindImages();
  ++m_shared.counters.draws;
  glDispatchCompute(x, y, z);
  // Direct3D orders a dispatch's writes before everything after it.
  glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// ---- Clears ----

void CGlContextExecutor::DoClearRenderTargetView(HView view, SColor color) {
  SGlView *v = Of<SGlView>(view);
  SGlResource &r = *v->resource;
  if (!r.InGl())
    return;
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(v->desc.format);
  if (info.layout.count == 0)
    return;
  SettleForWrite(r, v->desc);
  // The layer's codec gives the bytes the runtime would store; GL writes
  // them unchanged through the storage's raw transfer format.
  BYTE texel[16] = {};
  const detail::SFloat4 value{color.rgba[0], color.rgba[1], color.rgba[2],
                              color.rgba[3]};
  detail::EncodeChannelRow(info.layout, &value, 1, texel);
  ++r.version;
  const UINT mip = v->desc.firstMip;
  const auto width = static_cast<GLsizei>(std::max(1u, r.desc.width >> mip));
  const auto height = static_cast<GLsizei>(std::max(1u, r.desc.height >> mip));
  const bool volume = r.target == GL_TEXTURE_3D;
  const bool layered =
      r.target != GL_TEXTURE_2D && r.target != GL_TEXTURE_2D_MULTISAMPLE;
  glClearTexSubImage(
      r.object, static_cast<GLint>(mip), 0, 0,
      layered ? static_cast<GLint>(v->desc.firstSlice) : 0, width, height,
      layered || volume ? static_cast<GLsizei>(v->desc.sliceCount) : 1,
      r.storage->format, r.storage->type, texel);
}

void CGlContextExecutor::DoClearDepthStencilView(HView view, UINT flags,
                                                 FLOAT depth, UINT8 stencil) {
  SGlView *v = Of<SGlView>(view);
  if (!v->texture)
    return;
  SGlResource &r = *v->resource;
  if (r.mipsPending)
    MakeMips(r);
  if (r.depthClear.view != v)
    ClearDepthNow(r);
  ++r.version;
  // Kept until the next draw into the view, which clears in its own
  // framebuffer, or until anything else uses the resource; a clear of what
  // is still to be cleared changes the values only.
  SGlResource::SDepthClear &c = r.depthClear;
  c.view = v;
  if (flags & D3D11_CLEAR_DEPTH)
    c.depth = true, c.depthValue = depth;
  if ((flags & D3D11_CLEAR_STENCIL) && v->stencil)
    c.stencil = true, c.stencilValue = stencil;
  if (!c.depth && !c.stencil)
    c.view = nullptr;
}

void CGlContextExecutor::ClearDepth(GLuint framebuffer,
                                    SGlResource::SDepthClear &c) {
  // Clears obey the write masks and the scissor: open them, and send the
  // bound state again at the next draw.
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMaskSeparate(GL_FRONT_AND_BACK, 0xFF);
  InvalidateOutputState();
  if (c.depth || c.stencil)
    ++m_shared.counters.depthClears;
  if (c.depth && c.stencil)
    glClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, c.depthValue,
                              c.stencilValue);
  else if (c.depth)
    glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &c.depthValue);
  else if (c.stencil) {
    const GLint value = c.stencilValue;
    glClearNamedFramebufferiv(framebuffer, GL_STENCIL, 0, &value);
  }
  c = {};
}

void CGlContextExecutor::ClearDepthNow(SGlResource &r) {
  auto *v = static_cast<SGlView *>(const_cast<void *>(r.depthClear.view));
  if (!v)
    return;
  const std::array<SGlView *, kTargetSlots> none{};
  ClearDepth(FramebufferFor(none, 0, v), r.depthClear);
}

void CGlContextExecutor::SettleTargets() {
  for (UINT i = 0; i < m_targetCount; ++i)
    if (m_targets[i])
      SettleForWrite(*m_targets[i]->resource, m_targets[i]->desc);
  if (!m_depthView)
    return;
  SGlResource &r = *m_depthView->resource;
  if (r.depthClear.view != m_depthView)
    ClearDepthNow(r);
  if (r.mipsPending)
    MakeMips(r);
}

void CGlContextExecutor::ClearBoundDepth() {
  if (!m_depthView || m_depthView->resource->depthClear.view != m_depthView)
    return;
  const D3D11_DEPTH_STENCIL_DESC &d =
      m_depthState ? m_depthState->depth : m_defaultDepthState;
  if (!d.DepthEnable && !d.StencilEnable)
    return;
  // The draw's framebuffer is as large as its smallest attachment: a
  // target smaller than the depth view, or of other slices, leaves the
  // clear to a framebuffer of the view alone.
  auto extent = [](const SGlView &v) {
    const SResourceDesc &r = v.resource->desc;
    return std::array<UINT, 4>{std::max(1u, r.width >> v.desc.firstMip),
                               std::max(1u, r.height >> v.desc.firstMip),
                               v.layered ? v.desc.sliceCount : 1u,
                               v.resource->desc.sampleCount};
  };
  for (UINT i = 0; i < m_targetCount; ++i)
    if (m_targets[i] && extent(*m_targets[i]) != extent(*m_depthView)) {
      ClearDepthNow(*m_depthView->resource);
      return;
    }
  ClearDepth(m_framebuffer, m_depthView->resource->depthClear);
}

void CGlContextExecutor::SettleStage(ORV_SHADER_STAGE stage) {
  const SStage &s = m_stages[stage];
  if (!s.shader)
    return;
  for (const STexturePair &pair : s.shader->set->translation.textures) {
    const SGlView *view = s.resources[pair.textureSlot];
    if (!view)
      continue;
    ClearDepthNow(*view->resource);
    if (!view->resource->mipsPending)
      continue;
    const SViewDesc &d = view->desc;
    const SGlResource::SDerived &p = view->resource->pendingMips;
    // The levels the view offers; a sampler reaches its first and as many
    // more as its largest level of detail lets it (Load reaches all). A
    // program whose reads all stay on the first level reaches no further,
    // unless the sampler moves them.
    UINT first = d.firstMip, last = d.firstMip + d.mipCount - 1;
    const SGlState *state =
        pair.samplerSlot >= 0
            ? s.samplers[static_cast<std::size_t>(pair.samplerSlot)]
            : nullptr;
    if (pair.samplerSlot >= 0) {
      const float maxLod = state ? state->maxLod : D3D11_FLOAT32_MAX;
      if (maxLod < static_cast<float>(last - first))
        last = first + static_cast<UINT>(std::ceil(std::max(maxLod, 0.0f)));
    }
    if (!pair.readsLevels && !(state && state->raisesLevel))
      last = first;
    const bool levels = last > p.first && first < p.first + p.count;
    const bool slices = view->resource->target == GL_TEXTURE_3D ||
                        (d.firstSlice < p.firstSlice + p.slices &&
                         p.firstSlice < d.firstSlice + d.sliceCount);
    if (levels && slices)
      MakeMips(*view->resource);
  }
}

} // namespace platform::gl::glexec

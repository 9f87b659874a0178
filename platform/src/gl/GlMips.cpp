// GlMips.cpp: mip chains of the OpenGL executor: asked for, made on the
// device when a program reads them or in main memory for formats GL cannot
// filter.
#include "platform/src/gl/GlExecutorParts.h"

namespace platform::gl::glexec {

// Device filtering is only noted here and carried out by MakeMips, while the main-memory path runs
// at once. A resource that has main memory gets its mips made there, even when it also has a GL
// copy.
void CGlContextExecutor::DoGenerateMips(HView view) {
  SGlView *v = Of<SGlView>(view);
  SGlResource &r = *v->resource;
  if (!r.InGl() || r.memory) {
    if (r.memory)
      r.memory->GenerateMips(v->desc);
    return;
  }
  SGlResource::SDerived mips;
  mips.first = v->desc.firstMip;
  mips.count = v->desc.mipCount;
  mips.firstSlice = v->desc.firstSlice;
  mips.slices = v->desc.sliceCount;
  mips.format = v->desc.format;
  // The version makes the record comparable: a write in between raises r.version, so neither the
  // finished nor the pending record equals this one any more.
  mips.version = r.version;
  // The same mips again, with nothing written since, change nothing.
  if (r.mips == mips || (r.mipsPending && r.pendingMips == mips))
    return;
  // Mips asked for before whose levels these cover again are dropped,
  // unread; those of other levels are made first.
  if (r.mipsPending) {
    // Pending levels 1 to 4 of a chain starting at 0 are covered by a new request from 0 with at
    // least as many levels and slices. A request starting at level 2 would read one of the pending
    // levels, so those have to exist first.
    const SGlResource::SDerived &p = r.pendingMips;
    const bool volume = r.target == GL_TEXTURE_3D;
    if (mips.first <= p.first && mips.first + mips.count >= p.first + p.count &&
        (volume || (mips.firstSlice <= p.firstSlice &&
                    mips.firstSlice + mips.slices >= p.firstSlice + p.slices)))
      r.mipsPending = r.mipSourceHeld = false;
  }
  Settle(r);
  // Making older mips raises r.version through NoteMips, so the version taken above may be stale
  // by now.
  mips.version = r.version;
  if (FiltersOnDevice(r, mips.format)) {
    r.pendingMips = mips;
    r.mipsPending = true;
    return;
  }
  FilterMipsInMemory(r, v->desc);
  NoteMips(r, mips);
}

// Decides between drawing the levels and filtering them in main memory. The view's format and the
// storage are both tested, because a colour view format does not make depth storage renderable.
bool CGlContextExecutor::FiltersOnDevice(const SGlResource &r,
                                         DXGI_FORMAT format) {
  const SGlFormat &f = GlFormat(format);
  if (f.internal == 0 || r.samples > 0 ||
      (f.flags & (GF_DEPTH | GF_STENCIL | GF_INTEGER | GF_COMPRESSED)) ||
      (r.storage->flags & (GF_DEPTH | GF_STENCIL)) ||
      dxgi::FormatInfo(format).layout.count == 0)
    return false;
  // The driver's answer depends on the internal format alone, so it is asked for once and kept.
  // Support with caveats counts as none and sends the format to main memory.
  const auto known = m_mipRenderable.find(f.internal);
  if (known != m_mipRenderable.end())
    return known->second;
  GLint support = GL_NONE;
  glGetInternalformativ(GL_TEXTURE_2D, f.internal, GL_FRAMEBUFFER_RENDERABLE, 1,
                        &support);
  return m_mipRenderable[f.internal] = support == GL_FULL_SUPPORT;
}

void CGlContextExecutor::MakeMips(SGlResource &r) {
  r.mipsPending = false;
  FilterMipsInGl(r, r.pendingMips);
  r.mipSourceHeld = false;
  NoteMips(r, r.pendingMips);
}

// To be called before a write to `target`. Pending mips still have to show the old top level, so
// either that level is copied aside or the mips are made now.
void CGlContextExecutor::SettleForWrite(SGlResource &r,
                                        const SViewDesc &target) {
  ClearDepthNow(r);
  if (!r.mipsPending)
    return;
  const SGlResource::SDerived &p = r.pendingMips;
  // The copy is a plain 2D texture with one layer, so holding the source back works for
  // single-slice textures. A write to a level other than the top may hit one of the pending levels
  // and makes them first.
  const bool single =
      r.target == GL_TEXTURE_2D ||
      (r.target == GL_TEXTURE_2D_ARRAY && r.desc.arraySize == 1);
  if (single && target.firstMip == p.first)
    KeepMipSource(r);
  else
    MakeMips(r);
}

// Saves the pending top level as it is before the coming write. A copy already held stays, since a
// second write finds the top level changed and copying it again would lose the texels the mips
// were asked for.
void CGlContextExecutor::KeepMipSource(SGlResource &r) {
  if (r.mipSourceHeld)
    return;
  const UINT top = r.pendingMips.first;
  const UINT width = std::max(1u, r.desc.width >> top);
  const UINT height = std::max(1u, r.desc.height >> top);
  // The storage format of a resource does not change, so size alone decides whether the earlier
  // texture fits. A 256 x 64 texture with top level 7 needs 2 x 1, the height being clamped from
  // 0.
  if (r.mipSource &&
      (r.mipSourceWidth != width || r.mipSourceHeight != height)) {
    glDeleteTextures(1, &r.mipSource);
    r.mipSource = 0;
  }
  if (!r.mipSource) {
    glCreateTextures(GL_TEXTURE_2D, 1, &r.mipSource);
    // The copy takes the storage format, not the view's, so that the texels move without
    // conversion; FilterMipsInGl lays a view of the wanted format over it.
    glTextureStorage2D(r.mipSource, 1, r.storage->internal,
                       static_cast<GLsizei>(width),
                       static_cast<GLsizei>(height));
    r.mipSourceWidth = width;
    r.mipSourceHeight = height;
  }
  glCopyImageSubData(r.object, r.target, static_cast<GLint>(top), 0, 0, 0,
                     r.mipSource, GL_TEXTURE_2D, 0, 0, 0, 0,
                     static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                     1);
  r.mipSourceHeld = true;
  ++m_shared.counters.mipSourceCopies;
}

// Each texel of a level averages the 2 x 2 (x 2) texels above it that
// exist, in the order and with the float arithmetic of the filter in main
// memory (CResourceMemory::GenerateMips); GL decodes, and encodes the
// average to the view's format. X8 formats store 0 in their unused byte.
constexpr char kMipVertexShader[] = R"(#version 450
out gl_PerVertex { vec4 gl_Position; };
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1),
                     float((gl_VertexID & 2) * 2 - 1), 0.0, 1.0);
}
)";
// The version line, GV_VOLUME and gvSource are put in front by FilterMipsInGl. Above a 5 x 1
// level, texel 1 of the next one reads columns 2 and 3 of the single row, and n is 2 rather than
// 4; column 4 goes unread. The source view starts at the level above, hence level 0 in the
// fetches.
constexpr char kMipFragmentShader[] = R"(
layout(location = 0) uniform int gvLayer;
layout(location = 1) uniform int gvNoAlpha;
layout(location = 0) out vec4 gvColor;
void main() {
  ivec3 d = ivec3(ivec2(gl_FragCoord.xy), gvLayer);
  ivec3 size = textureSize(gvSource, 0);
#if GV_VOLUME
  ivec3 from = 2 * d, to = min(2 * d + 2, size);
#else
  ivec3 from = ivec3(2 * d.xy, d.z), to = ivec3(min(2 * d.xy + 2, size.xy), d.z + 1);
#endif
  vec4 sum = vec4(0.0);
  float n = 0.0;
  for (int z = from.z; z < to.z; ++z)
    for (int y = from.y; y < to.y; ++y)
      for (int x = from.x; x < to.x; ++x) {
        sum += texelFetch(gvSource, ivec3(x, y, z), 0);
        n += 1.0;
      }
  gvColor = sum / n;
  if (gvNoAlpha != 0)
    gvColor.a = 0.0;
}
)";

// Draws one triangle per slice of each level, from the level above it. The levels have to go from
// detailed to coarse, as each is the source of the next. With first 2 and count 4, levels 3, 4 and
// 5 are made, and a count of 1 makes none.
void CGlContextExecutor::FilterMipsInGl(SGlResource &r,
                                        const SGlResource::SDerived &mips) {
  const bool volume = r.target == GL_TEXTURE_3D;
  if (!m_mipPipeline) {
    glCreateProgramPipelines(1, &m_mipPipeline);
    const char *vertex = kMipVertexShader;
    m_mipVertex = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &vertex);
    // Program 0 filters arrays and program 1 volumes; they differ in the sampler type and in
    // whether z is halved as well.
    for (int v = 0; v < 2; ++v) {
      const std::string source =
          std::string("#version 450\n#define GV_VOLUME ") + (v ? "1" : "0") +
          "\nlayout(binding = 0) uniform " +
          (v ? "sampler3D" : "sampler2DArray") + " gvSource;\n" +
          kMipFragmentShader;
      const char *text = source.c_str();
      m_mipFragment[v] = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &text);
    }
    for (GLuint program : {m_mipVertex, m_mipFragment[0], m_mipFragment[1]}) {
      GLint linked = 0;
      glGetProgramiv(program, GL_LINK_STATUS, &linked);
      if (!linked)
        m_device.Diagnose("the mip filter does not link");
    }
    glUseProgramStages(m_mipPipeline, GL_VERTEX_SHADER_BIT, m_mipVertex);
    glCreateFramebuffers(1, &m_mipFramebuffer);
    glNamedFramebufferDrawBuffer(m_mipFramebuffer, GL_COLOR_ATTACHMENT0);
  }
  const GLuint fragment = m_mipFragment[volume ? 1 : 0];
  glUseProgramStages(m_mipPipeline, GL_FRAGMENT_SHADER_BIT, fragment);
  glBindProgramPipeline(m_mipPipeline);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_mipFramebuffer);
  glBindVertexArray(m_emptyVao);
  glBindSampler(0, 0);
  // Fixed states replace whatever the last draw applied, so that its culling, depth test, blending
  // or write mask cannot change the averages.
  D3D11_RASTERIZER_DESC raster = DefaultRasterizer();
  raster.CullMode = D3D11_CULL_NONE;
  ApplyRasterizer(raster);
  D3D11_DEPTH_STENCIL_DESC depth = DefaultDepthStencil();
  depth.DepthEnable = FALSE;
  ApplyDepthStencil(depth, 0);
  const FLOAT factor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  ApplyBlend(DefaultBlend(), factor, 0xFFFFFFFFu, 1);
  glProgramUniform1i(fragment, 1,
                     (GlFormat(mips.format).flags & GF_NO_ALPHA) ? 1 : 0);
  const GLenum target = volume ? GL_TEXTURE_3D : GL_TEXTURE_2D_ARRAY;
  // GL wants a layer count of 1 for views of 3D textures. Array views take all layers, so one
  // slice number serves both the attachment and gvLayer.
  const GLuint layers = volume ? 1 : r.desc.arraySize;
  for (UINT mip = mips.first + 1; mip < mips.first + mips.count; ++mip) {
    GLuint above = 0;
    // Just the first level made can need the held copy; the later ones read levels drawn in this
    // loop. The copy is viewed as an array of one layer to suit the array program's sampler.
    if (mip == mips.first + 1 && r.mipSourceHeld) {
      glGenTextures(1, &above);
      glTextureView(above, GL_TEXTURE_2D_ARRAY, r.mipSource,
                    GlFormat(mips.format).internal, 0, 1, 0, 1);
    } else {
      above = TemporaryView(r, mips.format, target, mip - 1, 1, 0, layers);
    }
    const GLuint level =
        TemporaryView(r, mips.format, target, mip, 1, 0, layers);
    glBindTextureUnit(0, above);
    // The viewport matches the level, so gl_FragCoord gives the coordinates of the texel being
    // written.
    glViewportIndexedf(0, 0.0f, 0.0f,
                       static_cast<float>(std::max(1u, r.desc.width >> mip)),
                       static_cast<float>(std::max(1u, r.desc.height >> mip)));
    const UINT first = volume ? 0 : mips.firstSlice;
    // A volume loses slices from level to level: depth 8 leaves 4 slices at level 1. The slices of
    // an array stay the same in number.
    const UINT count = volume ? std::max(1u, r.desc.depth >> mip) : mips.slices;
    for (UINT layer = first; layer < first + count; ++layer) {
      glNamedFramebufferTextureLayer(m_mipFramebuffer, GL_COLOR_ATTACHMENT0,
                                     level, 0, static_cast<GLint>(layer));
      glProgramUniform1i(fragment, 0, static_cast<GLint>(layer));
      glDrawArrays(GL_TRIANGLES, 0, 3);
      ++m_shared.counters.mipLevelDraws;
    }
    // The view is detached before its name is deleted, so the framebuffer does not hold on to it.
    glNamedFramebufferTexture(m_mipFramebuffer, GL_COLOR_ATTACHMENT0, 0, 0);
    glDeleteTextures(1, &above);
    glDeleteTextures(1, &level);
  }
  ++m_shared.counters.deviceMipChains;
  // What the filter bound is bound again at the next draw.
  glBindProgramPipeline(m_computeBound ? m_computePipeline : m_pipeline);
  // The GL calls above went past the executor's record of bound state. Setting the records to
  // values that match no real binding makes the next draw bind its own objects again.
  m_framebuffer = 0;
  m_framebufferDirty = true;
  m_appliedLayout = nullptr;
  m_vertexDirty = true;
  m_unitTexture[0] = ~GLuint(0);
  m_unitSampler[0] = ~GLuint(0);
  InvalidateOutputState();
}

// Formats GL cannot render or filter: the most detailed level is read
// back, filtered in main memory and the others written back.
void CGlContextExecutor::FilterMipsInMemory(SGlResource &r,
                                            const SViewDesc &view) {
  // The description is turned into a staging one, so that the filter gets plain main memory with
  // the same levels, slices and format.
  SResourceDesc desc = r.desc;
  desc.usage = D3D11_USAGE_STAGING;
  desc.bindFlags = 0;
  if (!r.mipStaging)
    r.mipStaging = CResourceMemory::Create(desc);
  CResourceMemory *memory = r.mipStaging.get();
  if (!memory)
    return;
  ++m_shared.counters.memoryMipChains;
  // A volume is one subresource per level, with its depth inside, so slice 0 stands for all of it.
  const bool volume = r.target == GL_TEXTURE_3D;
  const UINT firstSlice = volume ? 0 : view.firstSlice;
  const UINT slices = volume ? 1 : view.sliceCount;
  for (UINT slice = firstSlice; slice < firstSlice + slices; ++slice) {
    // Subresources count levels first: with 4 levels, level 1 of slice 2 is 1 + 2 * 4 = 9.
    const UINT top = view.firstMip + slice * desc.mipLevels;
    const SSubresourceLayout &l = memory->Layout(top);
    ReadBack(r, top, nullptr, memory->Data(top), l.rowPitch, l.depthPitch);
  }
  memory->GenerateMips(view);
  for (UINT slice = firstSlice; slice < firstSlice + slices; ++slice)
    for (UINT mip = view.firstMip + 1; mip < view.firstMip + view.mipCount;
         ++mip) {
      const UINT sub = mip + slice * desc.mipLevels;
      const SSubresourceLayout &l = memory->Layout(sub);
      UploadToGl(r, sub, nullptr, memory->Data(sub), l.rowPitch, l.depthPitch);
    }
}

// Records finished mips. `mips.version` has to be the version from before the mips were written,
// as the test below compares the resolve with it.
void CGlContextExecutor::NoteMips(SGlResource &r, SGlResource::SDerived mips) {
  ++r.version;
  // A resolve into a level these mips leave alone stays as it was.
  const bool volume = r.target == GL_TEXTURE_3D;
  const UINT firstSlice = volume ? 0 : mips.firstSlice;
  const UINT slices = volume ? 1 : mips.slices;
  const UINT resolvedMip = r.Mip(r.resolve.first);
  const UINT resolvedSlice = r.Slice(r.resolve.first);
  // A resolve into level 0 survives mips made from level 0, which write levels 1 and up. One into
  // level 2 of the same slice is overwritten and loses its match. A resolve already out of date
  // stays so.
  const bool resolveKept =
      r.resolve.version == mips.version &&
      !(resolvedSlice >= firstSlice && resolvedSlice < firstSlice + slices &&
        resolvedMip > mips.first && resolvedMip < mips.first + mips.count);
  mips.version = r.version;
  r.mips = mips;
  if (resolveKept)
    r.resolve.version = r.version;
}

} // namespace platform::gl::glexec

// GlTransfers.cpp: maps, updates, copies, resolves, read-back and present of
// the OpenGL executor.
#include "platform/src/gl/GlExecutorParts.h"

namespace platform::gl::glexec {

// ---- Memory ----

void CGlContextExecutor::DoMap(HResource resource, UINT subresource,
                               D3D11_MAP type, SMapped *mapped) {
  assert(mapped && "Map writes where the mapping goes");
  SGlResource &r = *Of<SGlResource>(resource);
  // A resource without main memory cannot be mapped here; the caller gets an empty mapping and has
  // to check its pointer.
  if (!r.memory) {
    *mapped = {};
    return;
  }
  // The discard comes before Data is asked for, so the pointer handed out belongs to the contents
  // after it.
  if (type == D3D11_MAP_WRITE_DISCARD)
    r.memory->Discard(subresource);
  const SSubresourceLayout &l = r.memory->Layout(subresource);
  *mapped = {r.memory->Data(subresource), l.rowPitch, l.depthPitch};
}

void CGlContextExecutor::DoUnmap(HResource resource, UINT) {
  SGlResource &r = *Of<SGlResource>(resource);
  // Unmap is not told the map type, so the memory is marked touched after a read mapping as well.
  if (r.memory)
    r.memory->Touch();
}

void CGlContextExecutor::DoUpdateSubresource(HResource resource,
                                             UINT subresource,
                                             const D3D11_BOX *box,
                                             const void *data, UINT rowPitch,
                                             UINT depthPitch) {
  SGlResource &r = *Of<SGlResource>(resource);
  // A resource with main memory is updated there and no GL call is made; only one without it goes
  // on to Settle and the upload.
  if (r.memory) {
    r.memory->Update(subresource, box, data, rowPitch, depthPitch);
    return;
  }
  Settle(r);
  UploadToGl(r, subresource, box, data, rowPitch, depthPitch);
}

// Offset of texel (x, y, z) in a subresource of main memory.
std::size_t MemoryOffset(const CResourceMemory &memory, UINT subresource,
                         UINT x, UINT y, UINT z) {
  const SSubresourceLayout &l = memory.Layout(subresource);
  // Buffers are addressed in bytes, so x is the offset itself and y and z play no part.
  if (memory.Desc().dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    return x;
  const dxgi::SFormatInfo &info = dxgi::FormatInfo(memory.Desc().format);
  // Works in whole blocks, with the samples of a texel side by side. In a format of 4x4 blocks of
  // 64 bits, texel (8, 4, 0) lies one row pitch plus 2 * 8 bytes in. The lower limit of 1 keeps
  // formats below 8 bits per block from getting a size of 0.
  const UINT blockBytes =
      std::max(1u, info.bitsPerBlock / 8) * memory.Desc().sampleCount;
  return std::size_t(z) * l.depthPitch +
         std::size_t(y / info.blockHeight) * l.rowPitch +
         std::size_t(x / info.blockWidth) * blockBytes;
}

void CGlContextExecutor::CopyRegion(SGlResource &dst, UINT dstSub, UINT x,
                                    UINT y, UINT z, SGlResource &src,
                                    UINT srcSub, const D3D11_BOX &box) {
  // Four cases, by where each side lives: memory to memory, GL to memory, memory to GL, and GL to
  // GL. The first returns before Settle, which is called on both sides in the other three.
  if (dst.memory && src.memory) {
    dst.memory->CopyRegion(dstSub, x, y, z, *src.memory, srcSub, &box);
    return;
  }
  Settle(dst);
  Settle(src);
  if (dst.memory) {
    const SSubresourceLayout &l = dst.memory->Layout(dstSub);
    ReadBack(src, srcSub, &box,
             dst.memory->Data(dstSub) +
                 MemoryOffset(*dst.memory, dstSub, x, y, z),
             l.rowPitch, l.depthPitch);
    // ReadBack writes through a bare pointer, so the memory has to be told of the change
    // separately.
    dst.memory->Touch();
    return;
  }
  if (src.memory) {
    const SSubresourceLayout &l = src.memory->Layout(srcSub);
    // The upload wants a box in the destination, so the source box is moved to (x, y, z) with its
    // size kept: left 16, right 48 copied to x = 4 becomes 4 to 36.
    const D3D11_BOX at{x,
                       y,
                       z,
                       x + (box.right - box.left),
                       y + (box.bottom - box.top),
                       z + (box.back - box.front)};
    UploadToGl(dst, dstSub, &at,
               src.memory->Data(srcSub) + MemoryOffset(*src.memory, srcSub,
                                                       box.left, box.top,
                                                       box.front),
               l.rowPitch, l.depthPitch);
    return;
  }
  CopyGlRegion(dst, dstSub, x, y, z, src, srcSub, box);
}

void CGlContextExecutor::DoCopyResource(HResource destination,
                                        HResource source) {
  SGlResource &dst = *Of<SGlResource>(destination);
  SGlResource &src = *Of<SGlResource>(source);
  // Two memory resources are copied in one go; any other pair goes subresource by subresource
  // through CopyRegion.
  if (dst.memory && src.memory) {
    dst.memory->CopyFrom(*src.memory);
    return;
  }
  // A texture with 3 mip levels and 2 slices has subresources 0 to 5. The count comes from the
  // destination and also indexes the source, so both must have the same layout.
  const UINT count =
      dst.IsBuffer() ? 1 : dst.desc.mipLevels * dst.desc.arraySize;
  for (UINT s = 0; s < count; ++s)
    CopyRegion(dst, s, 0, 0, 0, src, s, WholeBox(src, s));
}

void CGlContextExecutor::DoCopySubresourceRegion(
    HResource destination, UINT destinationSub, UINT x, UINT y, UINT z,
    HResource source, UINT sourceSub, const D3D11_BOX *box) {
  SGlResource &dst = *Of<SGlResource>(destination);
  SGlResource &src = *Of<SGlResource>(source);
  CopyRegion(dst, destinationSub, x, y, z, src, sourceSub,
             box ? *box : WholeBox(src, sourceSub));
}

GLuint CGlContextExecutor::TemporaryView(const SGlResource &r,
                                         DXGI_FORMAT format, GLenum target,
                                         GLuint firstMip, GLuint mips,
                                         GLuint firstLayer, GLuint layers) {
  GLuint view = 0;
  // glTextureView needs a name that has never had a target, so glCreateTextures would not do here.
  // The caller deletes the view.
  glGenTextures(1, &view);
  // Depth and stencil storage can be viewed only in its own internal format, so the requested
  // format is ignored for it. Colour storage takes the requested one, which must belong to the
  // same view class.
  const GLenum internal = (r.storage->flags & (GF_DEPTH | GF_STENCIL))
                              ? r.storage->internal
                              : GlFormat(format).internal;
  glTextureView(view, target, r.object, internal, firstMip, mips, firstLayer,
                layers);
  return view;
}

void CGlContextExecutor::Blit(GLuint fromTexture, GLint fromLevel,
                              GLint fromLayer, bool fromLayered,
                              GLuint toTexture, GLint toLevel, GLint toLayer,
                              bool toLayered, GLsizei width, GLsizei height,
                              bool depth) {
  const GLenum attachment = depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0;
  if (fromLayered)
    glNamedFramebufferTextureLayer(m_readFramebuffer, attachment, fromTexture,
                                   fromLevel, fromLayer);
  else
    glNamedFramebufferTexture(m_readFramebuffer, attachment, fromTexture,
                              fromLevel);
  if (toLayered)
    glNamedFramebufferTextureLayer(m_drawFramebuffer, attachment, toTexture,
                                   toLevel, toLayer);
  else
    glNamedFramebufferTexture(m_drawFramebuffer, attachment, toTexture,
                              toLevel);
  if (!depth) {
    glNamedFramebufferReadBuffer(m_readFramebuffer, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferDrawBuffer(m_drawFramebuffer, GL_COLOR_ATTACHMENT0);
  }
  // The scissor test also cuts framebuffer blits, so a rectangle left over from a draw would clip
  // the copy.
  glDisable(GL_SCISSOR_TEST);
  glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // The lines above change state behind the back of the last applied descriptions. As those are
  // applied again only on a difference, the next draw could otherwise keep the scissor test off.
  InvalidateOutputState();
  // Both rectangles are the same, so nothing is scaled. From a multisampled source to a
  // single-sampled target this blit is the resolve; depth permits no filter but GL_NEAREST.
  glBlitNamedFramebuffer(
      m_readFramebuffer, m_drawFramebuffer, 0, 0, width, height, 0, 0, width,
      height, depth ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Deleting a texture does not detach it from a framebuffer that is not bound, and callers delete
  // theirs right after this. Leaving it attached would keep it alive and could mix with the next
  // blit's attachments.
  glNamedFramebufferTexture(m_readFramebuffer, attachment, 0, 0);
  glNamedFramebufferTexture(m_drawFramebuffer, attachment, 0, 0);
}

GLuint CGlContextExecutor::Resolved(SGlResource &source, UINT subresource,
                                    DXGI_FORMAT format) {
  const auto width = static_cast<GLsizei>(source.desc.width);
  const auto height = static_cast<GLsizei>(source.desc.height);
  const GLenum internal = GlFormat(format).internal;
  // A result of 0 means nothing was created; otherwise the caller owns the returned texture.
  if (internal == 0 || !source.InGl())
    return 0;
  GLuint single = 0;
  glCreateTextures(GL_TEXTURE_2D, 1, &single);
  glTextureStorage2D(single, 1, internal, width, height);
  const UINT slice = source.Slice(subresource);
  const bool layered = source.target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
  // Viewing the source in the format of the resolve lets typeless or differently typed storage be
  // averaged as that format. The view spans all slices, and Blit picks the wanted one by layer.
  const GLuint view = TemporaryView(source, format,
                                    layered ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY
                                            : GL_TEXTURE_2D_MULTISAMPLE,
                                    0, 1, 0, source.desc.arraySize);
  Blit(view, 0, static_cast<GLint>(slice), layered, single, 0, 0, false, width,
       height, false);
  glDeleteTextures(1, &view);
  return single;
}

void CGlContextExecutor::DoResolveSubresource(HResource destination,
                                              UINT destinationSub,
                                              HResource source, UINT sourceSub,
                                              DXGI_FORMAT format) {
  SGlResource &dst = *Of<SGlResource>(destination);
  SGlResource &src = *Of<SGlResource>(source);
  if (!src.InGl() || !dst.InGl()) {
    if (dst.memory && src.memory)
      dst.memory->ResolveFrom(destinationSub, *src.memory, sourceSub, format);
    return;
  }
  Settle(dst);
  Settle(src);
  // The same resolve again, with neither side written since, changes
  // nothing.
  SGlResource::SDerived resolve;
  // The versions are read after Settle and form the key of this resolve, together with the
  // source's serial, both subresources and the format.
  resolve.version = dst.version;
  resolve.source = src.serial;
  resolve.sourceVersion = src.version;
  resolve.first = destinationSub;
  resolve.firstSlice = sourceSub;
  resolve.format = format;
  if (dst.resolve == resolve)
    return;
  const GLuint single = Resolved(src, sourceSub, format);
  if (!single)
    return;
  const bool layered = dst.target != GL_TEXTURE_2D;
  // The view covers just the destination's level and slice, so Blit addresses it as level 0. An
  // array view attached whole makes a layered framebuffer, and a blit writes layer 0 of that,
  // which is the wanted slice.
  const GLuint view = TemporaryView(
      dst, format, layered ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D,
      dst.Mip(destinationSub), 1, layered ? dst.Slice(destinationSub) : 0, 1);
  Blit(single, 0, 0, false, view, 0, 0, false,
       static_cast<GLsizei>(src.desc.width),
       static_cast<GLsizei>(src.desc.height), false);
  glDeleteTextures(1, &view);
  glDeleteTextures(1, &single);
  // The resolve is itself a write, so the key is stored with the raised version. A destination at
  // version 4 goes to 5 and stores 5; an identical call finds 5 and returns early, while a later
  // write to either side makes the keys differ.
  ++dst.version;
  resolve.version = dst.version;
  dst.resolve = resolve;
}

// ---- Present ----

void CGlContextExecutor::DoPresent(HResource backBuffer, HWND window,
                                   UINT syncInterval) {
  SGlResource &r = *Of<SGlResource>(backBuffer);
  m_present.width = r.desc.width;
  m_present.height = r.desc.height;
  m_present.syncInterval = syncInterval;
  // Cleared first, so an early return or a failed read-back cannot leave the result of the frame
  // before standing.
  m_present.valid = false;
  m_present.shown = false;
  if (!r.InGl())
    return;
  Settle(r);
  const DXGI_FORMAT format = r.desc.format;
  // Stands in for a multisampled back buffer: a description of one sample, level and slice around
  // the resolved texture, so that the read-back below works on either.
  SGlResource single;
  const SGlResource *from = &r;
  if (r.samples > 0) {
    single.desc = r.desc;
    single.desc.sampleCount = 1;
    single.desc.mipLevels = single.desc.arraySize = 1;
    single.object = Resolved(r, 0, format);
    single.target = GL_TEXTURE_2D;
    single.storage = &GlFormat(format);
    single.storageFormat = format;
    from = &single;
  }
  const std::size_t pixels = std::size_t(r.desc.width) * r.desc.height;
  if (format == DXGI_FORMAT_R8G8B8A8_UNORM) {
    // Rows are packed without padding, width * 4 bytes each, as in the other branches' output for
    // the window.
    m_present.rgba.resize(pixels * 4);
    DownloadFromGl(*from, 0, nullptr, m_present.rgba.data(), r.desc.width * 4,
                   r.desc.width * r.desc.height * 4);
    m_present.valid = true;
  } else if (format == DXGI_FORMAT_B8G8R8A8_UNORM ||
             format == DXGI_FORMAT_B8G8R8X8_UNORM) {
    // The Direct3D 9 back buffers: GL stores them as RGBA8 and hands the
    // bytes over in that order at memory speed, where a staging copy in
    // their own order converted pixel by pixel took a third of a frame of
    // the demonstration with hard shadows. The X format's alpha, which
    // draws may have written, shows opaque.
    m_present.rgba.resize(pixels * 4);
    glGetTextureSubImage(
        from->object, 0, 0, 0, 0, static_cast<GLsizei>(r.desc.width),
        static_cast<GLsizei>(r.desc.height), 1, GL_RGBA, GL_UNSIGNED_BYTE,
        static_cast<GLsizei>(m_present.rgba.size()), m_present.rgba.data());
    if (format == DXGI_FORMAT_B8G8R8X8_UNORM)
      for (std::size_t i = 3; i < m_present.rgba.size(); i += 4)
        m_present.rgba[i] = 0xFF;
    m_present.valid = true;
  } else {
    // Other formats go through a staging copy in their own layout, which ReadRgba8 then converts.
    // If the memory cannot be created, valid stays false.
    SResourceDesc desc = from->desc;
    desc.sampleCount = 1;
    desc.mipLevels = desc.arraySize = 1;
    desc.usage = D3D11_USAGE_STAGING;
    desc.bindFlags = 0;
    std::unique_ptr<CResourceMemory> memory = CResourceMemory::Create(desc);
    if (memory) {
      const SSubresourceLayout &l = memory->Layout(0);
      DownloadFromGl(*from, 0, nullptr, memory->Data(0), l.rowPitch,
                     l.depthPitch);
      m_present.valid = memory->ReadRgba8(&m_present.rgba);
    }
  }
  // Only the resolved texture is deleted here; without a resolve the object is 0 and the back
  // buffer keeps its own.
  if (single.object)
    glDeleteTextures(1, &single.object);
  // The window is reached only with valid pixels, and shown reports whether that call succeeded.
  m_present.shown =
      m_present.valid && dxgi::PresentToWindow(window, m_present.rgba.data(),
                                               r.desc.width, r.desc.height);
}

} // namespace platform::gl::glexec

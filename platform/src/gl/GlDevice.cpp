// GlDevice.cpp: the OpenGL executor's device: resources, views, shaders, input
// layouts and state objects.
#include "platform/src/gl/GlExecutorParts.h"

namespace platform::gl::glexec {

// ---- Device ----

CGlDevice::CGlDevice(std::unique_ptr<SDeviceShared> shared,
                     std::unique_ptr<CGlContext> gl,
                     const SExecutorOptions &options)
    : m_shared(std::move(shared)), m_gl(std::move(gl)), m_options(options) {
  // Built in the body, not the initialiser list, so the shared state, GL context and options are
  // already in place when the executor receives this device.
  m_context = std::make_unique<CGlContextExecutor>(*this);
}

// GL deletions act on the context current on the calling thread, so this device's context is made
// current before the executor is torn down. The executor goes explicitly first, while the device's
// other members still exist.
CGlDevice::~CGlDevice() {
  m_gl->MakeCurrent();
  m_context.reset();
}

IContextExecutor &CGlDevice::Context() { return *m_context; }

HResource
CGlDevice::DoCreateResource(const SResourceDesc &desc,
                            std::span<const SSubresourceData> initial) {
  auto *r = new SGlResource;
  std::string error;
  // CreateGlResource can fail partway, so the failure path passes the same object to
  // DestroyGlResource before deleting it. The caller then gets an empty handle, and the reason
  // goes to Diagnose.
  if (!CreateGlResource(desc, initial, r, &error, &m_texturePool)) {
    Diagnose(ObjectNameText(desc.name) + ": " + error);
    DestroyGlResource(*r);
    delete r;
    return {};
  }
  return HandleOf<SResourceTag>(r);
}

void CGlDevice::DoDestroyResource(HResource resource) {
  SGlResource *r = Of<SGlResource>(resource);
  // The context works with raw pointers to bound objects, so it must drop this one before the
  // memory goes. The other destroy methods keep the same order.
  m_context->Forget(r);
  DestroyGlResource(*r, &m_texturePool);
  delete r;
}

HView CGlDevice::DoCreateView(const SViewDesc &desc) {
  auto *v = new SGlView;
  v->desc = desc;
  v->resource = Of<SGlResource>(desc.resource);
  SGlResource &r = *v->resource;
  if (!r.InGl()) {
    // Buffer views and views of staging resources are not drawn with.
    return HandleOf<SViewTag>(v);
  }
  const SGlFormat &viewFormat = GlFormat(desc.format);
  // Depth and stencil come from the resource's storage, not from the view's format, which may name
  // a colour format over the same texels.
  v->depth = (r.storage->flags & GF_DEPTH) != 0;
  v->stencil = (r.storage->flags & GF_STENCIL) != 0;
  // A depth texture is viewed as itself; GL has no depth-to-colour views.
  v->internal =
      (v->depth || v->stencil) ? r.storage->internal : viewFormat.internal;
  const bool volume = r.target == GL_TEXTURE_3D;
  const bool multisample = r.samples > 0;
  // Also true for a 3D texture, so where the two cases differ below, volume is tested first.
  const bool arrayed =
      r.target != GL_TEXTURE_2D && r.target != GL_TEXTURE_2D_MULTISAMPLE;
  switch (desc.name.kind) {
  case testing::DXO_SHADER_RESOURCE_VIEW: {
    GLenum target = GL_TEXTURE_2D;
    switch (desc.dimension) {
    case D3D11_SRV_DIMENSION_TEXTURE2DARRAY:
      target = GL_TEXTURE_2D_ARRAY;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMS:
      target = GL_TEXTURE_2D_MULTISAMPLE;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
      target = GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
      break;
    case D3D11_SRV_DIMENSION_TEXTURE3D:
      target = GL_TEXTURE_3D;
      break;
    default:
      break;
    }
    // A one-sample texture in a multisample view stays a 2D texture.
    if (!multisample && target == GL_TEXTURE_2D_MULTISAMPLE)
      target = GL_TEXTURE_2D;
    if (!multisample && target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
      target = GL_TEXTURE_2D_ARRAY;
    // A shader view gets a texture name of its own even when its format matches the resource,
    // because the depth-stencil mode and swizzle set below are state of the texture object. The
    // name comes from glGenTextures since glTextureView needs one that has no target yet.
    glGenTextures(1, &v->texture);
    // Levels and layers are renumbered from zero inside the view: with firstMip 2 and mipCount 3,
    // the resource's levels 2 to 4 become 0 to 2. GL requires a 3D view to cover one layer
    // starting at 0, and a multisample texture has only level 0.
    glTextureView(v->texture, target, r.object, v->internal,
                  multisample ? 0 : desc.firstMip,
                  multisample ? 1 : desc.mipCount, volume ? 0 : desc.firstSlice,
                  volume ? 1 : desc.sliceCount);
    v->ownsTexture = true;
    v->target = target;
    if (v->depth || v->stencil) {
      // Sampling a packed depth-stencil texture returns one aspect at a time. Stencil is read only
      // when the view's format has stencil without depth; other formats read depth.
      const bool stencilOnly =
          (viewFormat.flags & GF_STENCIL) && !(viewFormat.flags & GF_DEPTH);
      glTextureParameteri(v->texture, GL_DEPTH_STENCIL_TEXTURE_MODE,
                          stencilOnly ? GL_STENCIL_INDEX : GL_DEPTH_COMPONENT);
    }
    // The single stored channel is red in GL, so alpha reads red and the colour channels read
    // zero.
    if (viewFormat.flags & GF_ALPHA_ONLY)
      v->formatSwizzle = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
    if (viewFormat.flags & GF_NO_ALPHA)
      v->formatSwizzle[3] = GL_ONE;
    // Without either flag the texture keeps GL's identity swizzle. The format's swizzle stays in
    // the view because DoSetViewSwizzle composes with it.
    if ((viewFormat.flags & (GF_ALPHA_ONLY | GF_NO_ALPHA)) != 0)
      glTextureParameteriv(v->texture, GL_TEXTURE_SWIZZLE_RGBA,
                           v->formatSwizzle.data());
    break;
  }
  case testing::DXO_RENDER_TARGET_VIEW:
  case testing::DXO_DEPTH_STENCIL_VIEW: {
    v->layered = volume ? desc.sliceCount > 1 : desc.sliceCount > 1;
    // With the same internal format the resource's own texture can be attached, and the view does
    // not own it. Depth views always come this way, as their internal format was taken from the
    // storage.
    if (v->internal == r.storage->internal) {
      v->texture = r.object;
      v->target = r.target;
      v->level = static_cast<GLint>(desc.firstMip);
      v->layer = static_cast<GLint>(desc.firstSlice);
      if (v->layered && desc.firstSlice != 0) {
        // A range of slices needs a view of its own.
        glGenTextures(1, &v->texture);
        v->target =
            multisample ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY : GL_TEXTURE_2D_ARRAY;
        glTextureView(v->texture, v->target, r.object, v->internal,
                      desc.firstMip, 1, desc.firstSlice, desc.sliceCount);
        v->ownsTexture = true;
        // The new view already starts at the chosen mip and slice, so both offsets would otherwise
        // be applied twice. For an array, slices 2 to 4 are layers 0 to 2 here.
        v->level = v->layer = 0;
      }
      break;
    }
    // A differing internal format needs a view that reinterprets the texels, limited to the one
    // mip that is drawn to.
    glGenTextures(1, &v->texture);
    GLenum target = multisample ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    if (arrayed || volume)
      target = volume ? GL_TEXTURE_3D
                      : (multisample ? GL_TEXTURE_2D_MULTISAMPLE_ARRAY
                                     : GL_TEXTURE_2D_ARRAY);
    glTextureView(v->texture, target, r.object, v->internal, desc.firstMip, 1,
                  volume ? 0 : desc.firstSlice, volume ? 1 : desc.sliceCount);
    v->ownsTexture = true;
    v->target = target;
    // A 3D view holds the full depth, so the slice is still selected by layer. An array view
    // already begins at firstSlice and counts from 0.
    v->layer = volume ? static_cast<GLint>(desc.firstSlice) : 0;
    break;
  }
  case testing::DXO_UNORDERED_ACCESS_VIEW:
    // No texture view is needed for another format: BindImages passes the view's format to
    // glBindImageTexture. The object remains the resource's.
    v->texture = r.object;
    v->target = r.target;
    v->level = static_cast<GLint>(desc.firstMip);
    v->layered = volume || arrayed;
    v->layer = static_cast<GLint>(desc.firstSlice);
    break;
  default:
    break;
  }
  return HandleOf<SViewTag>(v);
}

void CGlDevice::DoSetViewSwizzle(HView view, SSwizzle swizzle) {
  SGlView *v = Of<SGlView>(view);
  // Only shader views own a texture in every case; changing the swizzle of a shared one would
  // alter the resource itself.
  if (!v->texture || v->desc.name.kind != testing::DXO_SHADER_RESOURCE_VIEW)
    return;
  // GL swizzles the texture's own channels: pick through the format's.
  GLint channels[4];
  for (int i = 0; i < 4; ++i) {
    switch (swizzle.rgba[i]) {
    case SW_ZERO:
      channels[i] = GL_ZERO;
      break;
    case SW_ONE:
      channels[i] = GL_ONE;
      break;
    default:
      // For an alpha-only format, whose swizzle is zero, zero, zero, red, a request for alpha in
      // red gives GL_RED and a request for green gives GL_ZERO. Selectors beyond SW_A are clamped
      // to it, which keeps the index inside the array.
      channels[i] = v->formatSwizzle[std::min<int>(swizzle.rgba[i], SW_A)];
      break;
    }
  }
  glTextureParameteriv(v->texture, GL_TEXTURE_SWIZZLE_RGBA, channels);
}

void CGlDevice::DoDestroyView(HView view) {
  SGlView *v = Of<SGlView>(view);
  m_context->Forget(v);
  // Render target, depth and unordered access views may carry the resource's own texture name,
  // which must outlive them.
  if (v->ownsTexture)
    glDeleteTextures(1, &v->texture);
  delete v;
}

GLuint CGlDevice::MakeProgram(ORV_SHADER_STAGE stage, const std::string &source,
                              const std::string &name) {
  const char *text = source.c_str();
  // Compiles and links in one call and yields a separable program, the kind glUseProgramStages can
  // put in a pipeline. A compile error therefore also shows up as a failed link, with its text in
  // the program's log.
  const GLuint program = glCreateShaderProgramv(ShaderType(stage), 1, &text);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ++m_shared->counters.programs;
  if (linked)
    return program;
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  // At least one character is allocated even when GL reports an empty log. The reported length
  // counts the terminator, which the resize below cuts off.
  std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  Diagnose(name + ": the translated shader does not link: " + log);
  glDeleteProgram(program);
  return 0;
}

// Shaders with identical SPIR-V share one program set. The cache holds weak pointers, so the
// shaders alone keep a set alive, and an expired entry is translated again and replaced.
HShader CGlDevice::DoCreateShader(const SShaderDesc &desc) {
  const ORV_SHADER_STAGE stage = StageOfKind(desc.name.kind);
  const std::string name = ObjectNameText(desc.name);
  std::shared_ptr<SProgramSet> set;
  auto cached = m_programCache.find(desc.code->spirv);
  if (cached != m_programCache.end())
    set = cached->second.lock();
  if (!set) {
    set = std::make_shared<SProgramSet>();
    ++m_shared->counters.translations;
    // The location table is the one DoCreateInputLayout asks, which is how vertex inputs and
    // layout elements meet at the same attribute numbers.
    set->translation = TranslateShader(*desc.code, stage, m_shared->locations);
    if (!set->translation.ok) {
      Diagnose(name + ": cannot be translated: " + set->translation.error);
      return {};
    }
    set->program = MakeProgram(stage, set->translation.glsl, name);
    if (!set->program)
      return {};
    // Entered only after translation and linking succeed, so a failing shader is tried and
    // reported anew each time it is created.
    m_programCache[desc.code->spirv] = set;
  }
  auto *s = new SGlShader;
  s->stage = stage;
  s->set = std::move(set);
  return HandleOf<SShaderTag>(s);
}

void CGlDevice::DoDestroyShader(HShader shader) {
  SGlShader *s = Of<SGlShader>(shader);
  m_context->Forget(s);
  // The cache's weak pointers do not count, so one use means this is the last shader of the set,
  // and its main program and variants can go.
  if (s->set.use_count() == 1) {
    glDeleteProgram(s->set->program);
    for (const auto &[key, program] : s->set->variants)
      glDeleteProgram(program);
    // The shader does not keep its cache key, so the entry is found by comparing sets. This must
    // precede deleting the shader, since lock() returns null once the last owner is gone.
    for (auto it = m_programCache.begin(); it != m_programCache.end();)
      it = it->second.lock() == s->set ? m_programCache.erase(it)
                                       : std::next(it);
  }
  delete s;
}

HLayout CGlDevice::DoCreateInputLayout(const SInputLayoutDesc &desc) {
  auto *l = new SGlLayout;
  glCreateVertexArrays(1, &l->vao);
  for (const D3D11_INPUT_ELEMENT_DESC &e : desc.elements) {
    // Direct3D matches semantic names without regard to case, so "Position" and "POSITION" must
    // look up the same location.
    const int location = m_shared->locations.VertexInput(Upper(e.SemanticName),
                                                         e.SemanticIndex, 1);
    const SAttribFormat f = AttribFormat(e.Format);
    // An element without a location or a usable format is reported and skipped; the layout is
    // still created with the remaining ones.
    if (location < 0 || f.size == 0) {
      Diagnose(ObjectNameText(desc.name) + ": element " +
               Upper(e.SemanticName) + std::to_string(e.SemanticIndex) +
               " cannot be fed");
      continue;
    }
    const auto loc = static_cast<GLuint>(location);
    glEnableVertexArrayAttrib(l->vao, loc);
    // The integer call hands values to the shader as integers; the other converts them to float,
    // normalized or not.
    if (f.integer)
      glVertexArrayAttribIFormat(l->vao, loc, f.size, f.type,
                                 e.AlignedByteOffset);
    else
      glVertexArrayAttribFormat(l->vao, loc, f.size, f.type, f.normalized,
                                e.AlignedByteOffset);
    // The Direct3D input slot serves as the GL binding index, so elements of one slot read from
    // one buffer. The divisor belongs to the binding, and a divisor of 0 advances per vertex.
    glVertexArrayAttribBinding(l->vao, loc, e.InputSlot);
    glVertexArrayBindingDivisor(l->vao, e.InputSlot,
                                e.InputSlotClass ==
                                        D3D11_INPUT_PER_INSTANCE_DATA
                                    ? e.InstanceDataStepRate
                                    : 0);
    l->slots[e.InputSlot] = true;
  }
  return HandleOf<SLayoutTag>(l);
}

void CGlDevice::DoDestroyInputLayout(HLayout layout) {
  SGlLayout *l = Of<SGlLayout>(layout);
  m_context->Forget(l);
  glDeleteVertexArrays(1, &l->vao);
  delete l;
}

// One description yields three GL samplers, made up front. The level-of-detail values are kept
// beside them because draws need them on the CPU: SettleStage uses maxLod to bound the mips a read
// can reach.
HState CGlDevice::DoCreateSamplerState(SObjectName,
                                       const D3D11_SAMPLER_DESC &desc) {
  auto *s = new SGlState;
  s->kind = SK_SAMPLER;
  s->sampler = CreateGlSampler(desc);
  s->isotropic = CreateIsotropicGlSampler(desc);
  s->comparison = IsComparisonFilter(desc.Filter);
  s->plain = CreatePlainGlSampler(desc);
  s->linearity = FilterLinearity(desc.Filter);
  s->comparisonFunc = desc.ComparisonFunc;
  s->minLod = desc.MinLOD;
  s->lodBias = desc.MipLODBias;
  s->maxLod = desc.MaxLOD;
  // A positive minimum or bias can move a read off the first level. With MinLOD 2, SettleStage
  // must not narrow the range to that level even if the program itself never reads further.
  s->raisesLevel = desc.MinLOD > 0.0f || desc.MipLODBias > 0.0f;
  return HandleOf<SStateTag>(s);
}

HState CGlDevice::DoCreateRasterizerState(SObjectName,
                                          const D3D11_RASTERIZER_DESC &desc) {
  auto *s = new SGlState;
  s->kind = SK_RASTERIZER;
  // No GL object is made here, nor for depth-stencil and blend states: GL keeps these settings as
  // context state, so the description is stored for the context executor to apply.
  s->rasterizer = desc;
  return HandleOf<SStateTag>(s);
}

HState
CGlDevice::DoCreateDepthStencilState(SObjectName,
                                     const D3D11_DEPTH_STENCIL_DESC &desc) {
  auto *s = new SGlState;
  s->kind = SK_DEPTH;
  s->depth = desc;
  return HandleOf<SStateTag>(s);
}

HState CGlDevice::DoCreateBlendState(SObjectName,
                                     const D3D11_BLEND_DESC &desc) {
  auto *s = new SGlState;
  s->kind = SK_BLEND;
  s->blend = desc;
  return HandleOf<SStateTag>(s);
}

void CGlDevice::DoDestroyState(HState state) {
  SGlState *s = Of<SGlState>(state);
  m_context->Forget(s);
  // Handles every kind of state. Only DoCreateSamplerState fills these names, so the tests pass
  // over the other kinds.
  if (s->sampler)
    glDeleteSamplers(1, &s->sampler);
  if (s->isotropic)
    glDeleteSamplers(1, &s->isotropic);
  if (s->plain)
    glDeleteSamplers(1, &s->plain);
  delete s;
}

} // namespace platform::gl::glexec

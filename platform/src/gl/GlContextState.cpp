// GlContextState.cpp: the OpenGL executor's context: its bindings, the
// framebuffers of view combinations, programs and the state sent to GL at a
// draw.
#include "platform/src/gl/GlExecutorParts.h"

namespace platform::gl::glexec {

// ---- Context ----

CGlContextExecutor::CGlContextExecutor(CGlDevice &device)
    : m_device(device), m_shared(device.Shared()),
      m_ring(device.Shared().counters.waits) {
  // Translated shaders negate clip-space y, so that Direct3D's top row
  // lands on GL's window row 0, the first row of the target's memory, as
  // it would under the upper-left origin. llvmpipe's tie rule for
  // horizontal edges follows clip space, not the origin: a centre exactly
  // on the edge towards y = -1 is inside. With y negated that edge is
  // Direct3D's top edge, as its top-left rule has it; the upper-left
  // origin would leave it out and take bottom edges instead. GL judges
  // facing against its y-up window, so the rasteriser state swaps it.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  // GL encodes to sRGB only where the attachment's format is an sRGB one, so this can stay on for
  // the context's whole life and the format of the target decides.
  glEnable(GL_FRAMEBUFFER_SRGB);
  // The largest value of the index type restarts a primitive, as in Direct3D strips: 0xFFFF with
  // 16-bit indices, 0xFFFFFFFF with 32-bit ones.
  glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  glEnable(GL_MULTISAMPLE);
  glCreateProgramPipelines(1, &m_pipeline);
  glCreateProgramPipelines(1, &m_computePipeline);
  // Stands in where a shader reads a texture without naming a sampler slot (BindStageResources).
  // Its filters are nearest because GL treats an integer texture as incomplete under linear
  // filtering, and a bound sampler object overrides the texture's own parameters.
  glCreateSamplers(1, &m_dummySampler);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_MIN_FILTER,
                      GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(m_dummySampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  // The sampler for a slot the shader names but the application left empty. VariantKey writes the
  // same defaults (linear, NEVER, no upper limit on the level) into a program that compares for
  // itself, so the two have to be changed together.
  D3D11_SAMPLER_DESC fallback{};
  fallback.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
  fallback.AddressU = fallback.AddressV = fallback.AddressW =
      D3D11_TEXTURE_ADDRESS_CLAMP;
  fallback.MaxAnisotropy = 1;
  fallback.ComparisonFunc = D3D11_COMPARISON_NEVER;
  fallback.MaxLOD = D3D11_FLOAT32_MAX;
  m_defaultSampler = CreateGlSampler(fallback);
  // The core profile refuses to draw without a vertex array object, so draws that have no input
  // layout bind this one, which has no attributes.
  glCreateVertexArrays(1, &m_emptyVao);
  glCreateFramebuffers(1, &m_readFramebuffer);
  glCreateFramebuffers(1, &m_drawFramebuffer);
  // BindPrograms binds this pipeline again only after compute work has set m_computeBound, so it
  // has to be bound once here for the first draw.
  glBindProgramPipeline(m_pipeline);
}

// Deletes the GL objects this executor made itself. Programs from the shaders' sets and the views'
// textures are not among them; the cached framebuffers are, since FramebufferFor creates them
// here.
CGlContextExecutor::~CGlContextExecutor() {
  for (const auto &[key, framebuffer] : m_framebuffers)
    glDeleteFramebuffers(1, &framebuffer);
  glDeleteFramebuffers(1, &m_readFramebuffer);
  glDeleteFramebuffers(1, &m_drawFramebuffer);
  // The mip programs and their framebuffer share the life of m_mipPipeline, so its name being zero
  // means there is none of them to delete.
  if (m_mipPipeline) {
    glDeleteProgramPipelines(1, &m_mipPipeline);
    glDeleteProgram(m_mipVertex);
    for (GLuint program : m_mipFragment)
      glDeleteProgram(program);
    glDeleteFramebuffers(1, &m_mipFramebuffer);
  }
  glDeleteVertexArrays(1, &m_emptyVao);
  glDeleteSamplers(1, &m_dummySampler);
  glDeleteSamplers(1, &m_defaultSampler);
  glDeleteProgramPipelines(1, &m_pipeline);
  glDeleteProgramPipelines(1, &m_computePipeline);
}

// The Forget overloads drop each pointer to an object that is about to go, both from what is bound
// and from what was last applied. The applied copies matter as much: a new object may be allocated
// at the same address, and the comparisons at the next draw would then take it for the old one and
// skip the GL call.
void CGlContextExecutor::Forget(SGlResource *resource) {
  for (SVertex &v : m_vertex)
    if (v.buffer == resource)
      v = {};
  for (SVertex &v : m_appliedVertex)
    if (v.buffer == resource)
      v = {};
  if (m_index == resource)
    m_index = nullptr;
  for (SStage &s : m_stages)
    for (SGlResource *&c : s.constants)
      if (c == resource)
        c = nullptr;
  for (SConstantBinding &b : m_appliedConstants)
    if (b.buffer == resource)
      b = {};
  m_vertexDirty = true;
}

void CGlContextExecutor::Forget(SGlView *view) {
  // A depth clear that is still pending names the view it was made through, so it is carried out
  // first, while that view can still be used.
  if (view->resource && view->resource->depthClear.view == view)
    ClearDepthNow(*view->resource);
  for (SStage &s : m_stages)
    for (SGlView *&v : s.resources)
      if (v == view)
        v = nullptr;
  for (SGlView *&v : m_uavs)
    if (v == view)
      v = nullptr;
  for (SGlView *&v : m_targets)
    if (v == view)
      v = nullptr;
  if (m_depthView == view)
    m_depthView = nullptr;
  // Framebuffers are cached under the addresses of their views. Each one whose key holds this view
  // has to go, or a later view at the same address would find a framebuffer with the old
  // attachments.
  for (auto it = m_framebuffers.begin(); it != m_framebuffers.end();) {
    if (std::find(it->first.begin(), it->first.end(), view) ==
        it->first.end()) {
      ++it;
      continue;
    }
    // Deleting the bound framebuffer makes GL fall back to framebuffer 0 by itself, and GL may
    // hand out the freed name again. Unbinding here and zeroing m_framebuffer keeps
    // BindFramebuffer from taking such a new framebuffer for the one already bound.
    if (m_framebuffer == it->second) {
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      m_framebuffer = 0;
    }
    glDeleteFramebuffers(1, &it->second);
    it = m_framebuffers.erase(it);
  }
  m_framebufferDirty = true;
  if (view->ownsTexture)
    for (GLuint &unit : m_unitTexture)
      if (unit == view->texture) {
        // The unit's number is its position in m_unitTexture, found from the address of the
        // element. The entry is cleared because GL may reuse the texture's name, which would then
        // look as if it were bound already.
        glBindTextureUnit(static_cast<GLuint>(&unit - m_unitTexture.data()), 0);
        unit = 0;
      }
}

void CGlContextExecutor::Forget(SGlShader *shader) {
  for (SStage &s : m_stages)
    if (s.shader == shader)
      s.shader = nullptr;
  // Shader objects can share one program set. A use count of 1 means this shader is the last
  // holder, so the set's programs go with it; with 2 or more, another shader still needs them and
  // the staged programs stay valid.
  if (shader->set.use_count() == 1) {
    // Its programs go: nothing may stay staged with them.
    m_appliedPrograms.fill(0);
    glUseProgramStages(m_pipeline, GL_ALL_SHADER_BITS, 0);
    glUseProgramStages(m_computePipeline, GL_ALL_SHADER_BITS, 0);
    // Each applied constant binding also points at a block inside the set's translation, which
    // goes with the set. Clearing the entries makes BindConstants upload again instead of
    // comparing with a stale address.
    for (SConstantBinding &b : m_appliedConstants)
      b = {};
  }
}

void CGlContextExecutor::Forget(SGlLayout *layout) {
  if (m_layout == layout)
    m_layout = nullptr;
  // The layout's vertex array must not stay bound once the layout is gone. With m_appliedLayout
  // null, BindVertices binds an array again at its next call, whichever layout is set by then.
  if (m_appliedLayout == layout) {
    m_appliedLayout = nullptr;
    glBindVertexArray(0);
  }
  m_vertexDirty = true;
}

void CGlContextExecutor::Forget(SGlState *state) {
  for (SStage &s : m_stages)
    for (SGlState *&sampler : s.samplers)
      if (sampler == state)
        sampler = nullptr;
  // One state can own up to three sampler names, so a unit is compared with each of them. Without
  // the test for 0, a state whose names are 0 would match the units that have no sampler.
  for (GLuint &unit : m_unitSampler)
    if (unit != 0 && (unit == state->sampler || unit == state->isotropic ||
                      unit == state->plain)) {
      glBindSampler(static_cast<GLuint>(&unit - m_unitSampler.data()), 0);
      unit = 0;
    }
  // Null is a valid applied state, the default one, so clearing the pointer alone would not force
  // a new application: the flag records that nothing known is applied.
  auto drop = [&](SGlState *&bound, SGlState *&applied, bool &flag) {
    if (bound == state)
      bound = nullptr;
    if (applied == state) {
      applied = nullptr;
      flag = false;
    }
  };
  drop(m_rasterizer, m_appliedRasterizer, m_rasterApplied);
  drop(m_depthState, m_appliedDepth, m_depthApplied);
  drop(m_blend, m_appliedBlend, m_blendApplied);
}

// Resets what is bound but sends nothing to GL. The applied copies stay as they are, because they
// still describe GL's state, and the next draw works out the differences from them.
void CGlContextExecutor::DoClearState() {
  m_layout = nullptr;
  m_vertex.fill({});
  m_index = nullptr;
  m_indexFormat = DXGI_FORMAT_UNKNOWN;
  m_indexOffset = 0;
  m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
  m_stages.fill({});
  m_uavs.fill(nullptr);
  m_targets.fill(nullptr);
  m_targetCount = 0;
  m_depthView = nullptr;
  m_viewportCount = 0;
  m_scissorCount = 0;
  m_rasterizer = m_blend = m_depthState = nullptr;
  m_blendFactor = SColor{{1.0f, 1.0f, 1.0f, 1.0f}};
  m_sampleMask = 0xFFFFFFFFu;
  m_stencilRef = 0;
  m_framebufferDirty = m_vertexDirty = m_viewportsDirty = m_scissorsDirty =
      true;
  // Blend factor, sample mask and stencil reference are not part of the state objects. ApplyStates
  // would miss a change in them if it compared pointers alone, so these flags have to be set. The
  // rasterizer has no such extra values and needs no flag.
  m_blendDirty = m_depthDirty = true;
}

// ---- Framebuffers ----

void CGlContextExecutor::Attach(GLuint framebuffer, GLenum attachment,
                                const SGlView &v) {
  // A layered view attaches the whole level, so that a geometry shader can choose the layer. Plain
  // 2D textures take the same call because GL rejects the layer variant for them; other views
  // attach their single layer.
  if (v.layered || v.target == GL_TEXTURE_2D ||
      v.target == GL_TEXTURE_2D_MULTISAMPLE)
    glNamedFramebufferTexture(framebuffer, attachment, v.texture, v.level);
  else
    glNamedFramebufferTextureLayer(framebuffer, attachment, v.texture, v.level,
                                   v.layer);
}

// Finds or makes the framebuffer for a set of views. The key is the first `count` targets, nulls
// included, followed by the depth view: targets A and null with depth D give {A, null, D}. Its
// length therefore tells the target count, and equal keys mean equal attachments. The cache owns
// the framebuffer; the caller must not delete it.
GLuint CGlContextExecutor::FramebufferFor(
    const std::array<SGlView *, kTargetSlots> &targets, UINT count,
    SGlView *depth) {
  std::vector<const SGlView *> key(targets.begin(), targets.begin() + count);
  key.push_back(depth);
  const auto known = m_framebuffers.find(key);
  if (known != m_framebuffers.end())
    return known->second;
  GLuint framebuffer = 0;
  glCreateFramebuffers(1, &framebuffer);
  GLenum buffers[kTargetSlots] = {};
  for (UINT i = 0; i < count; ++i) {
    // An empty slot keeps its place as GL_NONE, so shader output i still reaches target i: with A,
    // null, B the buffers are attachment 0, none, attachment 2.
    buffers[i] = targets[i] ? GL_COLOR_ATTACHMENT0 + i : GL_NONE;
    if (targets[i] && targets[i]->texture)
      Attach(framebuffer, GL_COLOR_ATTACHMENT0 + i, *targets[i]);
  }
  if (depth && depth->texture)
    Attach(framebuffer,
           depth->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
           *depth);
  if (count > 0)
    glNamedFramebufferDrawBuffers(framebuffer, static_cast<GLsizei>(count),
                                  buffers);
  else
    glNamedFramebufferDrawBuffer(framebuffer, GL_NONE);
  glNamedFramebufferReadBuffer(framebuffer, GL_NONE);
  // A framebuffer without attachments is incomplete in GL unless it has a default width and height
  // above zero. Giving it a size allows draws that only write unordered-access views or count
  // samples.
  if (count == 0 && !depth) {
    glNamedFramebufferParameteri(framebuffer, GL_FRAMEBUFFER_DEFAULT_WIDTH,
                                 16384);
    glNamedFramebufferParameteri(framebuffer, GL_FRAMEBUFFER_DEFAULT_HEIGHT,
                                 16384);
  }
  m_framebuffers[key] = framebuffer;
  return framebuffer;
}

void CGlContextExecutor::BindFramebuffer() {
  if (!m_framebufferDirty)
    return;
  m_framebufferDirty = false;
  const GLuint framebuffer =
      FramebufferFor(m_targets, m_targetCount, m_depthView);
  if (framebuffer != m_framebuffer) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    m_framebuffer = framebuffer;
  }
  // ApplyBlend depends on the number of targets, so a changed count sends the blend state again.
  // In a draw this has to run before ApplyStates, which acts on the flag.
  if (m_appliedTargets != m_targetCount)
    m_blendDirty = true;
}

// ---- Programs ----

void CGlContextExecutor::Report(SProgramSet &set, const std::string &message) {
  // The insert succeeds only the first time a message is seen for this set, so a condition met at
  // each draw is diagnosed once.
  if (set.reported.insert(message).second)
    m_device.Diagnose(message);
}

// Collects where the current bindings differ from what the translated shader assumes. The key
// depends on views, samplers and the geometry stage as well as on the shader, so it is worked out
// anew at each BindPrograms; an empty key selects the set's base program.
SVariantKey CGlContextExecutor::VariantKey(const SGlShader &shader) {
  SVariantKey key;
  SProgramSet &set = *shader.set;
  const SStage &stage = m_stages[shader.stage];
  for (const STexturePair &pair : set.translation.textures) {
    const SGlView *view = stage.resources[pair.textureSlot];
    if (!view)
      continue;
    const UINT samples = view->resource->desc.sampleCount;
    // For a shader that declares a multisample texture, a resource with 1 sample lists its unit
    // here, one with 2 to 4 samples changes nothing, and one with 8 sets wrapSamples.
    if (pair.multisample && samples <= 1)
      key.singleSampleUnits.push_back(pair.unit);
    if (pair.multisample && samples > 4)
      key.wrapSamples = true;
    if (pair.comparison && !view->depth) {
      // GL compares depth textures only: the program compares the texels
      // of a colour texture itself, with the bound sampler's filtering.
      SColourComparison compared;
      compared.unit = pair.unit;
      const SGlState *sampler =
          pair.samplerSlot >= 0
              ? stage.samplers[static_cast<std::size_t>(pair.samplerSlot)]
              : nullptr;
      if (sampler) {
        compared.func = static_cast<unsigned>(sampler->comparisonFunc);
        compared.minLinear = sampler->linearity.min;
        compared.magLinear = sampler->linearity.mag;
        compared.mipLinear = sampler->linearity.mip;
        compared.minLod = sampler->minLod;
        compared.maxLod = sampler->maxLod;
        compared.lodBias = sampler->lodBias;
      } else {
        // Direct3D's default sampler state: linear filtering, NEVER.
        compared.func = D3D11_COMPARISON_NEVER;
        compared.minLinear = compared.magLinear = compared.mipLinear = true;
        compared.maxLod = D3D11_FLOAT32_MAX;
      }
      compared.unorm =
          dxgi::FormatInfo(view->desc.format).kind == dxgi::FK_UNORM;
      key.colourComparisons.push_back(compared);
    }
  }
  if (shader.stage == SS_VERTEX)
    key.feedsGeometry = m_stages[SS_GEOMETRY].shader != nullptr;
  if (shader.stage == SS_COMPUTE)
    for (const SImageSlot &image : set.translation.images) {
      const SGlView *view = m_uavs[image.slot];
      if (!view)
        continue;
      const char *qualifier = GlImageQualifier(view->desc.format);
      // A new qualifier is needed only when the view's format differs from the one the translation
      // wrote. A format without a qualifier leaves the declaration as it is.
      if (qualifier && image.qualifier != qualifier)
        key.imageQualifiers.emplace_back(image.slot, qualifier);
      if (image.loaded && image.multiChannel)
        Report(set,
               "typed load of the multi-channel unordered-access view u" +
                   std::to_string(image.slot) +
                   ", which feature level 11_0 does not allow; it works here");
    }
  return key;
}

GLuint CGlContextExecutor::ProgramFor(SGlShader &shader,
                                      const SVariantKey &key) {
  SProgramSet &set = *shader.set;
  if (key.Empty())
    return set.program;
  const auto known = set.variants.find(key);
  if (known != set.variants.end())
    return known->second;
  const GLuint program = m_device.MakeProgram(
      shader.stage, VariantSource(set.translation, key), "a shader variant");
  ++m_shared.counters.variants;
  // The result is stored whatever it is. A program of 0 is thus remembered too, and the build is
  // not tried again at each draw; BindPrograms turns it into a refused draw.
  set.variants[key] = program;
  return program;
}

// Stages the programs for a draw and returns false when the draw cannot go ahead: a bound shader
// has no program, or there is no vertex shader. Stages handled before a failure stay staged, and
// m_appliedPrograms is updated one stage at a time, so the next call still compares with what GL
// has.
bool CGlContextExecutor::BindPrograms() {
  if (m_computeBound) {
    glBindProgramPipeline(m_pipeline);
    m_computeBound = false;
  }
  for (ORV_SHADER_STAGE stage : {SS_VERTEX, SS_GEOMETRY, SS_PIXEL}) {
    SGlShader *shader = m_stages[stage].shader;
    const GLuint program =
        shader ? ProgramFor(*shader, VariantKey(*shader)) : 0;
    if (shader && !program)
      return false;
    if (program == m_appliedPrograms[stage])
      continue;
    glUseProgramStages(m_pipeline, StageBit(stage), program);
    m_appliedPrograms[stage] = program;
  }
  return m_stages[SS_VERTEX].shader != nullptr;
}

// ---- Resources of a stage ----

void CGlContextExecutor::BindStageResources(ORV_SHADER_STAGE stage) {
  const SStage &s = m_stages[stage];
  assert(s.shader && "resources are bound only for a stage with a shader");
  for (const STexturePair &pair : s.shader->set->translation.textures) {
    assert(pair.textureSlot < kResourceSlots &&
           pair.samplerSlot < static_cast<int>(kSamplerSlots) &&
           pair.unit < m_unitTexture.size() &&
           "the translation pairs slots and units within their ranges");
    SGlView *view = s.resources[pair.textureSlot];
    GLuint texture = 0;
    // Contents are brought to GL before the texture is used. A missing view, or a resource that is
    // not in GL, leaves texture 0 on the unit, which also removes what an earlier draw had bound
    // there.
    if (view && view->resource->InGl()) {
      MirrorToGl(*view->resource);
      texture = view->texture;
    }
    GLuint sampler = m_dummySampler;
    if (pair.samplerSlot >= 0) {
      const SGlState *state =
          s.samplers[static_cast<std::size_t>(pair.samplerSlot)];
      // The order of these cases matters. The plain sampler comes first, under the same condition
      // by which VariantKey chose a program that compares for itself; the isotropic one serves
      // accesses that have no derivatives; the full sampler is what remains.
      if (!state)
        sampler = m_defaultSampler;
      else if (pair.comparison && view && !view->depth && state->plain)
        sampler = state->plain; // the program compares (VariantKey)
      else if (state->isotropic && !pair.derivatives)
        sampler = state->isotropic;
      else
        sampler = state->sampler;
    }
    if (m_unitTexture[pair.unit] != texture) {
      glBindTextureUnit(pair.unit, texture);
      m_unitTexture[pair.unit] = texture;
    }
    if (m_unitSampler[pair.unit] != sampler) {
      glBindSampler(pair.unit, sampler);
      m_unitSampler[pair.unit] = sampler;
    }
  }
}

void CGlContextExecutor::BindConstants(ORV_SHADER_STAGE stage) {
  const SStage &s = m_stages[stage];
  assert(s.shader && "constants are bound only for a stage with a shader");
  for (const SConstantSlot &slot : s.shader->set->translation.constants) {
    assert(slot.slot < kConstantSlots &&
           slot.binding < m_appliedConstants.size() &&
           "the translation keeps constant slots and bindings in range");
    const SGlResource *buffer = s.constants[slot.slot];
    SConstantBinding &applied = m_appliedConstants[slot.binding];
    // A buffer is uploaded again when its contents moved on, when another buffer is bound, or when
    // another shader's block layout uses the same binding, since the repacked bytes depend on that
    // layout.
    const std::uint64_t version =
        buffer && buffer->memory ? buffer->memory->Version() : 0;
    if (applied.buffer == buffer && applied.version == version &&
        applied.block == &slot.block)
      continue;
    applied = {buffer, version, &slot.block};
    std::uint8_t *out = nullptr;
    // Space is reserved for kRepackSlack bytes more than the block, but only block.size bytes are
    // bound below, so the slack is outside what the shader sees.
    const GLintptr at = m_ring.Allocate(slot.block.size + kRepackSlack, &out);
    if (buffer && buffer->memory)
      Repack(slot.block, buffer->memory->Bytes(), buffer->memory->Size(), out);
    else
      std::memset(out, 0, slot.block.size);
    glBindBufferRange(GL_UNIFORM_BUFFER, slot.binding, m_ring.Buffer(), at,
                      slot.block.size);
    ++m_shared.counters.constantUploads;
  }
}

void CGlContextExecutor::BindVertices() {
  SGlLayout *layout = m_layout;
  const GLuint vao = layout ? layout->vao : m_emptyVao;
  if (m_appliedLayout != layout || m_appliedLayout == nullptr) {
    glBindVertexArray(vao);
    m_appliedLayout = layout;
    m_appliedVertex.fill({});
    // A vertex array keeps its buffers from its last use, so nothing is known about it after a
    // switch. The highest version marks each slot as unknown: with 0, an empty slot would equal
    // the cleared entry and an old buffer would stay attached.
    m_appliedVertexVersion.fill(~std::uint64_t(0));
  }
  if (!layout)
    return;
  for (UINT slot = 0; slot < kVertexSlots; ++slot) {
    if (!layout->slots[slot])
      continue;
    SVertex &bound = m_vertex[slot];
    if (bound.buffer)
      MirrorToGl(*bound.buffer);
    // Read after MirrorToGl, so that a version which that call moves on is already seen by the
    // comparison below.
    const std::uint64_t version = bound.buffer ? bound.buffer->version : 0;
    SVertex &applied = m_appliedVertex[slot];
    if (applied.buffer == bound.buffer && applied.stride == bound.stride &&
        applied.offset == bound.offset &&
        m_appliedVertexVersion[slot] == version)
      continue;
    glVertexArrayVertexBuffer(vao, slot,
                              bound.buffer ? bound.buffer->object : 0,
                              bound.offset, static_cast<GLsizei>(bound.stride));
    applied = bound;
    m_appliedVertexVersion[slot] = version;
  }
  if (m_index) {
    // The index buffer binding is part of the vertex array object, not of the context, so it is
    // set on the array now bound instead of being compared with an applied copy.
    MirrorToGl(*m_index);
    glVertexArrayElementBuffer(vao, m_index->object);
  }
}

void CGlContextExecutor::ApplyStates() {
  // The flag tells a default state already applied from one not yet sent: in both cases the two
  // pointers can be null and equal.
  if (!m_rasterApplied || m_appliedRasterizer != m_rasterizer) {
    ApplyRasterizer(m_rasterizer ? m_rasterizer->rasterizer
                                 : DefaultRasterizer());
    m_appliedRasterizer = m_rasterizer;
    m_rasterApplied = true;
    ++m_shared.counters.stateChanges;
  }
  if (!m_depthApplied || m_appliedDepth != m_depthState || m_depthDirty) {
    ApplyDepthStencil(m_depthState ? m_depthState->depth
                                   : DefaultDepthStencil(),
                      m_stencilRef);
    m_appliedDepth = m_depthState;
    m_depthApplied = true;
    m_depthDirty = false;
    ++m_shared.counters.stateChanges;
  }
  if (!m_blendApplied || m_appliedBlend != m_blend || m_blendDirty) {
    // The target count is at least 1 here, so a depth-only draw still sets up the blend state of
    // one target. The true count is kept in m_appliedTargets for BindFramebuffer to compare with.
    ApplyBlend(m_blend ? m_blend->blend : DefaultBlend(), m_blendFactor.rgba,
               m_sampleMask, std::max(m_targetCount, 1u));
    m_appliedBlend = m_blend;
    m_appliedTargets = m_targetCount;
    m_blendApplied = true;
    m_blendDirty = false;
    ++m_shared.counters.stateChanges;
  }
  if (m_viewportsDirty) {
    m_viewportsDirty = false;
    // Direct3D 9's pixel centres lie half a pixel up and left of
    // Direct3D 11's: moving the viewport right and down by half a pixel
    // puts its integer coordinates on GL's centres, and edges through them
    // meet the same tie rule.
    const float shift = m_device.Options().integerPixelCentres ? 0.5f : 0.0f;
    for (UINT i = 0; i < m_viewportCount; ++i) {
      const D3D11_VIEWPORT &v = m_viewports[i];
      // There is no flip against the target's height: since clip-space y is negated in the
      // shaders, a TopLeftY of 100 is simply window row 100. With integer pixel centres it becomes
      // 100.5.
      glViewportIndexedf(i, v.TopLeftX + shift, v.TopLeftY + shift, v.Width,
                         v.Height);
      glDepthRangeIndexed(i, v.MinDepth, v.MaxDepth);
    }
    ++m_shared.counters.stateChanges;
  }
  if (m_scissorsDirty) {
    m_scissorsDirty = false;
    // Rectangles not set are empty, as Direct3D's are.
    for (UINT i = 0; i < std::max(m_viewportCount, 1u); ++i) {
      const D3D11_RECT r = i < m_scissorCount ? m_scissors[i] : D3D11_RECT{};
      // GL rejects negative sizes, so an inverted rectangle is made empty: left 50 and right 20
      // give -30, which becomes a width of 0.
      glScissorIndexed(i, r.left, r.top, std::max(0L, long(r.right - r.left)),
                       std::max(0L, long(r.bottom - r.top)));
    }
    ++m_shared.counters.stateChanges;
  }
}

} // namespace platform::gl::glexec

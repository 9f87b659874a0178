// ShaderTranslator.cpp: SPIRV-Cross with the bindings, block layouts and
// locations rewritten before the GLSL is written, and text variants after.
#include "platform/src/gl/ShaderTranslator.h"

#include "platform/src/gl/LevelReach.h"

#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace platform::gl {

namespace {

using spirv_cross::CompilerGLSL;
using spirv_cross::SPIRType;

// Semantics are compared without regard to case, so Locations folds them here before using them as
// map keys. The cast to unsigned char matters because std::toupper is undefined for negative
// values other than EOF.
std::string Upper(std::string text) {
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// SS_COUNT is listed so that the switch names each enumerator it handles. It ends, like a value
// outside the enumeration, at the vertex model below.
spv::ExecutionModel ModelOf(ORV_SHADER_STAGE stage) {
  switch (stage) {
  case d3d11::SS_VERTEX:
    return spv::ExecutionModelVertex;
  case d3d11::SS_GEOMETRY:
    return spv::ExecutionModelGeometry;
  case d3d11::SS_PIXEL:
    return spv::ExecutionModelFragment;
  case d3d11::SS_COMPUTE:
    return spv::ExecutionModelGLCompute;
  case d3d11::SS_COUNT:
    break;
  }
  return spv::ExecutionModelVertex;
}

// Finds the reflected resource by its SPIR-V result id. The pointer refers into `code.resources`,
// so it lasts only as long as that vector is left unchanged. Null means that reflection has no
// entry under this id.
const hlsl::BoundResource *ResourceById(const hlsl::ShaderBytecode &code,
                                        std::uint32_t id) {
  for (const hlsl::BoundResource &r : code.resources)
    if (r.spirvId == id)
      return &r;
  return nullptr;
}

// The match is exact and case-sensitive, and the first buffer of the name wins. As with
// ResourceById, the pointer refers into `code`.
const hlsl::ConstantBufferInfo *BufferNamed(const hlsl::ShaderBytecode &code,
                                            const std::string &name) {
  for (const hlsl::ConstantBufferInfo &b : code.constantBuffers)
    if (b.name == name)
      return &b;
  return nullptr;
}

// Peels one array dimension per step until the element is reached. An array type has an id of its
// own, while the member decorations belong to the structure inside it, so PatchStruct must recurse
// on the id returned here.
spirv_cross::TypeID ElementTypeOf(const CompilerGLSL &glsl,
                                  spirv_cross::TypeID type) {
  while (!glsl.get_type(type).array.empty())
    type = glsl.get_type(type).parent_type;
  return type;
}

// Writes the std140 offsets and strides of `laid` onto structure `type`.
bool PatchStruct(CompilerGLSL &glsl, spirv_cross::TypeID type,
                 const std::vector<std::uint32_t> &offsets,
                 const std::vector<SStd140Type> &members) {
  const SPIRType &s = glsl.get_type(type);
  // The members are paired by position, so a count that differs means that the reflection and the
  // module describe different structures. False makes Constants fail the translation. Members
  // patched before a nested mismatch keep their new offsets, which does not matter because nothing
  // is compiled after that failure.
  if (s.member_types.size() != members.size())
    return false;
  for (std::uint32_t i = 0; i < members.size(); ++i) {
    const spirv_cross::TypeID memberType = s.member_types[i];
    const SPIRType &m = glsl.get_type(memberType);
    const SStd140Type &laid = members[i];
    // Offsets are relative to the enclosing structure, not to the whole block. That is why the
    // recursion below passes the nested structure's own memberOffsets.
    glsl.set_member_decoration(type, i, spv::DecorationOffset, offsets[i]);
    // A matrix of one row or one column is compiled as an array of its
    // registers (see ThinMatrixRewriter.h), which keep their 16 bytes.
    if (!m.array.empty())
      glsl.set_decoration(memberType, spv::DecorationArrayStride,
                          laid.arrayStride != 0 ? laid.arrayStride : 16);
    // std140 pads each matrix column to the size of a vec4, hence the stride of 16 whatever the
    // number of rows.
    if (m.columns > 1)
      glsl.set_member_decoration(type, i, spv::DecorationMatrixStride, 16);
    // A structure or an array of structures needs its inner members patched too. The recursion
    // descends the SPIR-V type and the computed layout side by side, and a mismatch at any depth
    // fails the whole block.
    if (m.basetype == SPIRType::Struct &&
        !PatchStruct(glsl, ElementTypeOf(glsl, memberType), laid.memberOffsets,
                     laid.members))
      return false;
  }
  return true;
}

// Locations a stage variable covers: matrix columns times array length,
// without the per-vertex array of geometry-shader inputs.
std::uint32_t LocationCount(const SPIRType &type, bool perVertex) {
  // A vec4 takes 1 location and a mat4 array of length 2 takes 4 * 2 = 8. A geometry input `vec4
  // v[3]` takes 1, since its array only counts the vertices of the primitive. The max keeps a zero
  // column count or an array length of 0 from making the product zero.
  std::uint32_t count = std::max(1u, type.columns);
  const std::size_t first = perVertex ? 1 : 0;
  for (std::size_t i = first; i < type.array.size(); ++i)
    count *= std::max(1u, type.array[i]);
  return count;
}

// Looks up by the location the module was compiled with, so callers must read the decoration
// before they replace it. Null when no element of the signature has that location.
const hlsl::SignatureElement *
ElementAt(const std::vector<hlsl::SignatureElement> &list,
          std::uint32_t location) {
  for (const hlsl::SignatureElement &e : list)
    if (e.location == static_cast<std::int32_t>(location))
      return &e;
  return nullptr;
}

// This must be, character for character, the statement SPIRV-Cross writes for flip_vert_y, because
// VariantSource removes it by a text search. The geometry-shader macros reuse it so that both
// stages flip alike.
constexpr char kFlipY[] = "gl_Position.y = -gl_Position.y;";

// The search resumes behind the inserted text, so `to` may contain `from` without looping for
// ever: "EmitVertex()" becomes "gvEmitVertex()", which still holds the searched words. `from` must
// not be empty.
void ReplaceAll(std::string &text, const std::string &from,
                const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A geometry shader's vertices leave at each emit, not at the end of main.
void FlipEmittedVertices(std::string &text) {
  // The calls are renamed before the macros are inserted. The other way round, the EmitVertex
  // inside the macro bodies would be renamed as well and the macros would name themselves instead
  // of the built-in.
  ReplaceAll(text, "EmitVertex()", "gvEmitVertex()");
  ReplaceAll(text, "EmitStreamVertex(", "gvEmitStreamVertex(");
  // GLSL wants #version ahead of everything but comments and blank space, so the macros go in
  // directly behind the first line.
  const std::size_t version = text.find('\n');
  text.insert(version + 1,
              std::string("#define gvEmitVertex() { ") + kFlipY +
                  " EmitVertex(); }\n#define gvEmitStreamVertex(s) { " +
                  kFlipY + " EmitStreamVertex(s); }\n");
}

// The arguments of the call whose "(" is at `open`, and where its ")" is
// (npos when the text ends first).
std::vector<std::string> Arguments(const std::string &text, std::size_t open,
                                   std::size_t *close) {
  // Starts with one empty argument that the loop appends to, so `f()` yields one empty string, not
  // an empty list. Blanks after commas are kept: `(a, 0.0)` gives "a" and " 0.0", and callers must
  // compare with the blank included.
  std::vector<std::string> arguments(1);
  int depth = 0;
  for (std::size_t at = open + 1; at < text.size(); ++at) {
    const char c = text[at];
    // Commas inside nested parentheses or brackets belong to the argument. In `vec3(uv, z)` the
    // comma is met at depth 1 and is copied, not taken as a separator.
    if (c == '(' || c == '[')
      ++depth;
    else if ((c == ')' || c == ']') && depth > 0)
      --depth;
    else if (c == ')') {
      *close = at;
      return arguments;
    } else if (c == ',' && depth == 0) {
      arguments.emplace_back();
      continue;
    }
    arguments.back() += c;
  }
  *close = std::string::npos;
  return {};
}

// SampleCmpLevelZero reads level 0 whatever the sampler's bias: GL adds
// the bias to an explicit level, but not to the level of zero gradients
// (minus infinity, clamped to the sampler's least level). Every comparison
// read of shadow sampler `name` at the explicit level 0 becomes one with
// zero gradients of type `gradient`, as SPIRV-Cross writes it already for
// arrays.
void ReadLevelZeroWithoutBias(std::string &text, const std::string &name,
                              const std::string &gradient) {
  // A worked case: `textureLod(gvTex3, vec3(uv, z), 0.0)` with gradient "vec2" becomes
  // `textureGrad(gvTex3, vec3(uv, z), vec2(0.0), vec2(0.0))`. The offset form keeps its offset as
  // the last argument.
  const std::string zero = gradient + "(0.0)";
  for (const bool offset : {false, true}) {
    const std::string call = offset ? "textureLodOffset(" : "textureLod(";
    // The comma and blank after the name keep gvTex1 from matching a call on gvTex10.
    const std::string from = call + name + ", ";
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + 1)) {
      // An identifier character in front means that the match is the tail of a longer function
      // name, which must stay as it is.
      const char before = at > 0 ? text[at - 1] : ' ';
      if (std::isalnum(static_cast<unsigned char>(before)) || before == '_')
        continue;
      std::size_t close = 0;
      // `call` ends in "(", so at + call.size() - 1 is the index of the opening parenthesis that
      // Arguments expects.
      std::vector<std::string> args =
          Arguments(text, at + call.size() - 1, &close);
      // Only the literal " 0.0" qualifies. A level computed at run time, or another constant,
      // keeps its explicit-level call and with it the sampler's bias. A call with an unexpected
      // number of arguments is left alone too.
      if (close == std::string::npos || args.size() != (offset ? 4u : 3u) ||
          args[2] != " 0.0")
        continue;
      std::string grad = offset ? "textureGradOffset(" : "textureGrad(";
      grad += args[0] + "," + args[1] + ", " + zero + ", " + zero;
      if (offset)
        grad += "," + args[3];
      // The range runs from the function name up to and including the closing parenthesis. The
      // search then goes on at the next character, so a matching read nested in the arguments is
      // still found.
      text.replace(at, close + 1 - at, grad + ")");
    }
  }
}

// Translates one module for one stage. Run rewrites decorations in m_glsl and gathers the matching
// tables in m_out, then compiles once and edits the resulting text. The tables grow by appending
// and the decorations are changed in place, so an object serves a single Run.
class CTranslator {
public:
  // `code` and `locations` are held by reference and must outlive the object. SPIRV-Cross receives
  // its own copy of the words, so the decorations changed here never reach the caller's bytecode.
  CTranslator(const hlsl::ShaderBytecode &code, ORV_SHADER_STAGE stage,
              CSemanticLocations &locations)
      : m_code(code), m_stage(stage), m_locations(locations),
        m_glsl(std::vector<std::uint32_t>(code.spirv)) {
    m_out.stage = stage;
  }

  STranslation Run() {
    // The entry point is chosen before the resources are listed, since SPIRV-Cross works from the
    // selected one when it lists and compiles.
    SetEntryPoint();
    // Starting from the current options keeps the library's defaults for whatever is not named
    // below. Version 450 and the 420pack switch let bindings be written as layout qualifiers, and
    // separate_shader_objects lets locations stand on variables passed between stages. With
    // fixup_clipspace off, depth is not remapped in the shader.
    CompilerGLSL::Options options = m_glsl.get_common_options();
    options.version = 450;
    options.es = false;
    options.separate_shader_objects = true;
    options.enable_420pack_extension = true;
    options.vertex.fixup_clipspace = false;
    // Direct3D's clip-space y is negated where a vertex leaves for the
    // rasteriser (see the executor's clip control): by the vertex shader
    // here, dropped again in the variant that feeds a geometry shader, and
    // by the geometry shader at each vertex it emits.
    options.vertex.flip_vert_y = m_stage == d3d11::SS_VERTEX;
    m_glsl.set_common_options(options);

    // This list is taken before Textures builds the combined samplers, so its sampled_images hold
    // those the module itself declares and not the synthesised pairs.
    const spirv_cross::ShaderResources resources =
        m_glsl.get_shader_resources();
    if (!resources.storage_buffers.empty())
      return Fail("structured and byte-address buffers are not supported");
    for (const spirv_cross::Resource &r : resources.uniform_buffers)
      if (!Constants(r))
        return m_out;
    for (const spirv_cross::Resource &r : resources.storage_images)
      Image(r);
    Locations(resources.stage_inputs, true);
    Locations(resources.stage_outputs, false);
    // Locations returns nothing and reports through m_out.error, so the error text is what must be
    // checked here, before any more work is done.
    if (!m_out.error.empty())
      return m_out;
    if (!Textures(resources.sampled_images))
      return m_out;
    // Names, bindings, offsets and locations must be final by now, because they are read while the
    // text is written. An exception thrown here is caught in TranslateShader. The steps that
    // follow work on the text and find variables by the names given above.
    m_out.glsl = m_glsl.compile();
    // The gradient of a cube map is a direction of three components. Flat textures take two,
    // arrays included, since the layer has no gradient.
    for (const STexturePair &pair : m_out.textures)
      if (pair.comparison)
        ReadLevelZeroWithoutBias(
            m_out.glsl, pair.name,
            pair.dimension == hlsl::ResourceDimension::TextureCube ? "vec3"
                                                                   : "vec2");
    if (m_stage == d3d11::SS_GEOMETRY)
      FlipEmittedVertices(m_out.glsl);
    // Whether a storage image is read is taken from the written declaration. Declares also answers
    // false when it finds no declaration, so such an image counts as loaded.
    for (SImageSlot &image : m_out.images)
      image.loaded = !Declares(image.name, "writeonly");
    m_out.ok = true;
    return m_out;
  }

private:
  // Returns the member by reference. Run copies it out with `return Fail(...)`, while the bool
  // helpers drop the result and return false.
  STranslation &Fail(const std::string &error) {
    m_out.ok = false;
    m_out.error = error;
    return m_out;
  }

  // An empty entryPoint accepts the first entry point of the stage's model. When nothing matches,
  // SPIRV-Cross keeps the entry point it selected by itself.
  void SetEntryPoint() {
    const spv::ExecutionModel model = ModelOf(m_stage);
    for (const spirv_cross::EntryPoint &e :
         m_glsl.get_entry_points_and_stages())
      if (e.execution_model == model &&
          (e.name == m_code.entryPoint || m_code.entryPoint.empty())) {
        m_glsl.set_entry_point(e.name, model);
        return;
      }
  }

  bool Constants(const spirv_cross::Resource &r) {
    // Reflection is reached in two steps: the variable's id gives the bound resource, and that
    // resource's name gives the buffer layout. A failure of either leaves `info` null, and without
    // a layout the block cannot be patched.
    const hlsl::BoundResource *bound = ResourceById(m_code, r.id);
    // The binding is still the Direct3D register here. It has to be read before it is overwritten
    // below, because m_out reports both the slot and the final binding.
    const unsigned slot = m_glsl.get_decoration(r.id, spv::DecorationBinding);
    const hlsl::ConstantBufferInfo *info =
        bound ? BufferNamed(m_code, bound->name) : nullptr;
    if (!info) {
      Fail("constant buffer " + r.name + " has no reflection");
      return false;
    }
    SConstantSlot constant;
    constant.slot = slot;
    // Each stage has its own range of uniform bindings: with a stage base of 14, slot 2 would land
    // on binding 16. Two stages can thus use the same Direct3D slot for different buffers.
    constant.binding = kConstantBindingBase[m_stage] + slot;
    // The same computed layout goes into the shader's decorations and into m_out, so whoever fills
    // the buffer can place the members where the shader reads them.
    constant.block = LayOutStd140Block(*info);
    if (!PatchStruct(m_glsl, r.base_type_id, constant.block.offsets,
                     constant.block.types)) {
      Fail("constant buffer " + info->name + " does not match its reflection");
      return false;
    }
    m_glsl.set_decoration(r.id, spv::DecorationBinding, constant.binding);
    // OpenGL has no descriptor sets; the binding number alone identifies the block.
    m_glsl.unset_decoration(r.id, spv::DecorationDescriptorSet);
    m_out.constants.push_back(std::move(constant));
    return true;
  }

  void Image(const spirv_cross::Resource &r) {
    SImageSlot image;
    // Images keep their Direct3D slot as the image unit, without a base per stage. The name
    // follows from the slot, for example gvImage2 for slot 2, and later text searches rely on it.
    image.slot = m_glsl.get_decoration(r.id, spv::DecorationBinding);
    image.name = "gvImage" + std::to_string(image.slot);
    const SPIRType &type = m_glsl.get_type(r.type_id);
    image.qualifier = QualifierName(type.image.format);
    // ResourceOf may fall back on the variable's current name, so this lookup has to come before
    // set_name replaces it.
    const hlsl::BoundResource *bound = ResourceOf(r.id);
    image.multiChannel = bound && bound->components > 1;
    m_glsl.set_name(r.id, image.name);
    m_glsl.set_decoration(r.id, spv::DecorationBinding, image.slot);
    m_glsl.unset_decoration(r.id, spv::DecorationDescriptorSet);
    m_out.images.push_back(std::move(image));
  }

  // The names are the GLSL format qualifiers as they stand in the written declaration, because
  // VariantSource replaces them by text. An unlisted format gives an empty string, and
  // VariantSource leaves such an image alone.
  static std::string QualifierName(spv::ImageFormat format) {
    switch (format) {
    case spv::ImageFormatRgba32f:
      return "rgba32f";
    case spv::ImageFormatRgba16f:
      return "rgba16f";
    case spv::ImageFormatR32f:
      return "r32f";
    case spv::ImageFormatRgba8:
      return "rgba8";
    case spv::ImageFormatRgba8Snorm:
      return "rgba8_snorm";
    case spv::ImageFormatRg32f:
      return "rg32f";
    case spv::ImageFormatRg16f:
      return "rg16f";
    case spv::ImageFormatR11fG11fB10f:
      return "r11f_g11f_b10f";
    case spv::ImageFormatR16f:
      return "r16f";
    case spv::ImageFormatRgba16:
      return "rgba16";
    case spv::ImageFormatRgb10A2:
      return "rgb10_a2";
    case spv::ImageFormatRg16:
      return "rg16";
    case spv::ImageFormatRg8:
      return "rg8";
    case spv::ImageFormatR16:
      return "r16";
    case spv::ImageFormatR8:
      return "r8";
    case spv::ImageFormatRgba16Snorm:
      return "rgba16_snorm";
    case spv::ImageFormatRg16Snorm:
      return "rg16_snorm";
    case spv::ImageFormatRg8Snorm:
      return "rg8_snorm";
    case spv::ImageFormatR16Snorm:
      return "r16_snorm";
    case spv::ImageFormatR8Snorm:
      return "r8_snorm";
    case spv::ImageFormatRgba32i:
      return "rgba32i";
    case spv::ImageFormatRgba16i:
      return "rgba16i";
    case spv::ImageFormatRgba8i:
      return "rgba8i";
    case spv::ImageFormatR32i:
      return "r32i";
    case spv::ImageFormatRg32i:
      return "rg32i";
    case spv::ImageFormatRg16i:
      return "rg16i";
    case spv::ImageFormatRg8i:
      return "rg8i";
    case spv::ImageFormatR16i:
      return "r16i";
    case spv::ImageFormatR8i:
      return "r8i";
    case spv::ImageFormatRgba32ui:
      return "rgba32ui";
    case spv::ImageFormatRgba16ui:
      return "rgba16ui";
    case spv::ImageFormatRgba8ui:
      return "rgba8ui";
    case spv::ImageFormatR32ui:
      return "r32ui";
    case spv::ImageFormatRgb10a2ui:
      return "rgb10_a2ui";
    case spv::ImageFormatRg32ui:
      return "rg32ui";
    case spv::ImageFormatRg16ui:
      return "rg16ui";
    case spv::ImageFormatRg8ui:
      return "rg8ui";
    case spv::ImageFormatR16ui:
      return "r16ui";
    case spv::ImageFormatR8ui:
      return "r8ui";
    default:
      return "";
    }
  }

  void Locations(const spirv_cross::SmallVector<spirv_cross::Resource> &list,
                 bool inputs) {
    // Vertex inputs are numbered apart from varyings, as they are fed by vertex attributes and not
    // by another stage.
    const bool vertexInputs = inputs && m_stage == d3d11::SS_VERTEX;
    const bool targets = !inputs && m_stage == d3d11::SS_PIXEL;
    // Pixel outputs keep the locations they were compiled with, which are their render-target
    // numbers. Compute shaders have no stage variables to connect.
    if (targets || m_stage == d3d11::SS_COMPUTE)
      return;
    const bool perVertex = inputs && m_stage == d3d11::SS_GEOMETRY;
    for (const spirv_cross::Resource &r : list) {
      // Built-ins such as the position carry no location and are matched by the language itself,
      // so they are passed over.
      if (!m_glsl.has_decoration(r.id, spv::DecorationLocation))
        continue;
      const std::uint32_t location =
          m_glsl.get_decoration(r.id, spv::DecorationLocation);
      // The signature is searched with the location the module was compiled with. From the
      // semantic found there comes the shared location that replaces it.
      const hlsl::SignatureElement *e =
          ElementAt(inputs ? m_code.inputs : m_code.outputs, location);
      if (!e) {
        m_out.error = "stage variable " + r.name + " at location " +
                      std::to_string(location) + " has no semantic";
        return;
      }
      const std::uint32_t count =
          LocationCount(m_glsl.get_type(r.type_id), perVertex);
      const std::string semantic = Upper(e->semanticName);
      // Both maps live in the CSemanticLocations given by the caller. Stages translated with the
      // same object get the same location for the same semantic, which is what connects an output
      // to the next stage's input.
      const int mapped =
          vertexInputs
              ? m_locations.VertexInput(semantic, e->semanticIndex, count)
              : m_locations.Varying(semantic, e->semanticIndex, count);
      // A negative result means that the location space is exhausted. The variable keeps its old
      // location, and the error ends Run before anything is compiled.
      if (mapped < 0) {
        m_out.error = "no location is left for semantic " + semantic +
                      std::to_string(e->semanticIndex);
        return;
      }
      m_glsl.set_decoration(r.id, spv::DecorationLocation,
                            static_cast<std::uint32_t>(mapped));
      if (vertexInputs)
        m_out.vertexInputs.push_back({semantic, e->semanticIndex, mapped});
    }
  }

  // The pairs SPIRV-Cross combines from separate textures and samplers,
  // then the samplers declared combined (a Direct3D 9 sampler2D), whose
  // sampler state sits in the slot of their texture.
  bool
  Textures(const spirv_cross::SmallVector<spirv_cross::Resource> &combined) {
    // SPIRV-Cross needs the dummy before the pairs are built: a texture that is fetched without a
    // sampler still has to be combined with one in GLSL. The id is kept to recognise those pairs
    // below.
    const spirv_cross::VariableID dummy =
        m_glsl.build_dummy_sampler_for_combined_images();
    m_glsl.build_combined_image_samplers();
    for (const spirv_cross::CombinedImageSampler &c :
         m_glsl.get_combined_image_samplers()) {
      const unsigned textureSlot =
          m_glsl.get_decoration(c.image_id, spv::DecorationBinding);
      // -1 marks a pair without a real sampler, as slot 0 is a valid sampler. For the reach
      // queries the same case is passed as sampler id 0, which CLevelReach takes to mean a fetch.
      const int samplerSlot = c.sampler_id != dummy
                                  ? static_cast<int>(m_glsl.get_decoration(
                                        c.sampler_id, spv::DecorationBinding))
                                  : -1;
      if (!AddTexturePair(c.combined_id, c.image_id,
                          c.sampler_id != dummy ? std::uint32_t(c.sampler_id)
                                                : 0u,
                          textureSlot, samplerSlot))
        return false;
    }
    // For a combined variable, image and sampler are the same id. CLevelReach records these reads
    // as such a pair, so passing r.id twice finds them.
    for (const spirv_cross::Resource &r : combined) {
      const unsigned slot = m_glsl.get_decoration(r.id, spv::DecorationBinding);
      if (!AddTexturePair(r.id, r.id, r.id, slot, static_cast<int>(slot)))
        return false;
    }
    return true;
  }

  // Gives the combined sampler `id` the next texture unit of the stage.
  bool AddTexturePair(spirv_cross::VariableID id, spirv_cross::VariableID image,
                      std::uint32_t sampler, unsigned textureSlot,
                      int samplerSlot) {
    // Units are dealt in order of arrival, so the position in m_out.textures plus the stage's base
    // is the unit. With a base of 32, the second pair would get unit 33 and the name gvTex33.
    const unsigned next = static_cast<unsigned>(m_out.textures.size());
    // The comma expression records the error first and then yields false, which stops Textures and
    // Run.
    if (next == kTextureUnitsPerStage)
      return Fail("more than 32 texture and sampler pairs in one stage"), false;
    STexturePair pair;
    pair.unit = kTextureUnitBase[m_stage] + next;
    pair.name = "gvTex" + std::to_string(pair.unit);
    pair.textureSlot = textureSlot;
    pair.samplerSlot = samplerSlot;
    const SPIRType &type = m_glsl.get_type_from_variable(id);
    pair.comparison = type.image.depth;
    pair.multisample = type.image.ms;
    // These ids are those of the original module, which m_reach scanned. The id of a synthesised
    // pair would not be known there, so the image and the sampler are passed instead of `id`.
    pair.readsLevels = m_reach.Reaches(image, sampler);
    pair.derivatives = m_reach.Derives(image, sampler);
    // For a combined variable `image` and `id` are the same, so the lookup by name must happen
    // before set_name below. If nothing is found, the dimension keeps its default.
    if (const hlsl::BoundResource *r = ResourceOf(image))
      pair.dimension = r->dimension;
    m_out.hasMultisampleFetch = m_out.hasMultisampleFetch || pair.multisample;
    m_glsl.set_name(id, pair.name);
    m_glsl.set_decoration(id, spv::DecorationBinding, pair.unit);
    m_out.textures.push_back(std::move(pair));
    return true;
  }

  // The reflected resource of a variable; a texture read through a
  // comparison sampler and another way has two variables of its name.
  const hlsl::BoundResource *ResourceOf(spirv_cross::VariableID id) const {
    // The id is tried first because it is exact. The name serves a second variable of the same
    // texture, whose id reflection does not list.
    if (const hlsl::BoundResource *r = ResourceById(m_code, id))
      return r;
    const std::string &name = m_glsl.get_name(id);
    // The check for an empty name keeps an unnamed variable from matching an unnamed resource.
    for (const hlsl::BoundResource &r : m_code.resources)
      if (!name.empty() && r.name == name)
        return &r;
    return nullptr;
  }

  // True when the declaration of `name` in the text holds `word`.
  bool Declares(const std::string &name, const std::string &word) const {
    const std::string &text = m_out.glsl;
    // The leading blank and the semicolon pin the match to a declaration: " gvImage1;" matches
    // neither gvImage12 nor a use of the image inside a call.
    const std::size_t at = text.find(" " + name + ";");
    if (at == std::string::npos)
      return false;
    const std::size_t lineStart = text.rfind('\n', at);
    const std::string line =
        text.substr(lineStart == std::string::npos ? 0 : lineStart + 1,
                    at - (lineStart == std::string::npos ? 0 : lineStart + 1));
    return line.find(word) != std::string::npos;
  }

  const hlsl::ShaderBytecode &m_code;
  ORV_SHADER_STAGE m_stage;
  CSemanticLocations &m_locations;
  CompilerGLSL m_glsl;
  // Initialised from m_code, so it must stay declared after it: members are initialised in the
  // order of their declaration. It scans the caller's words, whose ids SPIRV-Cross keeps.
  CLevelReach m_reach{m_code.spirv};
  STranslation m_out;
};

// Replaces the first `from` in the line that declares `name`.
void ReplaceInDeclaration(std::string &text, const std::string &name,
                          const std::string &from, const std::string &to) {
  const std::size_t at = text.find(" " + name + ";");
  if (at == std::string::npos)
    return;
  const std::size_t lineStart = text.rfind('\n', at);
  const std::size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
  // The search starts at the line's first character and a hit counts only before the name, so the
  // same word further down the text is never touched. If either is missing, the text stays as it
  // was.
  const std::size_t found = text.find(from, begin);
  if (found != std::string::npos && found < at)
    text.replace(found, from.size(), to);
}

// `value` as a GLSL float literal; levels of detail beyond +-1000 reach no
// level of any texture, and a NaN counts as 0.
std::string LodLiteral(float value) {
  // NaN is handled first because std::clamp compares, and comparisons with NaN are false, so it
  // would pass through unchanged.
  if (std::isnan(value))
    value = 0.0f;
  value = std::clamp(value, -1000.0f, 1000.0f);
  char text[32];
  // Nine significant digits are enough to restore any 32-bit float exactly.
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  std::string literal = text;
  // A plain integer would be an int in GLSL and could fail to match the overloads of min and max,
  // so 0 becomes "0.0". A maximum level of FLT_MAX is clamped and written "1000.0", while "1e-05"
  // is already a float literal.
  if (literal.find_first_of(".e") == std::string::npos)
    literal += ".0";
  return literal;
}

// The test of a Direct3D comparison function: passes when the reference r
// stands so to the texel d.
std::string ComparisonTest(unsigned func) {
  // The texts use the parameter names r and d of the generated test function, so they must change
  // together with it. D3D11_COMPARISON_NEVER and unknown values share the default, which never
  // passes.
  switch (func) {
  case D3D11_COMPARISON_LESS:
    return "r < d";
  case D3D11_COMPARISON_EQUAL:
    return "r == d";
  case D3D11_COMPARISON_LESS_EQUAL:
    return "r <= d";
  case D3D11_COMPARISON_GREATER:
    return "r > d";
  case D3D11_COMPARISON_NOT_EQUAL:
    return "!(r == d)";
  case D3D11_COMPARISON_GREATER_EQUAL:
    return "r >= d";
  case D3D11_COMPARISON_ALWAYS:
    return "true";
  default:
    return "false";
  }
}

// The functions by which the program compares the texels of the colour
// texture at `compared.unit` (a 2D texture or array): each read of the
// shadow sampler becomes the same call with the prefix "gvCmp<unit>_".
// A read compares every texel it filters and filters the results: point or
// bilinear within a level (texels are read at their centres, where either
// filter of the sampler gives the texel itself, with its addressing), and
// between two levels when the mip filter is linear. Gathers compare the
// four texels they read.
std::string ComparisonFunctions(const SColourComparison &compared, bool array,
                                bool fragment) {
  // Each unit gets its own set of functions, because the comparison, filters and level limits are
  // written in as constants. The coordinates follow the shadow calls they replace: (x, y,
  // reference) for a 2D texture and (x, y, layer, reference) for an array.
  const std::string p = "gvCmp" + std::to_string(compared.unit) + "_";
  const std::string sampler = array ? "sampler2DArray" : "sampler2D";
  const std::string coord = array ? "vec4" : "vec3";
  const std::string ref = array ? "c.w" : "c.z";
  const std::string at = array ? "vec3(X, c.z)" : "X";
  // Puts the coordinate expression in place of the X in `at`, keeping the layer for arrays, and
  // wraps the read in the test. Its text refers to s, c, l and r, so it is valid only inside the
  // generated level function.
  auto fetch = [&](const std::string &where) {
    std::string text = at;
    text.replace(text.find('X'), 1, where);
    return p + "test(textureLod(s, " + text + ", l).r, r)";
  };
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  std::string t;
  // For unorm formats the reference is limited to the range the texels can hold. With LESS_EQUAL
  // and a texel of 1.0, a reference of 1.2 becomes 1.0 and passes; unclamped it would fail.
  t += "float " + p + "test(float d, float r) { ";
  if (compared.unorm)
    t += "r = clamp(r, 0.0, 1.0); ";
  t += "return (" + ComparisonTest(compared.func) + ") ? 1.0 : 0.0; }\n";
  // `l` must be a whole level. Bilinear example: in a level 4 texels wide, c.x = 0.5 gives t =
  // 1.5, so i = 1 and f = 0.5. The reads go to the centres 1.5 / 4 = 0.375 and 2.5 / 4 = 0.625,
  // and the two results are mixed equally. The offset is added in texels, before the division by
  // the size.
  t += "float " + p + "level(" + sampler + " s, " + coord +
       " c, float l, bool linear, ivec2 o) {\n"
       "  vec2 size = vec2(textureSize(s, int(l)).xy);\n"
       "  float r = " +
       ref +
       ";\n"
       "  if (!linear) return " +
       fetch("(floor(c.xy * size) + vec2(o) + 0.5) / size") +
       ";\n"
       "  vec2 t = c.xy * size - 0.5;\n"
       "  vec2 i = floor(t) + vec2(o);\n"
       "  vec2 f = t - floor(t);\n"
       "  float a = " +
       fetch("(i + vec2(0.5, 0.5)) / size") +
       ";\n  float b = " + fetch("(i + vec2(1.5, 0.5)) / size") +
       ";\n  float e = " + fetch("(i + vec2(0.5, 1.5)) / size") +
       ";\n  float g = " + fetch("(i + vec2(1.5, 1.5)) / size") +
       ";\n"
       "  return mix(mix(a, b, f.x), mix(e, g, f.x), f.y);\n}\n";
  // The bias is added first, then the sampler's limits apply. That biased level chooses between
  // the magnifying filter, at or below 0, and the minifying one. Only afterwards is it clamped to
  // the levels the texture has, for the reads themselves.
  t += "float " + p + "lod(" + sampler + " s, " + coord +
       " c, float lod, ivec2 o) {\n"
       "  lod = min(max(lod + " +
       LodLiteral(compared.lodBias) + ", " + LodLiteral(compared.minLod) +
       "), " + LodLiteral(compared.maxLod) +
       ");\n"
       "  bool linear = lod <= 0.0 ? " +
       b(compared.magLinear) + " : " + b(compared.minLinear) +
       ";\n"
       "  float last = float(textureQueryLevels(s) - 1);\n"
       "  float l = clamp(lod, 0.0, last);\n";
  // With l = 1.7 the linear mip filter mixes levels 1 and 2 with weight 0.7, and the point filter
  // reads level floor(2.2) = 2. The test l > l0 spares the second level's reads when l is whole,
  // and min with `last` keeps the level in the texture.
  if (compared.mipLinear)
    t += "  float l0 = floor(l);\n"
         "  float v = " +
         p +
         "level(s, c, l0, linear, o);\n"
         "  if (l > l0) v = mix(v, " +
         p +
         "level(s, c, min(l0 + 1.0, last), linear, o), l - l0);\n"
         "  return v;\n}\n";
  else
    t += "  return " + p +
         "level(s, c, min(floor(l + 0.5), last), linear, o);\n}\n";
  // textureQueryLod needs screen-space derivatives, which only the fragment stage has. Elsewhere
  // an implicit level is written as 0.0.
  const std::string implicit =
      fragment ? "textureQueryLod(s, c.xy).y" : std::string("0.0");
  // Gradients of 2 texels per pixel give log2(2) = 1. Zero gradients have no logarithm, so -2000
  // stands in for minus infinity: even with the largest bias of 1000 it is -1000, not above any
  // minLod that LodLiteral can write. The reads made by ReadLevelZeroWithoutBias therefore end at
  // the sampler's least level.
  t += "float " + p + "gradLod(" + sampler +
       " s, vec2 dx, vec2 dy) {\n"
       "  vec2 size = vec2(textureSize(s, 0).xy);\n"
       "  float rho = max(length(dx * size), length(dy * size));\n"
       "  return rho > 0.0 ? log2(rho) : -2000.0;\n}\n";
  // From here on, each function carries the name and parameter order of the GLSL call it stands in
  // for. ReplaceCalls can then redirect a read by putting the prefix in front, without touching
  // its arguments.
  t += "float " + p + "texture(" + sampler + " s, " + coord + " c) { return " +
       p + "lod(s, c, " + implicit + ", ivec2(0)); }\n";
  t += "float " + p + "textureOffset(" + sampler + " s, " + coord +
       " c, ivec2 o) { return " + p + "lod(s, c, " + implicit + ", o); }\n";
  t += "float " + p + "textureLod(" + sampler + " s, " + coord +
       " c, float l) { return " + p + "lod(s, c, l, ivec2(0)); }\n";
  t += "float " + p + "textureLodOffset(" + sampler + " s, " + coord +
       " c, float l, ivec2 o) { return " + p + "lod(s, c, l, o); }\n";
  t += "float " + p + "textureGrad(" + sampler + " s, " + coord +
       " c, vec2 dx, vec2 dy) { return " + p + "lod(s, c, " + p +
       "gradLod(s, dx, dy), ivec2(0)); }\n";
  t += "float " + p + "textureGradOffset(" + sampler + " s, " + coord +
       " c, vec2 dx, vec2 dy, ivec2 o) { return " + p + "lod(s, c, " + p +
       "gradLod(s, dx, dy), o); }\n";
  const std::string gatherCoord = array ? "vec3" : "vec2";
  // Shared tail of the gather functions: it expects the four texels in v and the reference in r,
  // and it also closes the function body.
  const std::string compare4 = "return vec4(" + p + "test(v.x, r), " + p +
                               "test(v.y, r), " + p + "test(v.z, r), " + p +
                               "test(v.w, r)); }\n";
  // A shadow gather takes the reference as its third argument, where a colour gather takes the
  // component. The function accepts the former and asks for component 0.
  t += "vec4 " + p + "textureGather(" + sampler + " s, " + gatherCoord +
       " c, float r) { vec4 v = textureGather(s, c, 0); " + compare4;
  t += "vec4 " + p + "textureGatherOffset(" + sampler + " s, " + gatherCoord +
       " c, float r, ivec2 o) { vec4 v = textureGatherOffset(s, c, o, 0); " +
       compare4;
  // Four offsets: each component is the first texel of its own footprint,
  // as the comparison gather of a depth texture reads it.
  t += "vec4 " + p + "textureGatherOffsets(" + sampler + " s, " + gatherCoord +
       " c, float r, ivec2 o[4]) { vec4 v = vec4("
       "textureGatherOffset(s, c, o[0], 0).w, "
       "textureGatherOffset(s, c, o[1], 0).w, "
       "textureGatherOffset(s, c, o[2], 0).w, "
       "textureGatherOffset(s, c, o[3], 0).w); " +
       compare4;
  return t;
}

// Where functions can go: after the directives at the top of the text.
std::size_t AfterDirectives(const std::string &text) {
  std::size_t at = 0;
  // #extension lines must stand before any other code, so functions go after the leading run of
  // lines that begin with '#'. The first line that begins otherwise, even a blank one, ends the
  // run.
  while (at < text.size() && text[at] == '#') {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos)
      return text.size();
    at = end + 1;
  }
  return at;
}

// True when the line that declares `name` holds `word` before the name.
bool Declares(const std::string &text, const std::string &name,
              const std::string &word) {
  const std::size_t at = text.find(" " + name + ";");
  if (at == std::string::npos)
    return false;
  const std::size_t lineStart = text.rfind('\n', at);
  const std::size_t begin = lineStart == std::string::npos ? 0 : lineStart + 1;
  // `word` is accepted only between the start of the line and the name. Callers pass the sampler
  // type with its trailing blank, so that "sampler2DShadow " is matched as a whole type name.
  const std::size_t found = text.find(word, begin);
  return found != std::string::npos && found < at;
}

// Renames every call `call(name, ` to `<prefix>call(name, `.
void ReplaceCalls(std::string &text, const std::string &call,
                  const std::string &name, const std::string &prefix) {
  // For gvTex3, `textureLod(gvTex3, ` becomes `gvCmp3_textureLod(gvTex3, `. The parenthesis in the
  // pattern keeps "texture" from matching textureLod, and the search resumes behind the inserted
  // prefix and the call, so no call is prefixed twice.
  const std::string from = call + "(" + name + ", ";
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + prefix.size() + from.size())) {
    const char before = at > 0 ? text[at - 1] : ' ';
    if (std::isalnum(static_cast<unsigned char>(before)) || before == '_')
      continue;
    text.insert(at, prefix);
  }
}

} // namespace

// Returns the first of `count` consecutive locations, or -1. A semantic seen before gets the
// location it was first given, which lets two stages agree. On failure nothing is recorded, so a
// smaller request can still succeed.
int CSemanticLocations::Varying(const std::string &name, std::uint32_t index,
                                std::uint32_t count) {
  // These texture coordinates sit at their own index, without the map or the counter. The whole
  // range must fit: TEXCOORD15 with count 2 ends at 17 and is allotted like any other semantic.
  if (name == "TEXCOORD" && index + count <= 16)
    return static_cast<int>(index);
  const auto known = m_varyings.find({name, index});
  if (known != m_varyings.end())
    return known->second;
  if (m_nextVarying + static_cast<int>(count) > kMaxVaryingLocations)
    return -1;
  const int first = m_nextVarying;
  // Each covered index is recorded, not just the first. If COLOR0 with count 2 is placed at 20,
  // COLOR1 is known at 21 and the counter moves to 22, so a stage that declares COLOR1 by itself
  // still finds it.
  for (std::uint32_t i = 0; i < count; ++i)
    m_varyings.emplace(std::pair{name, index + i}, first + static_cast<int>(i));
  m_nextVarying += static_cast<int>(count);
  return first;
}

// Works as Varying does, but with its own map, counter and limit, and without fixed places for
// texture coordinates. The same semantic can therefore have one location as a vertex attribute and
// another between stages.
int CSemanticLocations::VertexInput(const std::string &name,
                                    std::uint32_t index, std::uint32_t count) {
  const auto known = m_inputs.find({name, index});
  if (known != m_inputs.end())
    return known->second;
  if (m_nextInput + static_cast<int>(count) > kMaxVertexInputs)
    return -1;
  const int first = m_nextInput;
  for (std::uint32_t i = 0; i < count; ++i)
    m_inputs.emplace(std::pair{name, index + i}, first + static_cast<int>(i));
  m_nextInput += static_cast<int>(count);
  return first;
}

STranslation TranslateShader(const hlsl::ShaderBytecode &code,
                             ORV_SHADER_STAGE stage,
                             CSemanticLocations &locations) {
  // SPIRV-Cross reports modules it cannot handle by throwing, while parsing in the constructor as
  // well as in Run, so both are inside the try. Locations handed out before the exception remain
  // taken in `locations`.
  try {
    return CTranslator(code, stage, locations).Run();
  } catch (const std::exception &e) {
    STranslation failed;
    failed.stage = stage;
    failed.error = std::string("SPIRV-Cross: ") + e.what();
    return failed;
  }
}

// Derives a variant by editing a copy of the translated text; `translation` itself stays unchanged
// and can serve further keys. The edits find variables by the names recorded in the translation.
std::string VariantSource(const STranslation &translation,
                          const SVariantKey &key) {
  std::string text = translation.glsl;
  // The closing parenthesis is part of the search, so "rgba8)" does not match inside
  // "rgba8_snorm)". It relies on the format being the last entry of the layout qualifier.
  for (const auto &[slot, qualifier] : key.imageQualifiers)
    for (const SImageSlot &image : translation.images)
      if (image.slot == slot && !image.qualifier.empty())
        ReplaceInDeclaration(text, image.name, image.qualifier + ")",
                             qualifier + ")");
  // Only the declaration needs editing, since both forms of texelFetch take an int as third
  // argument: the sample for sampler2DMS, the level for sampler2D. The trailing blank keeps
  // sampler2DMSArray out.
  for (unsigned unit : key.singleSampleUnits)
    for (const STexturePair &pair : translation.textures)
      if (pair.unit == unit)
        ReplaceInDeclaration(text, pair.name, "sampler2DMS ", "sampler2D ");
  // The geometry shader flips y at its own emits, so a flip left here would hand it positions that
  // are already negated.
  if (key.feedsGeometry)
    ReplaceAll(text, kFlipY, "");
  std::string functions;
  for (const SColourComparison &compared : key.colourComparisons)
    for (const STexturePair &pair : translation.textures) {
      if (pair.unit != compared.unit || !pair.comparison)
        continue;
      // This must be read before the declaration is rewritten, because the rewrite removes the
      // word looked for. Shadow samplers of other shapes, such as cubes, match neither test and
      // keep their hardware comparison.
      const bool array = Declares(text, pair.name, "sampler2DArrayShadow ");
      if (!array && !Declares(text, pair.name, "sampler2DShadow "))
        continue;
      // The texture now holds colour, so the sampler must lose its Shadow type. Its reads no
      // longer fit the built-in functions after that, which is why the calls are redirected right
      // below.
      ReplaceInDeclaration(text, pair.name,
                           array ? "sampler2DArrayShadow " : "sampler2DShadow ",
                           array ? "sampler2DArray " : "sampler2D ");
      const std::string prefix = "gvCmp" + std::to_string(pair.unit) + "_";
      for (const char *call :
           {"texture", "textureOffset", "textureLod", "textureLodOffset",
            "textureGrad", "textureGradOffset", "textureGather",
            "textureGatherOffset", "textureGatherOffsets"})
        ReplaceCalls(text, call, pair.name, prefix);
      // The functions are collected and inserted once, after the loop, so the searches for further
      // units run over the shader's own text. The stage is passed on because only pixel shaders
      // can derive an implicit level.
      functions += ComparisonFunctions(compared, array,
                                       translation.stage == d3d11::SS_PIXEL);
    }
  if (!functions.empty())
    text.insert(AfterDirectives(text), functions);
  if (key.wrapSamples) {
    // Every fetch from a multisample texture reads sample i & 3.
    for (const STexturePair &pair : translation.textures) {
      if (!pair.multisample)
        continue;
      const std::string call = "texelFetch(" + pair.name + ", ";
      for (std::size_t at = text.find(call); at != std::string::npos;
           at = text.find(call, at + 1))
        text.replace(at, call.size(), "gvFetchWrapped(" + pair.name + ", ");
    }
    // The macro is added after the calls have been renamed, so its own texelFetch stays the
    // built-in. Sample 5 reads 5 & 3 = 1, and the parentheses around i keep an expression such as
    // a + b together under the mask.
    const std::size_t version = text.find('\n');
    text.insert(version + 1,
                "#define gvFetchWrapped(s, p, i) texelFetch(s, p, (i) & 3)\n");
  }
  return text;
}

} // namespace platform::gl

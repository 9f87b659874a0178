// Direct3D9Analysis.cpp: uniform parameters, explicit registers, sampler
// pairs and the constructs Shader Models 2 and 3 lack.
#include "platform/src/d3dx9/Direct3D9Analysis.h"

// The HLSL fields of glslang's types are only declared with ENABLE_HLSL,
// with which Debian's glslang is built.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/MachineIndependent/localintermediate.h>
#include <spirv_cross/spirv_cross.hpp>

#include <map>
#include <set>

namespace platform::d3dx9 {

namespace {

// The front end shifts each register class's bindings by a multiple of
// this (register(s2) of a sampler is binding 2002): the remainder is the
// register.
constexpr int kBindingBaseStep = 1000;
// One float4 register holds 16 bytes, so a byte offset inside the globals block divided by this
// gives the register number.
constexpr std::uint32_t kRegisterBytes = 16;

// Gives null both for a tree without a root and for a root that is not an aggregate, so callers
// test the result once before walking its sequence.
const glslang::TIntermAggregate *
RootAggregate(const glslang::TIntermediate &im) {
  TIntermNode *root = im.getTreeRoot();
  return root ? root->getAsAggregate() : nullptr;
}

// Adds the names of the entry function's uniform parameters to the set by reading the function
// definition in the tree. A missing tree or entry leaves the set as it was.
void FindParameters(const glslang::TIntermediate &im,
                    const std::string &entryPoint,
                    std::set<std::string> &parameters) {
  const glslang::TIntermAggregate *root = RootAggregate(im);
  if (!root)
    return;
  // glslang renames the entry function "@" + name and wraps it.
  const std::string prefix = "@" + entryPoint + "(";
  // The opening parenthesis in the prefix ends the name: for entry "Main" it matches "@Main(" but
  // not "@MainLit(". What follows it in glslang's mangled name encodes the parameter types, so the
  // comparison stops there and overloads match too.
  for (TIntermNode *node : root->getSequence()) {
    const glslang::TIntermAggregate *f = node->getAsAggregate();
    if (!f || f->getOp() != glslang::EOpFunction ||
        f->getName().compare(0, prefix.size(), prefix.c_str()) != 0 ||
        f->getSequence().empty())
      continue;
    // In glslang's tree the first child of a function definition is its parameter list and the
    // body follows, which is why an empty sequence is ruled out before front() is called.
    const glslang::TIntermAggregate *params =
        f->getSequence().front()->getAsAggregate();
    if (!params || params->getOp() != glslang::EOpParameters)
      continue;
    for (TIntermNode *p : params->getSequence()) {
      const glslang::TIntermSymbol *s = p->getAsSymbolNode();
      // Parameters with another storage class, such as stage inputs, are not constants and stay
      // out of the set.
      if (s && s->getQualifier().storage == glslang::EvqUniform)
        parameters.insert(s->getName().c_str());
    }
  }
}

// Finds the node where glslang gathers the module's global symbols. FindDeclarations takes both
// the register bindings and the declaration order from it.
const glslang::TIntermAggregate *
LinkerObjects(const glslang::TIntermediate &im) {
  const glslang::TIntermAggregate *root = RootAggregate(im);
  if (!root)
    return nullptr;
  for (TIntermNode *node : root->getSequence()) {
    const glslang::TIntermAggregate *a = node->getAsAggregate();
    if (a && a->getOp() == glslang::EOpLinkerObjects)
      return a;
  }
  return nullptr;
}

// A binding of 2002 gives 2002 % 1000 = 2. A symbol without a binding gives kNoBindPoint, which
// must stay distinct from register 0.
std::uint32_t ExplicitRegister(const glslang::TQualifier &q) {
  if (!q.hasBinding())
    return kNoBindPoint;
  return static_cast<std::uint32_t>(q.layoutBinding % kBindingBaseStep);
}

// Facts about separate textures and samplers, keyed by name. They are kept until FindPairs knows
// which texture is sampled with which sampler; a combined sampler needs no partner and goes
// straight into the uses.
struct Declarations {
  std::map<std::string, std::uint32_t> textureOrder;
  std::map<std::string, std::uint32_t> samplerRegisters;
};

void FindDeclarations(const glslang::TIntermediate &im, Direct3D9Uses &uses,
                      Declarations &declarations) {
  const glslang::TIntermAggregate *objects = LinkerObjects(im);
  if (!objects)
    return;
  // Combined samplers and separate textures share this counter, so both kinds can later be sorted
  // into one declaration sequence. Pure samplers do not advance it: texture A, sampler S, texture
  // B gives A order 0 and B order 1.
  std::uint32_t order = 0;
  for (TIntermNode *node : objects->getSequence()) {
    const glslang::TIntermSymbol *symbol = node->getAsSymbolNode();
    if (!symbol)
      continue;
    const glslang::TType &t = symbol->getType();
    const std::string name = symbol->getName().c_str();
    if (t.getBasicType() == glslang::EbtBlock &&
        std::string(t.getTypeName().c_str()) == "$Global") {
      // Register numbers of loose constants arrive as member offsets of this block. Offset 32
      // gives register 2; offset 20 lies inside a register and is passed over, so that constant is
      // placed automatically later.
      for (const glslang::TTypeLoc &m : *t.getStruct()) {
        const glslang::TQualifier &q = m.type->getQualifier();
        if (q.hasOffset() && q.layoutOffset >= 0 &&
            q.layoutOffset % kRegisterBytes == 0)
          uses.explicitRegisters[m.type->getFieldName().c_str()] =
              static_cast<std::uint32_t>(q.layoutOffset) / kRegisterBytes;
      }
      continue;
    }
    if (t.getBasicType() != glslang::EbtSampler)
      continue;
    const glslang::TSampler &s = t.getSampler();
    if (s.isCombined()) {
      SamplerUse use;
      use.texture = name;
      use.order = order++;
      use.explicitRegister = ExplicitRegister(t.getQualifier());
      uses.samplers.push_back(std::move(use));
    } else if (s.isPureSampler()) {
      declarations.samplerRegisters[name] = ExplicitRegister(t.getQualifier());
    } else if (s.isTexture()) {
      declarations.textureOrder[name] = order++;
    }
  }
}

// Appends one use for each distinct texture and sampler pair in the SPIR-V, joined by name to what
// the tree told about each half. The names in both sources must therefore agree for the order and
// register to be found.
void FindPairs(spirv_cross::Compiler &compiler,
               const Declarations &declarations, Direct3D9Uses &uses) {
  // This call fills the list read below and changes the compiler object, hence the non-const
  // reference. Without it the list would be empty.
  compiler.build_combined_image_samplers();
  std::set<std::pair<std::string, std::string>> seen;
  for (const spirv_cross::CombinedImageSampler &c :
       compiler.get_combined_image_samplers()) {
    SamplerUse use;
    use.texture = compiler.get_name(c.image_id);
    use.sampler = compiler.get_name(c.sampler_id);
    // Different SPIR-V ids can yield the same two names. Keeping the first stops one pair from
    // taking two sampler registers.
    if (!seen.insert({use.texture, use.sampler}).second)
      continue;
    const auto order = declarations.textureOrder.find(use.texture);
    // A texture unknown to the tree gets the largest order and so sorts behind the declared ones.
    // A sampler that is not found below leaves explicitRegister at its default, kNoBindPoint.
    use.order = order == declarations.textureOrder.end() ? ~0u : order->second;
    const auto reg = declarations.samplerRegisters.find(use.sampler);
    if (reg != declarations.samplerRegisters.end())
      use.explicitRegister = reg->second;
    uses.samplers.push_back(std::move(use));
  }
}

// SPIR-V opcodes and enumerants looked at.
enum : std::uint32_t {
  kOpTypeImage = 25,
  kOpVariable = 59,
  kOpImageSampleDrefImplicitLod = 89,
  kOpImageSampleDrefExplicitLod = 90,
  kOpImageSampleProjDrefImplicitLod = 93,
  kOpImageSampleProjDrefExplicitLod = 94,
  kOpImageFetch = 95,
  kOpImageDrefGather = 97,
  kOpImageRead = 98,
  kOpImageWrite = 99,
  kOpImageQuerySizeLod = 103,
  kOpImageQuerySize = 104,
  kOpImageQueryLevels = 106,
  kOpImageQuerySamples = 107,
  kOpShiftRightLogical = 194,
  kOpShiftRightArithmetic = 195,
  kOpShiftLeftLogical = 196,
  kOpBitwiseOr = 197,
  kOpBitwiseXor = 198,
  kOpBitwiseAnd = 199,
  kOpNot = 200,
  kDimBuffer = 5,
  kStorageWorkgroup = 4,
  kStorageBuffer = 12,
};

// Scans the instruction stream once for opcodes and types that mark an unsupported construct, then
// asks the reflection about older storage buffers. An empty result means that none of the listed
// constructs was found.
std::vector<std::string>
FindMissingFeatures(const std::vector<std::uint32_t> &spirv,
                    const std::string &profile,
                    const spirv_cross::Compiler &compiler) {
  // A set reports each construct once however often it occurs, and makes the order of the messages
  // independent of the order in the code.
  std::set<std::string> found;
  constexpr std::size_t kHeaderWords = 5;
  // Five header words precede the first instruction. Each instruction's first word has its length
  // in words in the upper half and its opcode in the lower: 0x0004003B is four words of opcode 59,
  // a variable.
  for (std::size_t i = kHeaderWords; i < spirv.size();) {
    const std::uint32_t count = spirv[i] >> 16;
    const std::uint32_t op = spirv[i] & 0xffff;
    // A zero length would keep the loop on the same word for ever, and a length past the end would
    // let the operand reads below leave the vector.
    if (count == 0 || i + count > spirv.size())
      break;
    const std::uint32_t *w = &spirv[i];
    switch (op) {
    case kOpTypeImage:
      // The operands of an image type put the dimension in word 3, the multisample flag in word 6
      // and the sampled mode in word 7, where 2 means use without a sampler. Word 7 exists only if
      // count is at least 8. One type can trigger several messages.
      if (count > 7 && w[3] == kDimBuffer)
        found.insert("a typed Buffer");
      if (count > 7 && w[6] == 1)
        found.insert("Texture2DMS");
      if (count > 7 && w[7] == 2)
        found.insert("a read-write texture");
      break;
    case kOpVariable:
      // Word 3 of a variable is its storage class. The checks look at declarations, so a variable
      // is reported even if no instruction reads it.
      if (count > 3 && w[3] == kStorageWorkgroup)
        found.insert("groupshared memory");
      if (count > 3 && w[3] == kStorageBuffer)
        found.insert("a structured or byte-address buffer");
      break;
    case kOpImageSampleDrefImplicitLod:
    case kOpImageSampleDrefExplicitLod:
    case kOpImageSampleProjDrefImplicitLod:
    case kOpImageSampleProjDrefExplicitLod:
    case kOpImageDrefGather:
      found.insert("SampleCmp");
      break;
    case kOpImageFetch:
      found.insert("Load");
      break;
    case kOpImageRead:
    case kOpImageWrite:
      found.insert("a read-write texture");
      break;
    case kOpImageQuerySizeLod:
    case kOpImageQuerySize:
    case kOpImageQueryLevels:
    case kOpImageQuerySamples:
      found.insert("GetDimensions");
      break;
    case kOpShiftRightLogical:
    case kOpShiftRightArithmetic:
    case kOpShiftLeftLogical:
      found.insert("an integer shift operator (<<, >>)");
      break;
    case kOpBitwiseOr:
    case kOpBitwiseXor:
    case kOpBitwiseAnd:
    case kOpNot:
      found.insert("an integer bitwise operator (&, |, ^, ~)");
      break;
    default:
      break;
    }
    i += count;
  }
  // Storage buffers of SPIR-V 1.0 are Uniform blocks decorated BufferBlock.
  const spirv_cross::ShaderResources resources =
      compiler.get_shader_resources();
  if (!resources.storage_buffers.empty())
    found.insert("a structured or byte-address buffer");
  std::vector<std::string> errors;
  for (const std::string &what : found)
    errors.push_back(what + " is not available in " + profile +
                     ": Shader Models 2 and 3 lack it");
  return errors;
}

} // namespace

// Fills *uses from the tree first and from the SPIR-V second. It adds to what *uses already holds,
// so a second call with the same object would append the samplers again; pass a fresh one for each
// compilation.
std::vector<std::string>
AnalyseForDirect3D9(const glslang::TIntermediate &im,
                    const std::vector<std::uint32_t> &spirv,
                    const std::string &entryPoint, const std::string &profile,
                    Direct3D9Uses *uses) {
  FindParameters(im, entryPoint, uses->parameters);
  // Carries the texture order and sampler registers from the tree walk to FindPairs, so
  // FindDeclarations has to run before it.
  Declarations declarations;
  FindDeclarations(im, *uses, declarations);
  spirv_cross::Compiler compiler(spirv);
  std::vector<std::string> errors =
      FindMissingFeatures(spirv, profile, compiler);
  // Pairs are sought only when nothing is missing from the profile. After errors, uses->samplers
  // has gained just the combined samplers, so the result is not fit for register allocation.
  if (errors.empty())
    FindPairs(compiler, declarations, *uses);
  return errors;
}

} // namespace platform::d3dx9

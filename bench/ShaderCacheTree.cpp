/*
 * Builds one engine tree for the whole process, fills the shader cache from it, and hands out the
 * contexts that benchmarks compile against. The constructor creates the components inside an
 * update scope, compiles the outputs while the factory answers Make, and aborts if the cache does
 * not hold exactly one entry per output. It then switches the factory to Compile, so the order of
 * fill, check and switch matters. The accessors look up the current context of a stored component
 * pointer on each call. MissedDescription depends on the finished tree and builds it if nothing
 * has used it yet.
 */
#include "bench/ShaderCacheTree.h"

#include "shader/ParameterDeclarationHLSL.h"
#include "shader/SetupValueTable.h"
#include "shader/ShaderCache.h"
#include "shader/ShaderDescription.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderOutputCollection.h"
#include "shader/ShaderPack.h"
#include "shader/StageAssignment.h"

#include "render/ShaderOutput.h"

#include "function/Function.h"
#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/MatrixValue.h"
#include "foundation/ScalarValue.h"
#include "foundation/VectorValue.h"

#include "tests/shader/fakes/PipelineDoubles.h"
#include "tests/support/FunctionFolder.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace benchcache {
namespace {

// The raw pointer is taken before the move, because the unique_ptr is empty afterwards. The parent
// owns the child, so the result is valid only while the parent keeps it. It keeps the type T,
// which lets callers go on adding to the child.
template <class T> T *Add(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  parent.AddChild(std::move(child));
  return raw;
}

// A function instance of the pack, its inputs bound to the pack's sources.
void AddFunction(CParentComponent &pack, const std::string &name,
                 const std::string &definition,
                 const std::vector<std::pair<std::string, std::string>> &inputs,
                 const std::string &stage = "") {
  // The path must match the nesting of Definition, Function and Lib that the constructor builds.
  auto function = std::make_unique<CFunction>(
      CComponentPath("/Definition/Function/Lib/" + definition), name);
  // The function becomes a direct child of the pack, so "Parent/" leads from it to the pack's own
  // children: the source "Tint" becomes "Parent/Tint".
  for (const auto &[input, source] : inputs)
    function->AddReferenceString(input, "Parent/" + source);
  // An empty stage adds no setting at all. T is added this way, while the F functions name
  // "Fragment".
  if (!stage.empty())
    AddStageSetting(*function, stage);
  pack.AddChild(std::move(function));
}

} // namespace

CCacheTree::CCacheTree() {
  {
    // The block closes this scope before the first context is raised below, so compiling starts on
    // a tree that is complete.
    CUpdateScope scope;
    auto *engine =
        Add(m_root, std::make_unique<CPlainParentComponent>("Engine"));
    m_pFactory = shaderdoubles::AddTestDevice(*engine)->ResolvePathElement(
        "ShaderFactory");
    auto manager =
        std::make_unique<CShaderCodeManager>("ShaderManager", "HLSL");
    manager->AddReferenceString("Device", "/Engine/Device");
    m_pManager = Add(*engine, std::move(manager));
    // It has the language and device of the first manager and differs in its name, so a miss
    // through it comes from the manager and not from other settings.
    auto missManager =
        std::make_unique<CShaderCodeManager>("MissingShaderManager", "HLSL");
    missManager->AddReferenceString("Device", "/Engine/Device");
    m_pMissManager = Add(*engine, std::move(missManager));

    auto *definitions =
        Add(m_root, std::make_unique<CDefinitionParentComponent>("Definition"));
    auto *functions =
        Add(*definitions, std::make_unique<CPlainParentComponent>("Function"));
    auto *library =
        Add(*functions, std::make_unique<CPlainParentComponent>("Lib"));
    testsupport::AddHlslDefinition(
        *library, "Transform",
        "out float4 ProjectedPosition, float4x4 M, float3 P",
        "ProjectedPosition=mul(float4(P,1.0f),M);");
    testsupport::AddHlslDefinition(
        *library, "Shine", "out float4 OutColor, float4 Tint, float Gain",
        "OutColor=Tint*Gain;");

    auto *pack = Add(m_root, std::make_unique<CShaderPack>("Shader"));
    m_pOutputs = Add(*pack, std::make_unique<CShaderOutputCollection>(
                                "ShaderOutputCollection"));
    pack->AddChild(std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>(
        "WorldViewProjection"));
    pack->AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>("Tint"));
    pack->AddChild(std::make_unique<shaderdoubles::CTestVertexData>(
        "Position", std::make_unique<CParameterDeclarationHLSL>(
                        "", ":POSITION0", "ParameterList")));
    // One T serves all outputs. They differ only in their fragment function.
    AddFunction(*pack, "T", "Transform",
                {{"M", "WorldViewProjection"}, {"P", "Position"}});
    // Output i reads Fi, which reads Gaini: for i = 3, Out3 takes its colour from F3/OutColor, and
    // F3 multiplies Tint by Gain3, which is 3.0.
    for (int i = 0; i < kOutputCount; ++i) {
      const std::string n = std::to_string(i);
      pack->AddChild(std::make_unique<CDefine<CScalarValue<4>>>(
          "Gain" + n, CScalarValue<4>(static_cast<float>(i))));
      AddFunction(*pack, "F" + n, "Shine",
                  {{"Tint", "Tint"}, {"Gain", "Gain" + n}}, "Fragment");
      // An output sits in the collection, which sits in the pack, so two steps up from it is the
      // pack.
      auto output = std::make_unique<CShaderOutput>(
          "Out" + n, CComponentPath("Parent/Parent"), CComponentPath(""),
          CComponentPath(""), CComponentPath(""),
          CComponentPath("ShaderPack/Pipeline"));
      output->AddParameter(CComponentPath("Vertex/ProjectionSpacePosition"),
                           CComponentPath("T/ProjectedPosition"), 0);
      output->AddParameter(CComponentPath("Fragment/Color"),
                           CComponentPath("F" + n + "/OutColor"), 0);
      // The pointer is stored before the collection takes ownership. Outputs are pushed in order
      // of i, which is what makes Output(i) a plain index.
      m_vpOutput.push_back(output.get());
      m_pOutputs->AddNamedChild(std::move(output));
    }
  }
  // This has to be set before the first output is raised, since the answer applies to the shaders
  // that the loop below asks for.
  Factory()->Answer = shaderdoubles::EShaderAnswer::Make;
  for (int i = 0; i < kOutputCount; ++i)
    Output(i)->RaiseState(ORVCS_COMPILED);
  MissManager()->RaiseState(ORVCS_COMPILED);
  // The count must be equal, not just large enough, so the cache has to be empty before the tree
  // is built. An output that failed to compile would also show up here, as its state is not looked
  // at above.
  if (GetShaderCache().GetEntryCount() != kOutputCount) {
    std::fprintf(stderr, "the cache holds %zu entries instead of %d\n",
                 GetShaderCache().GetEntryCount(), kOutputCount);
    std::abort();
  }
  // Hits make nothing; a miss generates and compiles.
  Factory()->Answer = shaderdoubles::EShaderAnswer::Compile;
}

// The index is not checked and must be from 0 to 255. The cast gives null if the context is of
// another type.
CShaderOutputContext *CCacheTree::Output(int i) {
  return dynamic_cast<CShaderOutputContext *>(
      shaderdoubles::ContextOf(m_vpOutput[i]));
}
CShaderCodeManagerContext *CCacheTree::Manager() {
  return dynamic_cast<CShaderCodeManagerContext *>(
      shaderdoubles::ContextOf(m_pManager));
}
CShaderCodeManagerContext *CCacheTree::MissManager() {
  return dynamic_cast<CShaderCodeManagerContext *>(
      shaderdoubles::ContextOf(m_pMissManager));
}
shaderdoubles::CTestShaderFactoryContext *CCacheTree::Factory() {
  return dynamic_cast<shaderdoubles::CTestShaderFactoryContext *>(
      shaderdoubles::ContextOf(m_pFactory));
}

// The static local runs the constructor once, on the first call, so that call carries the cost of
// compiling all outputs. Call it before timing starts.
CCacheTree &Tree() {
  static CCacheTree tree;
  return tree;
}

// The first call runs the lambda and later ones return the same object. The assignment and the
// value table end with the lambda, and only the description is kept. The output described is
// number 128, half of 256.
const SShaderDescription &MissedDescription() {
  static const std::unique_ptr<SShaderDescription> description = [] {
    SPipelineAssignment assignment;
    SSetupValueTable values;
    return DescribeShaderStages(assignment, values,
                                Tree().Output(kMissingOutput), "HLSL");
  }();
  return *description;
}

} // namespace benchcache

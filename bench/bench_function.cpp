// bench_function.cpp: the per-object chain of derived mesh matrices (two
// inverses, two products and the average scaling of "MeshToWorldSpace")
// evaluated through function instances in a tree, against the same five
// CPU implementations called directly on values bound beforehand. The
// load of an HLSL library file of the size of the largest the engine ships
// (about 54 KiB, as data/Shaders/Shadow.fx: comments, an include, typedefs,
// two structures and a few hundred functions, some with nested blocks),
// generated into a temporary directory, against reading the same file's
// bytes into a string.
#include "bench/harness/BenchHarness.h"

#include "function/CPUFunctionsConstants.h"
#include "function/FXFile.h"
#include "function/Function.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Float = CScalarValue<4>;
using Float4x4 = CMatrixValue<4, 4, 4>;

Float4x4 Rows(std::initializer_list<float> elements) {
  Float4x4 m;
  std::uint32_t i = 0;
  for (float e : elements) {
    m.At(i / 4, i % 4) = e;
    ++i;
  }
  return m;
}

// Two mesh placements, alternated so that every change is a real one.
const Float4x4 kMeshToWorld[2] = {
    Rows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}),
    Rows({0, 3, 0, 0, -3, 0, 0, 0, 0, 0, 3, 0, -4, 5, 6, 1})};
const Float4x4 kWorldToView =
    Rows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 10, 1});
const Float4x4 kWorldToProjection =
    Rows({1.5f, 0, 0, 0, 0, 0, 1.01f, 1, 0, -2, 0, 0, 0, 0, 9.9f, 10});

template <class T> T *Add(CParentComponent &parent, std::unique_ptr<T> child) {
  T *raw = child.get();
  if (!parent.AddChild(std::move(child)))
    std::abort();
  return raw;
}

void AddDefinition(CParentComponent &library, const std::string &name,
                   const std::string &parameters,
                   std::unique_ptr<CCPUFunction> implementation) {
  Add(library, functiontest::MakeDefinition(name, parameters,
                                            std::move(implementation)));
}

void AddInstance(
    CParentComponent &parent, const std::string &name,
    const std::string &definition,
    std::initializer_list<std::pair<const char *, std::string>> inputs) {
  auto *instance =
      Add(parent,
          std::make_unique<CFunction>(
              CComponentPath("/Definition/Function/Constants/" + definition),
              name));
  for (const auto &[input, source] : inputs)
    instance->AddReferenceString(input, source);
}

// The three Constants definitions and, under "/Engine/ConstantManager", the
// three matrix constants, the five instances of the chain and a reader of
// its five outputs.
class CChainTree {
public:
  CChainTree() : m_pRoot(std::make_unique<CRoot>("Root")) {
    CUpdateScope scope;
    auto *functions =
        Add(*Add(*m_pRoot,
                 std::make_unique<CDefinitionParentComponent>("Definition")),
            std::make_unique<CPlainParentComponent>("Function"));
    auto *constants =
        Add(*functions, std::make_unique<CPlainParentComponent>("Constants"));
    AddDefinition(*constants, "InvertMatrix",
                  "out float4x4 OutBToA, float4x4 AToB",
                  CCPUFunction::Create<CInvertMatrix>());
    AddDefinition(*constants, "TransformMatrix",
                  "out float4x4 OutAToCSpace, float4x4 AToBSpace, "
                  "float4x4 BToCSpace",
                  CCPUFunction::Create<CTransformMatrix>());
    AddDefinition(*constants, "ComputeAverageScaling",
                  "out float OutAverageScaling, float4x4 Matrix",
                  CCPUFunction::Create<CComputeAverageScaling>());

    auto *manager =
        Add(*Add(*m_pRoot, std::make_unique<CPlainParentComponent>("Engine")),
            std::make_unique<CPlainParentComponent>("ConstantManager"));
    m_pMeshToWorld = Add(*manager, std::make_unique<CConstant<Float4x4>>(
                                       "MeshToWorldSpace", kMeshToWorld[0]));
    Add(*manager, std::make_unique<CConstant<Float4x4>>("WorldToViewSpace",
                                                        kWorldToView));
    Add(*manager, std::make_unique<CConstant<Float4x4>>(
                      "WorldToProjectionSpace", kWorldToProjection));
    const std::string mesh = "Parent/MeshToWorldSpace";
    AddInstance(*manager, "ComputeWorldToMeshSpace", "InvertMatrix",
                {{"AToB", mesh}});
    AddInstance(
        *manager, "ComputeMeshToViewSpace", "TransformMatrix",
        {{"AToBSpace", mesh}, {"BToCSpace", "Parent/WorldToViewSpace"}});
    AddInstance(*manager, "ComputeViewToMeshSpace", "InvertMatrix",
                {{"AToB", "Parent/ComputeMeshToViewSpace/OutAToCSpace"}});
    AddInstance(
        *manager, "ComputeMeshToProjectionSpace", "TransformMatrix",
        {{"AToBSpace", mesh}, {"BToCSpace", "Parent/WorldToProjectionSpace"}});
    AddInstance(*manager, "ComputeMeshToWorldSpaceScaling",
                "ComputeAverageScaling", {{"Matrix", mesh}});
    m_pReader = Add(
        *manager,
        std::make_unique<functiontest::CReader>(
            "Reader",
            std::vector<std::string>{
                "Parent/ComputeWorldToMeshSpace/OutBToA",
                "Parent/ComputeMeshToViewSpace/OutAToCSpace",
                "Parent/ComputeViewToMeshSpace/OutBToA",
                "Parent/ComputeMeshToProjectionSpace/OutAToCSpace",
                "Parent/ComputeMeshToWorldSpaceScaling/OutAverageScaling"}));
  }

  // The output contexts in the reader's order; aborts when one is missing,
  // which means that the chain is not evaluated on the CPU.
  std::vector<CDataSourceContext *> Outputs() const {
    std::vector<CDataSourceContext *> outputs;
    for (std::size_t i = 0; i < 5; ++i) {
      CDataSourceContext *output = m_pReader->GetSource(i);
      if (!output || !output->GetValue())
        std::abort();
      outputs.push_back(output);
    }
    return outputs;
  }
  CConstant<Float4x4> &MeshToWorld() const { return *m_pMeshToWorld; }

private:
  std::unique_ptr<CRoot> m_pRoot;
  CConstant<Float4x4> *m_pMeshToWorld = nullptr;
  functiontest::CReader *m_pReader = nullptr;
};

void BM_ChainThroughInstances(benchmark::State &state) {
  CChainTree tree;
  const std::vector<CDataSourceContext *> outputs = tree.Outputs();
  std::uint32_t i = 0;
  for (auto _ : state) {
    tree.MeshToWorld().SetValue(kMeshToWorld[++i & 1]);
    for (CDataSourceContext *output : outputs)
      benchmark::DoNotOptimize(output->GetValue());
  }
}
BENCHMARK(BM_ChainThroughInstances);

void BM_ChainRereadUnchanged(benchmark::State &state) {
  CChainTree tree;
  const std::vector<CDataSourceContext *> outputs = tree.Outputs();
  for (auto _ : state)
    for (CDataSourceContext *output : outputs)
      benchmark::DoNotOptimize(output->GetValue());
}
BENCHMARK(BM_ChainRereadUnchanged);

// The five implementations bound once to the values of the chain; an
// iteration writes the mesh matrix and evaluates them in order.
void BM_ChainDirect(benchmark::State &state) {
  Float4x4 meshToWorld = kMeshToWorld[0], worldToView = kWorldToView,
           worldToProjection = kWorldToProjection;
  Float4x4 worldToMesh, meshToView, viewToMesh, meshToProjection;
  Float scaling;
  auto invertMesh = CCPUFunction::Create<CInvertMatrix>();
  auto meshToViewProduct = CCPUFunction::Create<CTransformMatrix>();
  auto invertView = CCPUFunction::Create<CInvertMatrix>();
  auto meshToProjectionProduct = CCPUFunction::Create<CTransformMatrix>();
  auto averageScaling = CCPUFunction::Create<CComputeAverageScaling>();
  const CValue *bind0[] = {&worldToMesh, &meshToWorld};
  const CValue *bind1[] = {&meshToView, &meshToWorld, &worldToView};
  const CValue *bind2[] = {&viewToMesh, &meshToView};
  const CValue *bind3[] = {&meshToProjection, &meshToWorld, &worldToProjection};
  const CValue *bind4[] = {&scaling, &meshToWorld};
  invertMesh->Call(bind0);
  meshToViewProduct->Call(bind1);
  invertView->Call(bind2);
  meshToProjectionProduct->Call(bind3);
  averageScaling->Call(bind4);
  CCPUFunction *const chain[] = {
      invertMesh.get(), meshToViewProduct.get(), invertView.get(),
      meshToProjectionProduct.get(), averageScaling.get()};
  std::uint32_t i = 0;
  for (auto _ : state) {
    meshToWorld = kMeshToWorld[++i & 1];
    for (CCPUFunction *function : chain)
      function->Evaluate();
    benchmark::DoNotOptimize(viewToMesh.GetEntries());
    benchmark::DoNotOptimize(scaling.Get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ChainDirect);

// What rereading unchanged values must at least do: see for each of the
// five that it is current and hand it out. Each reread asks a context
// through a virtual call where this compares inline: measured 33.2 (25-39
// over three processes, tools/bench.sh on an idle machine, 2026-12-15),
// the target 1.5 times that.
void BM_ChainReadCurrent(benchmark::State &state) {
  Float4x4 matrices[4];
  Float scaling;
  const CValue *values[] = {&matrices[0], &matrices[1], &matrices[2],
                            &matrices[3], &scaling};
  std::uint64_t versions[5] = {1, 1, 1, 1, 1};
  std::uint64_t seen[5] = {1, 1, 1, 1, 1};
  for (auto _ : state) {
    benchmark::DoNotOptimize(versions);
    for (std::size_t i = 0; i < 5; ++i)
      if (versions[i] == seen[i])
        benchmark::DoNotOptimize(values[i]);
  }
}
BENCHMARK(BM_ChainReadCurrent);

const bool g_chainTarget =
    gvbench::DeclareTarget("BM_ChainThroughInstances", "BM_ChainDirect", 1.5);
const bool g_rereadTarget = gvbench::DeclareTarget("BM_ChainRereadUnchanged",
                                                   "BM_ChainReadCurrent", 50.0);

// A library file of the kind the engine loads, about 54 KiB.
std::string LibraryText() {
  std::string text =
      "// Generated.fx: a library of the size of the largest in the tree.\n"
      "#include \"Common.fxh\"\n"
      "typedef float4 Color;\ntypedef float3 Direction;\n"
      "struct SSurface { float3 Normal; float3 Tangent; float Roughness; };\n"
      "struct SLight { float4 Position; float4 Intensity; };\n\n";
  for (int i = 0; text.size() < 55000; ++i) {
    const std::string n = std::to_string(i);
    text += "/* Function " + n + ": a weighted blend. */\n";
    if (i % 3 == 2)
      text += "void Blend" + n +
              "(out Color OutColor, Color A, Color B, float Weight) {\n"
              "  if (Weight > 0.5f) { OutColor = lerp(A, B, Weight); }\n"
              "  else { OutColor = A * (1.0f - Weight); }\n}\n";
    else
      text += "void Shade" + n +
              "(out float4 OutValue, float4 Value, Direction D) { "
              "OutValue = Value * saturate(dot(D, D)); } // shade\n";
  }
  return text;
}

// The file, written once into a temporary directory that lives as long as
// the process.
const std::string &LibraryFile() {
  static testsupport::TempDir directory;
  static const std::string path = [] {
    const std::string file = directory.File("Generated.fx");
    std::ofstream(file, std::ios::binary) << LibraryText();
    return file;
  }();
  return path;
}

std::size_t LibraryBytes() {
  static const std::size_t bytes = LibraryText().size();
  return bytes;
}

void BM_LoadLibraryFile(benchmark::State &state) {
  const std::string &path = LibraryFile();
  for (auto _ : state) {
    CFXFile file(path);
    benchmark::DoNotOptimize(file.GetChildren().data());
  }
  if (CFXFile(path).GetChildren().size() < 10)
    state.SkipWithError("the library file gave too few functions");
  gvbench::SetBytes(state, LibraryBytes());
}
BENCHMARK(BM_LoadLibraryFile)->Unit(benchmark::kMicrosecond);

void BM_ReadLibraryFileBytes(benchmark::State &state) {
  const std::string &path = LibraryFile();
  for (auto _ : state) {
    std::ifstream file(path);
    std::string text{std::istreambuf_iterator<char>(file),
                     std::istreambuf_iterator<char>()};
    benchmark::DoNotOptimize(text);
  }
  gvbench::SetBytes(state, LibraryBytes());
}
BENCHMARK(BM_ReadLibraryFileBytes)->Unit(benchmark::kMicrosecond);

// Measured 70.9 (median of five, min 65.3, max 73.3, an idle run of
// tools/bench.sh, 2026-12-14) plus 30 %: about 8 ms for the 54 KiB
// against 0.1 ms to read them. (23.6 with the earlier file of 3 KiB.)
const bool g_libraryTarget = gvbench::DeclareTarget(
    "BM_LoadLibraryFile", "BM_ReadLibraryFileBytes", 92.0);

} // namespace

// bench_library.cpp: one camera frame through the camera library: a new
// view-to-world matrix, then the world-to-projection matrix, the six
// clipping planes and the camera position read from the camera instance,
// against the six CPU implementations called directly on values bound
// beforehand. A frame after the first must not allocate.
#include "bench/harness/BenchHarness.h"

#include "library/Camera.h"
#include "library/CameraDefinition.h"
#include "library/CameraLibrary.h"

#include "render/ConstantManager.h"

#include "function/CPUFunctionsConstants.h"
#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "tests/function/FunctionTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Calls of the global operator new, all forms.
std::size_t g_nNew = 0;

void *Allocate(std::size_t size) {
  ++g_nNew;
  if (void *memory = std::malloc(size ? size : 1))
    return memory;
  throw std::bad_alloc();
}

} // namespace

void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  ++g_nNew;
  return std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  ++g_nNew;
  return std::malloc(size ? size : 1);
}
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete[](void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t) noexcept {
  std::free(memory);
}

namespace {

using Float4x4 = CMatrixValue<4, 4, 4>;

// Two camera placements, alternated so that every change is a real one.
CMatrix4x4 Placement(int i) {
  CMatrix4x4 m;
  if (i & 1) {
    m.m[0][0] = 0.0f;
    m.m[0][2] = -1.0f;
    m.m[2][0] = 1.0f;
    m.m[2][2] = 0.0f;
  }
  m.m[3][0] = 4.0f + static_cast<float>(i & 1);
  m.m[3][1] = 5.0f;
  m.m[3][2] = 6.0f;
  return m;
}
const CMatrix4x4 kPlacement[2] = {Placement(0), Placement(1)};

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

const char *const kRead[] = {
    "WorldToProjectionSpace", "LeftClippingPlane",       "RightClippingPlane",
    "BottomClippingPlane",    "TopClippingPlane",        "NearClippingPlane",
    "FarClippingPlane",       "WorldSpaceCameraPosition"};

// The four Constants definitions the camera library uses, the library, the
// base camera definition, the constant manager and, under "/World", a camera
// and a reader of its eight per-frame values.
class CCameraTree {
public:
  CCameraTree() : m_pRoot(std::make_unique<CRoot>("Root")) {
    CUpdateScope scope;
    auto *definitions = Add(
        *m_pRoot, std::make_unique<CDefinitionParentComponent>("Definition"));
    auto *constants = Add(
        *Add(*definitions, std::make_unique<CPlainParentComponent>("Function")),
        std::make_unique<CPlainParentComponent>("Constants"));
    AddDefinition(*constants, "InvertMatrix",
                  "out float4x4 OutBToA, float4x4 AToB",
                  CCPUFunction::Create<CInvertMatrix>());
    AddDefinition(*constants, "TransformMatrix",
                  "out float4x4 OutAToCSpace, float4x4 AToBSpace, "
                  "float4x4 BToCSpace",
                  CCPUFunction::Create<CTransformMatrix>());
    AddDefinition(*constants, "ComputeClippingPlanes",
                  "out float4 OutLeft, out float4 OutRight, out float4 "
                  "OutBottom, out float4 OutTop, out float4 OutNear, out "
                  "float4 OutFar, float4x4 WorldToProjectionSpace",
                  CCPUFunction::Create<CComputeClippingPlanes>());
    AddDefinition(*constants, "ComputeWorldSpaceCameraPosition",
                  "out float3 OutWorldSpaceCameraPosition, float4x4 "
                  "ViewToWorldSpace",
                  CCPUFunction::Create<CComputeWorldSpaceCameraPosition>());
    Add(*Add(*definitions,
             std::make_unique<CPlainParentComponent>("ShaderLibrary")),
        BuildCameraLibrary());
    Add(*Add(*definitions, std::make_unique<CPlainParentComponent>("Camera")),
        std::make_unique<CCameraDefinition>("Base"));
    Add(*Add(*m_pRoot, std::make_unique<CPlainParentComponent>("Engine")),
        std::make_unique<CConstantManager>("ConstantManager"));
    auto *world =
        Add(*m_pRoot, std::make_unique<CPlainParentComponent>("World"));
    m_pCamera =
        Add(*world, std::make_unique<CCamera>("Camera", kPlacement[0],
                                              std::numbers::pi_v<float> / 2,
                                              1.5f, 1.0f, 1000.0f));
    std::vector<std::string> sources;
    for (const char *name : kRead)
      sources.push_back(std::string("Parent/Camera/") + name);
    m_pReader =
        Add(*world, std::make_unique<functiontest::CReader>("Reader", sources));
  }

  // The read contexts; aborts when one is missing, which means that the
  // library is not evaluated on the CPU.
  std::vector<CDataSourceContext *> Outputs() const {
    std::vector<CDataSourceContext *> outputs;
    for (std::size_t i = 0; i < std::size(kRead); ++i) {
      CDataSourceContext *output = m_pReader->GetSource(i);
      if (!output || !output->GetValue())
        std::abort();
      outputs.push_back(output);
    }
    return outputs;
  }
  CConstant<Float4x4> &ViewToWorld() const {
    return *m_pCamera->FindMatrixConstant("ViewToWorldSpace");
  }

private:
  std::unique_ptr<CRoot> m_pRoot;
  CCamera *m_pCamera = nullptr;
  functiontest::CReader *m_pReader = nullptr;
};

void BM_CameraFrame(benchmark::State &state) {
  CCameraTree tree;
  const std::vector<CDataSourceContext *> outputs = tree.Outputs();
  CConstant<Float4x4> &viewToWorld = tree.ViewToWorld();
  const Float4x4 values[2] = {ToMatrixValue(kPlacement[0]),
                              ToMatrixValue(kPlacement[1])};
  std::uint32_t i = 0;
  // The first frame may grow what it needs.
  viewToWorld.SetValue(values[++i & 1]);
  for (CDataSourceContext *output : outputs)
    benchmark::DoNotOptimize(output->GetValue());
  const std::size_t before = g_nNew;
  for (auto _ : state) {
    viewToWorld.SetValue(values[++i & 1]);
    for (CDataSourceContext *output : outputs)
      benchmark::DoNotOptimize(output->GetValue());
  }
  const std::size_t news = g_nNew - before;
  state.counters["new"] = static_cast<double>(news);
  if (news != 0)
    state.SkipWithError("a camera frame after the first allocated");
}
BENCHMARK(BM_CameraFrame);

// The six implementations bound once to the values of the chain; an
// iteration writes the view-to-world matrix and evaluates, in order, the
// four whose values change and are read.
void BM_CameraFrameDirect(benchmark::State &state) {
  const Float4x4 values[2] = {ToMatrixValue(kPlacement[0]),
                              ToMatrixValue(kPlacement[1])};
  Float4x4 viewToWorld = values[0];
  CCamera camera("Camera", kPlacement[0], std::numbers::pi_v<float> / 2, 1.5f,
                 1.0f, 1000.0f);
  Float4x4 viewToProjection = *static_cast<const Float4x4 *>(
      camera.FindMatrixConstant("ViewToProjectionSpace")->GetValue());
  Float4x4 worldToView, worldToProjection, projectionToView, projectionToWorld;
  CVectorValue<4, 4> planes[6];
  CVectorValue<3, 4> position;
  auto invertView = CCPUFunction::Create<CInvertMatrix>();
  auto chain = CCPUFunction::Create<CTransformMatrix>();
  auto invertProjection = CCPUFunction::Create<CInvertMatrix>();
  auto invertChain = CCPUFunction::Create<CInvertMatrix>();
  auto clipping = CCPUFunction::Create<CComputeClippingPlanes>();
  auto cameraPosition =
      CCPUFunction::Create<CComputeWorldSpaceCameraPosition>();
  const CValue *bind0[] = {&worldToView, &viewToWorld};
  const CValue *bind1[] = {&worldToProjection, &worldToView, &viewToProjection};
  const CValue *bind2[] = {&projectionToView, &viewToProjection};
  const CValue *bind3[] = {&projectionToWorld, &worldToProjection};
  const CValue *bind4[] = {&planes[0],        &planes[1], &planes[2],
                           &planes[3],        &planes[4], &planes[5],
                           &worldToProjection};
  const CValue *bind5[] = {&position, &viewToWorld};
  invertView->Call(bind0);
  chain->Call(bind1);
  invertProjection->Call(bind2);
  invertChain->Call(bind3);
  clipping->Call(bind4);
  cameraPosition->Call(bind5);
  // A new placement changes only what depends on it and is read: the
  // projection's inverse stays, and nobody reads the chain's inverse.
  CCPUFunction *const functions[] = {invertView.get(), chain.get(),
                                     clipping.get(), cameraPosition.get()};
  std::uint32_t i = 0;
  for (auto _ : state) {
    viewToWorld = values[++i & 1];
    for (CCPUFunction *function : functions)
      function->Evaluate();
    benchmark::DoNotOptimize(worldToProjection.GetEntries());
    benchmark::DoNotOptimize(position.GetEntries());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CameraFrameDirect);

// The target predates the baseline's dropping the two inversions nobody
// needs: to be set again from a measured median.
const bool g_cameraTarget =
    gvbench::DeclareTarget("BM_CameraFrame", "BM_CameraFrameDirect", 1.5);

} // namespace

// ComputeWorkloadTest.cpp: compute tasks and compute workloads: their
// tables, compile reasons, the frame's dispatches, the thread-index data
// source, archive layouts, and a compute pass in the manager's pipeline.
#include "render/ComputeWorkload.h"

#include "image/RenderTarget.h"
#include "image/RenderTargetCollection.h"
#include "render/FactoryContext.h"
#include "render/RenderTargetManager.h"
#include "render/ShaderOutput.h"
#include "render/ThreadIDData.h"

#include "application/WindowApplication.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/render/BindingRows.h"
#include "tests/render/FakeEngineTree.h"
#include "tests/render/fakes/FakeCompute.h"
#include "tests/render/fakes/FakeDevice.h"
#include "tests/render/fakes/FakeFactoryContexts.h"
#include "tests/render/fakes/LaterClassDoubles.h"
#include "tests/support/ContextTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// A thread group count must have exactly this type: TaskCompileReasons shows three components with
// scalar code 1 or 4 being refused.
typedef CVectorValue<3, 2> CUint3;

CUint3 Uint3(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  CUint3 value;
  value[0] = x;
  value[1] = y;
  value[2] = z;
  return value;
}

using testsupport::ContextOf;

// What a compile gives: "compiled", or the causes of its failure.
std::string CompileResult(CContext *context) {
  // A failed raise can show itself in two ways, by an exception or by a state that stayed too low,
  // and both become text, so that a failing assertion prints the reason.
  try {
    context->RaiseState(ORVCS_COMPILED);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  // A context that is already above ORVCS_COMPILED counts as compiled too, hence the comparison by
  // order.
  return context->GetState() >= ORVCS_COMPILED
             ? "compiled"
             : "not compiled: " +
                   std::string(GetContextStateName(context->GetState()));
}

// The innermost cause of a failed compile, as FormatCauses prints it last.
std::string Failure(const std::string &kind, const std::string &path,
                    const std::string &reason) {
  // The leading newline ties the match to the start of a line. Kind "compute task" with an empty
  // reason gives "\nFailed to compile the compute task context at
  // /Engine/Compute/ComputeTask0.\n"; otherwise a "Reason: " line follows.
  const std::string text =
      "\nFailed to compile the " + kind + " context at " + path + ".";
  return reason.empty() ? text + "\n" : text + "\nReason: " + reason + "\n";
}

bool EndsWith(const std::string &text, const std::string &end) {
  // The size test has to come first: with a shorter text the subtraction would wrap around and
  // compare would throw.
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A data source holding a value of any type.
template <class V> class CValueSource : public CDataSource {
public:
  CValueSource(const std::string &name, const V &value)
      : CDataSource(name), Value(value) {}
  std::unique_ptr<CType> CreateValueType() const override {
    return Value.GetType();
  }
  // The pointer leads into the source itself, so it is good only while the source exists.
  const CValue *GetValue() const override { return &Value; }
  V Value;
};

// A component with plain bindings of the names given, all requiring
// ORVCS_COMPILED, whose contexts the function makes: the shader manager
// ("Device") and shader output ("ShaderManager") a compute task reaches.
class CLookupDouble : public CPlainParentComponent {
public:
  CLookupDouble(const std::string &name, const std::string &binding,
                std::function<CContext *()> create)
      : CPlainParentComponent(name), m_create(std::move(create)) {
    // The table belongs to the object and not to the class, because two instances with different
    // binding names exist side by side in CComputeTree.
    m_table.AddBinding(
        new CContextBinding(binding, false, ORVCS_COMPILED, false));
  }
  const CBindingTable &GetBindingTable() const override { return m_table; }
  CContext *CreateContext() override { return m_create(); }

private:
  CBindingTable m_table;
  std::function<CContext *()> m_create;
};

// A shader output context that compiles without a shader manager: the
// compute task reads only its bindings.
class CSetuplessShaderOutputContext : public CShaderOutputContext {
public:
  bool DoCompile() override { return true; }
};

// Under "/Engine": a fake device, the manager running "/Engine/Compute", a
// shader manager on the device, the shader output "Output" and the compute
// workload "Compute".
class CComputeTree : public CFakeEngineTree {
public:
  explicit CComputeTree(const std::set<std::string> &omittedFactories = {})
      : CFakeEngineTree({"Compute"}, omittedFactories) {
    // The live count and the dispatch log outlast a single tree, so both are reset here, before
    // this tree can create task data or dispatch anything.
    CFakeComputeTaskData::Live() = 0;
    FakeDispatchLog().clear();
    // The scope stays open to the end of the constructor, so the shader manager, the output and
    // the workload are added under one update scope.
    CUpdateScope scope;
    // The references form a chain that leads a task to its device: the task names "Output", which
    // names "ShaderManager", which names "Device". The task factory is looked up at the end of it,
    // so a broken link would stop every task from compiling.
    auto shaderManager = std::make_unique<CLookupDouble>(
        "ShaderManager", "Device", [] { return new CContext(); });
    shaderManager->AddReferenceString("Device", "/Engine/Device");
    m_pEngine->AddChild(std::move(shaderManager));
    auto output =
        std::make_unique<CLookupDouble>("Output", "ShaderManager", [] {
          return new CSetuplessShaderOutputContext();
        });
    output->AddReferenceString("ShaderManager", "/Engine/ShaderManager");
    m_pEngine->AddChild(std::move(output));

    // Only the device is named here, since the constructor of the workload brings its own
    // reference to "/Engine/RenderTargetManager".
    auto compute = std::make_unique<CComputeWorkload>("Compute");
    compute->AddReferenceString("Device", "/Engine/Device");
    m_pCompute = compute.get();
    m_pEngine->AddChild(std::move(compute));
  }

  // The entry "ComputeTask<n>" (n = the entry count) of the workload: a
  // task on "/Engine/Output" whose thread-group count is "/Engine/Count<n>":
  // a constant of three uints, or a data source of another value.
  template <class V> CComputeTask *AddTask(const V &count) {
    CUpdateScope scope;
    // The count is read before it is raised, so the first task gets n = 0 and the names "Count0"
    // and "ComputeTask0", the second n = 1, and so on.
    const std::uint32_t n = m_pCompute->GetElementCount();
    const std::string countName = "Count" + std::to_string(n);
    // The choice is made at compile time from V alone: CUint3 takes the constant and all other
    // types take CValueSource, which accepts a value of any type.
    if constexpr (std::is_same_v<V, CUint3>)
      m_pEngine->AddChild(std::make_unique<CConstant<V>>(countName, count));
    else
      m_pEngine->AddChild(std::make_unique<CValueSource<V>>(countName, count));
    auto task =
        std::make_unique<CComputeTask>("ComputeTask" + std::to_string(n));
    task->AddReferenceString("ComputeShaderOutput", "/Engine/Output");
    task->AddReferenceString("ThreadGroupCount", "/Engine/" + countName);
    CComputeTask *raw = task.get();
    m_pCompute->AddChild(std::move(task));
    // Raising the count gives the workload its binding "ComputeTask<n>". Without it the task would
    // be a child that no binding of the workload refers to.
    m_pCompute->SetCount(n + 1);
    return raw;
  }

  // The workload's "RenderTargetCollection" with an entry per target
  // "/Engine/Target<i>" (smart, 64 x 32, 4 x float); none at all for -1.
  void AddTargets(int count, bool readWrite = true) {
    // A count of 0 still makes the call and leaves an empty collection, which is a different
    // failure from having none. The test also keeps -1 away from the unsigned cast, which would
    // turn it into 4294967295. The two access flags are passed as opposites, so a target has one
    // or the other.
    if (count >= 0)
      CFakeEngineTree::AddTargets(m_pCompute, static_cast<std::uint32_t>(count),
                                  !readWrite, readWrite, SSize{64, 32});
  }

  CComputeWorkloadContext *Compute() {
    return dynamic_cast<CComputeWorkloadContext *>(ContextOf(m_pCompute));
  }
  CComputeTaskContext *Task(CComputeTask *task) {
    return dynamic_cast<CComputeTaskContext *>(ContextOf(task));
  }
  CFakeComputeTaskFactoryContext *Factory() {
    return dynamic_cast<CFakeComputeTaskFactoryContext *>(
        ContextOf(FindChild(m_pDevice, "ComputeTaskFactory")));
  }

  CComputeWorkload *m_pCompute = nullptr;
};

TEST(ComputeWorkload, BindingTablesAndReference) {
  CComputeWorkload workload("Compute");
  // A count of 2 adds the bindings ComputeTask0 and ComputeTask1 behind the four fixed ones, so
  // the table depends on the object and not just on its class.
  workload.SetCount(2);
  ExpectRows(workload.GetBindingTable(),
             {{"Device", false, ORVCS_COMPILED, "class CDeviceContext"},
              {"RenderTargetCollection", true, ORVCS_RESOLVED,
               "class CContext (optional) (class CRenderTargetCollection)"},
              {"RenderTargetManager", false, ORVCS_RESOLVED,
               "class CRenderTargetManagerContext"},
              {"Dependency", true, ORVCS_COMPILED,
               "class CContext (optional) (class CWorkloadCollection)"},
              {"ComputeTask0", true, ORVCS_RESOLVED,
               "class CComputeTaskContext (optional)"},
              {"ComputeTask1", true, ORVCS_RESOLVED,
               "class CComputeTaskContext (optional)"}});
  // The one child is the manager reference: setting the count adds bindings but creates no task
  // components.
  ASSERT_EQ(workload.GetChildren().size(), 1u);
  const auto *reference = dynamic_cast<const CReference *>(
      FindChild(&workload, "RenderTargetManager"));
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->GetPath().ToString(), "/Engine/RenderTargetManager");

  CComputeTask task;
  EXPECT_EQ(task.GetName(), "ComputeTask");
  ExpectRows(task.GetBindingTable(),
             {{"ComputeShaderOutput", false, ORVCS_COMPILED,
               "class CShaderOutputContext"},
              {"ThreadGroupCount", false, ORVCS_COMPILED,
               "class CDataSourceContext"}});
}

TEST(ComputeWorkload, ThreadIDDataTypes) {
  // Only type 3 gives a single uint. The others, including 4 and the largest 32-bit value, fall
  // back to uint3, so an unknown type still yields a usable one.
  const struct {
    std::uint32_t Type;
    std::string Name;
  } cases[] = {{0, "uint3"}, {1, "uint3"}, {2, "uint3"},
               {3, "uint"},  {4, "uint3"}, {0xFFFFFFFFu, "uint3"}};
  for (const auto &each : cases) {
    SCOPED_TRACE(each.Type);
    const CThreadIDData data("ThreadID", each.Type);
    const std::unique_ptr<CType> type = data.CreateValueType();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GetName(), each.Name);
    // The source can describe its type but has no value to read, so code that uses it must cope
    // with a null value.
    EXPECT_EQ(data.GetValue(), nullptr);
    EXPECT_FALSE(data.IsDefine());
  }
}

// A back end dispatches unless a count is 0, also when the 32-bit product
// of the counts wraps to 0.
TEST(ComputeWorkload, ThreadGroupsRunUnlessACountIsZero) {
  // In 32 bits both 65536 * 65536 * 1 and 0x80000000 * 2 * 1 come to 2^32 and wrap to 0, yet they
  // must run. Testing the product for zero would drop them, so each count has to be tested by
  // itself.
  const struct {
    std::uint32_t X, Y, Z;
    bool Runs;
  } cases[] = {{1, 1, 1, true},
               {0, 4, 4, false},
               {4, 0, 4, false},
               {4, 4, 0, false},
               {65536, 65536, 1, true},
               {0x80000000u, 2, 1, true},
               {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, true}};
  for (const auto &each : cases) {
    SCOPED_TRACE(std::to_string(each.X) + " " + std::to_string(each.Y) + " " +
                 std::to_string(each.Z));
    EXPECT_EQ(HasThreadGroups(each.X, each.Y, each.Z), each.Runs);
  }
}

TEST(ComputeWorkload, TaskCompileReasons) {
  // The path is the same for all cases because each one builds a new tree with a single task,
  // which gets entry 0.
  const std::string path = "/Engine/Compute/ComputeTask0";
  enum ECase { Int3, Float3, NoFactory, NullData, InvalidData };
  const struct {
    const char *Name;
    ECase Kind;
    std::string Reason;
  } cases[] = {
      {"int3 count", Int3,
       "The bound thread group count does not provide a value of type "
       "CVectorValue<3,ORVSST_UINT>."},
      {"float3 count", Float3,
       "The bound thread group count does not provide a value of type "
       "CVectorValue<3,ORVSST_UINT>."},
      {"no compute-task factory", NoFactory,
       "The device associated with the compute shader has no compute task "
       "factory bound. This probably means that the backend does not "
       "support compute shaders."},
      {"null data", NullData, ""},
      {"invalid data", InvalidData, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // Leaving out the factory has to happen while the tree is built, so this case is set up
    // through the constructor and not by a later change.
    CComputeTree tree(c.Kind == NoFactory
                          ? std::set<std::string>{"ComputeTaskFactory"}
                          : std::set<std::string>{});
    CComputeTask *task = nullptr;
    // The two refused values are left at their defaults, since it is their type and not their
    // content that the task rejects.
    if (c.Kind == Int3)
      task = tree.AddTask(CVectorValue<3, 1>());
    else if (c.Kind == Float3)
      task = tree.AddTask(CVectorValue<3, 4>());
    else
      task = tree.AddTask(Uint3(1, 1, 1));
    if (c.Kind == NullData || c.Kind == InvalidData) {
      // The factory is compiled before its Result is changed, which rules out the factory's own
      // compile as the cause of the failure checked below.
      ASSERT_EQ(CompileResult(tree.Factory()), "compiled");
      tree.Factory()->Result =
          c.Kind == NullData ? EFakeResult::Null : EFakeResult::Invalid;
    }
    CComputeTaskContext *context = tree.Task(task);
    ASSERT_NE(context, nullptr);
    const std::string result = CompileResult(context);
    EXPECT_PRED2(EndsWith, result, Failure("compute task", path, c.Reason));
    EXPECT_EQ(context->GetContextData(), nullptr);
    // No task data may outlive a failed compile, in whichever step the failure came.
    EXPECT_EQ(CFakeComputeTaskData::Live(), 0);
  }
}

TEST(ComputeWorkload, WorkloadCompileReasons) {
  const struct {
    const char *Name;
    // This goes to AddTargets: -1 makes no collection and 0 an empty one, and the workload reports
    // different reasons for the two.
    int Targets;
    bool ReadWrite;
    std::string Reason;
  } cases[] = {
      {"no collection", -1, true,
       "You have not bound a render target collection which implies that "
       "the screen is to be used as render target. This is not supported "
       "for compute workloads."},
      {"empty collection", 0, true,
       "You have bound an empty render target collection which implies that "
       "the compute workload has no means of producing any output."},
      {"target without read-write access", 2, false,
       "One of the bound render targets does not admit read write access."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    // The tree gets no tasks, so the reason found must come from the render targets.
    CComputeTree tree;
    tree.AddTargets(c.Targets, c.ReadWrite);
    const std::string result = CompileResult(tree.Compute());
    EXPECT_PRED2(EndsWith, result,
                 Failure("compute workload", "/Engine/Compute", c.Reason));
  }
}

// Tasks below ORVCS_COMPILED are skipped; the others dispatch with their
// counts as they are, in entry order.
TEST(ComputeWorkload, ExecuteDispatchesCompiledTasks) {
  CComputeTree tree;
  tree.AddTargets(1);
  // The broken task is entry 0, ahead of the good ones, so the test also shows that a failure does
  // not hold back the entries after it.
  CComputeTask *broken = tree.AddTask(CVectorValue<3, 1>());
  CComputeTask *first = tree.AddTask(Uint3(2, 3, 4));
  CComputeTask *wrapping = tree.AddTask(Uint3(65536, 65536, 1));
  CComputeTask *empty = tree.AddTask(Uint3(0, 4, 4));
  CComputeWorkloadContext *compute = tree.Compute();
  // The workload compiles in spite of the broken task, because its task bindings are optional and
  // ask for no more than ORVCS_RESOLVED.
  ASSERT_EQ(CompileResult(compute), "compiled");
  ASSERT_NE(CompileResult(tree.Task(broken)), "compiled");
  for (CComputeTask *task : {first, wrapping, empty})
    ASSERT_EQ(CompileResult(tree.Task(task)), "compiled");

  EXPECT_TRUE(compute->Execute());
  // This refers to the shared log and is not a copy, so the clear() further down empties it as
  // well; read the entries before that.
  const std::vector<SFakeDispatch> &log = FakeDispatchLog();
  // Four tasks give three dispatches: the broken one is skipped, but the one with counts 0, 4, 4
  // is passed on, as leaving out zero counts is the back end's job.
  ASSERT_EQ(log.size(), 3u);
  const struct {
    CComputeTask *Task;
    std::uint32_t X, Y, Z;
  } expected[] = {
      {first, 2, 3, 4}, {wrapping, 65536, 65536, 1}, {empty, 0, 4, 4}};
  for (std::size_t i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(i);
    // Comparing the data pointers shows which task made the dispatch, which the counts alone would
    // not prove.
    EXPECT_EQ(log[i].Data, tree.Task(expected[i].Task)->GetContextData());
    EXPECT_EQ(log[i].X, expected[i].X);
    EXPECT_EQ(log[i].Y, expected[i].Y);
    EXPECT_EQ(log[i].Z, expected[i].Z);
  }
  EXPECT_EQ(log[0].Data->ShaderOutputContext,
            ContextOf(FindChild(tree.m_pEngine, "Output")));

  // Lowering a task deletes its data and takes it out of the frame.
  tree.Task(first)->LowerState(ORVCS_RESOLVED);
  // Three tasks had data, the broken one having none, so deleting that of the first leaves two.
  EXPECT_EQ(CFakeComputeTaskData::Live(), 2);
  FakeDispatchLog().clear();
  EXPECT_TRUE(compute->Execute());
  // The two left are the wrapping task and the one with a zero count.
  EXPECT_EQ(FakeDispatchLog().size(), 2u);
}

// The manager creates the workload's smart target with read-write support,
// and a frame of its pipeline dispatches the compiled task.
TEST(ComputeWorkload, ComputePassInThePipeline) {
  CComputeTree tree;
  tree.AddTargets(1);
  CComputeTask *task = tree.AddTask(Uint3(8, 4, 1));
  auto *manager =
      dynamic_cast<CRenderTargetManagerContext *>(ContextOf(tree.m_pManager));
  ASSERT_NE(manager, nullptr);
  // The manager compiles before the textures are examined, since its compile is what asks the
  // factory for the target's texture.
  ASSERT_EQ(CompileResult(manager), "compiled");
  ASSERT_EQ(CompileResult(tree.Task(task)), "compiled");

  CFake2DTextureFactoryContext *textures = tree.TextureFactory();
  ASSERT_NE(textures, nullptr);
  // One target must lead to exactly one texture call; the assertion also protects the access to
  // entry 0.
  ASSERT_EQ(textures->TextureCalls.size(), 1u);
  const SFake2DTextureCall &call = textures->TextureCalls[0];
  EXPECT_EQ(call.Operation, "CreateColorTextureData");
  // The target was added with read-write access, so the texture is requested for that and not for
  // rendering.
  EXPECT_TRUE(call.ReadWrite);
  EXPECT_FALSE(call.Rendering);
  EXPECT_EQ(call.Resolution.Width, 64u);
  EXPECT_EQ(call.Resolution.Height, 32u);

  auto *target = dynamic_cast<C2DTextureBaseContext *>(
      ContextOf(FindChild(tree.m_pEngine, "Target0")));
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(CompileResult(target), "compiled");
  // The target has no texture of its own: its data must be the very entry the manager holds for
  // it.
  EXPECT_EQ(target->GetContextData(), manager->FindRenderTargetEntry(target));

  // The test does not call Execute itself, so the dispatch found below must have come through the
  // manager's pipeline.
  EXPECT_TRUE(StepContextList(*manager));
  ASSERT_EQ(FakeDispatchLog().size(), 1u);
  EXPECT_EQ(FakeDispatchLog()[0].Data, tree.Task(task)->GetContextData());
  EXPECT_EQ(FakeDispatchLog()[0].X, 8u);
  EXPECT_EQ(FakeDispatchLog()[0].Y, 4u);
  EXPECT_EQ(FakeDispatchLog()[0].Z, 1u);
}

TEST(ComputeWorkload, ArchiveRoundTrips) {
  CComputeWorkload workload("Compute");
  workload.AddChild(std::make_unique<CComputeTask>("ComputeTask0"));
  workload.SetCount(1);
  // CopyComponentTree returns a plain pointer, which the unique_ptr takes over at once so that a
  // failing ASSERT does not leak the copy.
  std::unique_ptr<CComponent> copy(CopyComponentTree(&workload));
  auto *workloadCopy = dynamic_cast<CComputeWorkload *>(copy.get());
  ASSERT_NE(workloadCopy, nullptr);
  EXPECT_EQ(workloadCopy->GetName(), "Compute");
  EXPECT_EQ(workloadCopy->GetElementCount(), 1u);
  EXPECT_NE(
      dynamic_cast<CComputeTask *>(FindChild(workloadCopy, "ComputeTask0")),
      nullptr);
  EXPECT_NE(FindChild(workloadCopy, "RenderTargetManager"), nullptr);

  CThreadIDData data("ThreadID", 3);
  // The reset deletes the copied workload, so workloadCopy must not be used from here on.
  copy.reset(CopyComponentTree(&data));
  auto *dataCopy = dynamic_cast<CThreadIDData *>(copy.get());
  ASSERT_NE(dataCopy, nullptr);
  EXPECT_EQ(dataCopy->GetName(), "ThreadID");
  EXPECT_EQ(dataCopy->Type, 3u);

  // The names loading gives.
  EXPECT_EQ(CComputeWorkload().GetName(), "ComputeWorkload");
  EXPECT_EQ(CThreadIDData().GetName(), "ThreadIDData");
}

} // namespace

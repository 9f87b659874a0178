// DataSourceTest.cpp: constants, defines and custom data sources: values and
// types, the evaluations a change marks out of date, and computed values.
#include "framework/ComponentArchive.h"
#include "framework/Constant.h"
#include "framework/ContextLookup.h"
#include "framework/CustomParentData.h"
#include "framework/Define.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

// A data source of unknown type; registered for archives.
class CTestDataSource : public CDataSource {
public:
  explicit CTestDataSource(const std::string &name) : CDataSource(name) {}
  // Without a type, Describe ends in "Type: <unknown>", which the archive test below relies on.
  std::unique_ptr<CType> CreateValueType() const override { return nullptr; }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTestDataSource)

template <class Archive>
void CTestDataSource::serialize(Archive &archive, const unsigned int) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CDataSource>(*this));
}

GV_REGISTER_COMPONENT("TestDataSource", CTestDataSource);

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;

typedef CConstant<CVectorValue<4, 4>> CFloat4Constant;

// The parent's name length in x, and the parent context's state in y.
class CNameLength : public CCustomParentData<CVectorValue<4, 4>, CTestContext,
                                             CTestComponent, ORVCS_DEFINED, 0> {
public:
  explicit CNameLength(const std::string &name) : CCustomParentData(name) {}
  bool ComputeValueFromContexts(CVectorValue<4, 4> &value,
                                CTestContext *parentContext,
                                CTestComponent *parentComponent) override {
    // Sets x and y only; z and w are left as they came in. Both pointers are used unchecked by the
    // computation, so it depends on the binding having succeeded first.
    value[0] = static_cast<float>(parentComponent->GetName().size());
    value[1] = static_cast<float>(parentContext->GetState());
    return true;
  }
};

const CVectorValue<4, 4> &Float4Of(const CValue *value) {
  // The cast to a reference throws on a value of another type, so a mismatch fails the test at
  // once. The pointer itself must not be null, which callers check beforehand where it can be.
  return dynamic_cast<const CVectorValue<4, 4> &>(*value);
}

class DataSources : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
  }
  void TearDown() override {
    // The tree goes before the base class is torn down, the reverse of SetUp, so that its
    // destruction still runs inside the base fixture.
    root.reset();
    LogCaptureTest::TearDown();
  }
  std::unique_ptr<CRoot> root;
};

TEST_F(DataSources, ValuesTypesAndDescriptions) {
  auto *color = Add(*root, std::make_unique<CFloat4Constant>(
                               "Color", CVectorValue<4, 4>{1, 0.5f, 0, 1}));
  const std::string description = color->Describe();
  const std::string ending = "Type: float4\n";
  // Needed before the subtraction below, which would wrap around for a description shorter than
  // the ending.
  ASSERT_GE(description.size(), ending.size());
  EXPECT_EQ(description.substr(description.size() - ending.size()), ending);
  EXPECT_FALSE(color->IsDefine());
  EXPECT_TRUE(color->IsValid());
  EXPECT_EQ(color->GetCurrentValue()[1], 0.5f);

  // The context reads through to the component.
  auto *context = dynamic_cast<CDataSourceContext *>(ContextOf(color));
  ASSERT_TRUE(context);
  // The same address, not just an equal value: the context keeps no copy, which is why a later
  // SetValue is visible through it without any update.
  EXPECT_EQ(context->GetValue(), color->GetValue());
  EXPECT_EQ(context->CreateValueType()->GetName(), "float4");
  // A context that belongs to no component answers with null for both queries.
  CDataSourceContext unplaced;
  EXPECT_EQ(unplaced.GetValue(), nullptr);
  EXPECT_EQ(unplaced.CreateValueType(), nullptr);

  // Defines are fixed; their contexts are plain data source contexts.
  CDefine<CScalarValue<0>> flag("Flag", CScalarValue<0>(true));
  CDefine<CVectorValue<3, 2>> size("Size", CVectorValue<3, 2>{1, 2, 3});
  EXPECT_TRUE(flag.IsDefine());
  EXPECT_TRUE(size.IsDefine());
  EXPECT_TRUE(flag.GetCurrentValue().Get());
  EXPECT_EQ(size.CreateValueType()->GetName(), "uint3");
  std::unique_ptr<CContext> defineContext(size.CreateContext());
  // The exact class is compared because a constant's context would also pass a dynamic_cast if it
  // derives from this one. A define needs no list of dependents, as its value does not change.
  EXPECT_EQ(typeid(*defineContext), typeid(CDataSourceContext));

  // A refused name leaves the constant unnamed, with the value zero.
  CConstant<CScalarValue<4>> unnamed("Parent");
  // "Parent" is a step in reference paths, as in "Parent/Color", so no component may carry it. The
  // constructor does not throw on it; the refusal shows in the empty name and, below, in AddChild
  // returning false.
  EXPECT_EQ(unnamed.GetName(), "");
  EXPECT_EQ(unnamed.GetCurrentValue().Get(), 0.0f);
  EXPECT_FALSE(
      root->AddChild(std::make_unique<CConstant<CScalarValue<4>>>("Parent")));
}

TEST_F(DataSources, ADataSourceTravelsAsItsComponentPart) {
  CTestDataSource source("Source");
  // The base class supplies the null value and the false answer; this class overrides neither.
  EXPECT_EQ(source.GetValue(), nullptr);
  EXPECT_FALSE(source.IsDefine());
  std::unique_ptr<CComponent> copy(CopyComponentTree(&source));
  auto *read = dynamic_cast<CTestDataSource *>(copy.get());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->GetName(), "Source");
  const std::string description = read->Describe();
  EXPECT_EQ(description.substr(description.rfind("Type: ")),
            "Type: <unknown>\n");
}

TEST_F(DataSources, SetValueMarksTheDependentsOfEveryContext) {
  // Two instantiations of a folder give its constant two contexts.
  auto *folder = Add(*root, std::make_unique<CPlainParentComponent>("Folder"));
  auto *value = Add(*folder, std::make_unique<CFloat4Constant>("Value"));
  auto *m1 = Add(*root, std::make_unique<CTestInstantiator>("M1"));
  auto *m2 = Add(*root, std::make_unique<CTestInstantiator>("M2"));
  m1->Instantiate(folder);
  m2->Instantiate(folder);
  // The same constant is looked up below each instantiator, which yields one context per
  // instantiation. A cast to the constant's own context class is needed to reach the dependents.
  auto *first = dynamic_cast<CConstantContext<CVectorValue<4, 4>> *>(
      FindChildContext(ContextOf(m1), "Value", true, nullptr));
  auto *second = dynamic_cast<CConstantContext<CVectorValue<4, 4>> *>(
      FindChildContext(ContextOf(m2), "Value", true, nullptr));
  ASSERT_TRUE(first && second && first != second);

  // Each context gets one direct dependent with a second record behind it, so the test can tell
  // whether SetValue reaches both contexts and follows the chain in each.
  SFunctionEvaluation a, b, behindA, behindB;
  a.DependentSet.insert(&behindA);
  b.DependentSet.insert(&behindB);
  first->AddDependent(&a);
  first->AddDependent(&a);
  second->AddDependent(&b);
  // The dependents form a set: adding the same record twice counts once, which is why a single
  // removal is enough further down.
  EXPECT_EQ(first->GetDependents().size(), 1u);
  // All flags must be set first, since the walk stops at a record that is already out of date and
  // would never reach the ones behind it.
  for (SFunctionEvaluation *record : {&a, &b, &behindA, &behindB})
    record->Evaluated = true;

  {
    // An open scope would hold back queued work, so a count of zero inside it proves that SetValue
    // queued none.
    CUpdateScope scope;
    value->SetValue(CVectorValue<4, 4>{0, 1, 0, 1});
    // Readers see the new value at once; nothing is queued.
    EXPECT_EQ(Float4Of(first->GetValue())[1], 1.0f);
    EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 0u);
  }
  for (SFunctionEvaluation *record : {&a, &b, &behindA, &behindB})
    EXPECT_FALSE(record->Evaluated);

  // A -> B -> C with B out of date: C keeps its flag.
  SFunctionEvaluation c;
  // The chain is now a, behindA, c. The previous SetValue left behindA out of date and only a and
  // c are set again, so the walk clears a, stops at behindA and never reaches c.
  behindA.DependentSet.insert(&c);
  a.Evaluated = true;
  c.Evaluated = true;
  value->SetValue(CVectorValue<4, 4>{});
  EXPECT_FALSE(a.Evaluated);
  EXPECT_TRUE(c.Evaluated);

  // Removed once, gone.
  first->RemoveDependent(&a);
  EXPECT_TRUE(first->GetDependents().empty());
  // Set again so that a flag still true after the next SetValue can only mean that the context no
  // longer knows the record.
  a.Evaluated = true;
  value->SetValue(CVectorValue<4, 4>{});
  EXPECT_TRUE(a.Evaluated);
}

TEST_F(DataSources, CustomDataIsComputedWhenItsContextCompiles) {
  auto *parent = Add(*root, std::make_unique<CTestComponent>("Parent7"));
  auto *custom = Add(*parent, std::make_unique<CNameLength>("Size"));
  EXPECT_EQ(custom->CreateValueType()->GetName(), "float4");
  // The component never holds the value, because each of its contexts may have a different parent
  // context and so a different result.
  EXPECT_EQ(custom->GetValue(), nullptr);
  auto *context =
      dynamic_cast<CCustomDataContext<CVectorValue<4, 4>> *>(ContextOf(custom));
  ASSERT_TRUE(context);
  EXPECT_EQ(context->GetValue(), nullptr);
  // The storage exists and is zero before the computation, but GetValue hides it until the context
  // has compiled.
  EXPECT_EQ(context->GetComputedValue()[0], 0.0f);
  context->RaiseState(ORVCS_COMPILED);
  ASSERT_TRUE(context->GetValue());
  // "Parent7" has seven characters.
  EXPECT_EQ(Float4Of(context->GetValue())[0], 7.0f);
  // Only a lower bound: the parent's context must be at least defined when the value is computed,
  // but may have gone further by then.
  EXPECT_GE(Float4Of(context->GetValue())[1], float(ORVCS_DEFINED));

  // A parent of another class does not bind.
  auto *other = Add(*root, std::make_unique<COtherComponent>("Other"));
  auto *orphan = Add(*other, std::make_unique<CNameLength>("Size"));
  // The data requires a CTestComponent as its parent. The failure comes as an exception when the
  // state is raised, not when the child is added.
  EXPECT_THROW(ContextOf(orphan)->RaiseState(ORVCS_COMPILED), CCausalException);
}

} // namespace

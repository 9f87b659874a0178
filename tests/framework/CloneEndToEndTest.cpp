// CloneEndToEndTest.cpp: a lamp folder with a constant, a define, a gauge
// that reads the constant through a reference, an instance of a model
// definition with a placeholder, and nested folders, cloned into another
// folder of the same tree: the clone resolves, binds and compiles as the
// original does; a class that archives do not know stops the clone.
#include "framework/ComponentArchive.h"
#include "framework/Constant.h"
#include "framework/DataSourceContext.h"
#include "framework/Define.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/Placeholder.h"
#include "framework/Reference.h"
#include "framework/ReferenceContext.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include "tests/framework/ComponentDoubles.h"
#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

// A folder that binds the data source "Value" for its compilation;
// registered for archives.
class CGauge : public CPlainParentComponent {
public:
  class CGaugeTable : public CBindingTable {
  public:
    CGaugeTable() : Value("Value", false, ORVCS_COMPILED, false) {
      AddBinding(&Value);
    }
    CTypedBinding<CDataSourceContext, CComponent> Value;
  };
  static CGaugeTable &GetStaticBindingTable() {
    static CGaugeTable table;
    return table;
  }

  explicit CGauge(const std::string &name) : CPlainParentComponent(name) {}
  const CBindingTable &GetBindingTable() const override {
    return GetStaticBindingTable();
  }

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CGauge)

template <class Archive>
void CGauge::serialize(Archive &archive, const unsigned int) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPlainParentComponent>(*this));
}

GV_REGISTER_COMPONENT("Gauge", CGauge);

namespace {

using testdoubles::Add;
using testdoubles::ContextOf;
using testdoubles::Listing;
using testdoubles::LoggedText;
using testdoubles::WriteBinary;

typedef CConstant<CScalarValue<4>> CSpeed;
typedef CDefine<CScalarValue<1>> CQuality;

CComponent *At(CComponent *start, const char *path) {
  return ResolveComponentPath(start, CComponentPath(path));
}

class CloneEndToEnd : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
    auto *definition =
        Add(*root, std::make_unique<CDefinitionParentComponent>("Definition"));
    model = Add(*definition, std::make_unique<CPlainParentComponent>("Model"));
    mesh = Add(*model, std::make_unique<CPlainParentComponent>("Mesh"));
    auto *scene = Add(*root, std::make_unique<CPlainParentComponent>("Scene"));
    other = Add(*root, std::make_unique<CPlainParentComponent>("Other"));

    lamp = Add(*scene, std::make_unique<CPlainParentComponent>("Lamp"));
    Add(*lamp, std::make_unique<CSpeed>("Speed", CScalarValue<4>(2.5f)));
    Add(*lamp, std::make_unique<CQuality>("Quality", CScalarValue<1>(3)));
    auto *gauge = Add(*lamp, std::make_unique<CGauge>("Gauge"));
    gauge->AddReferenceString("Value", "Parent/Speed");
    auto *instance =
        Add(*lamp, std::make_unique<CPathInstantiator>(
                       "Instance", CComponentPath("/Definition/Model")));
    Add(*instance, std::make_unique<CPlaceholder>("Mesh"));
    inner = Add(*lamp, std::make_unique<CPlainParentComponent>("Inner"));
    deeper = Add(*inner, std::make_unique<CPlainParentComponent>("Deeper"));
  }
  void TearDown() override {
    root.reset();
    LogCaptureTest::TearDown();
  }

  // What a lamp placed at the path resolves, binds and compiles to.
  void ExpectWorkingLamp(CComponent *placed) {
    SCOPED_TRACE(placed->GetPathString());
    auto *speed = dynamic_cast<CSpeed *>(At(placed, "Speed"));
    ASSERT_NE(speed, nullptr);
    auto *quality = dynamic_cast<CQuality *>(At(placed, "Quality"));
    ASSERT_NE(quality, nullptr);
    EXPECT_EQ(quality->GetCurrentValue().Get(), 3);
    EXPECT_TRUE(quality->IsValid());

    // The reference finds this lamp's constant.
    auto *reference =
        dynamic_cast<CReferenceContext *>(ContextOf(At(placed, "Gauge/Value")));
    ASSERT_NE(reference, nullptr);
    reference->RaiseState(ORVCS_RESOLVED);
    ASSERT_NE(reference->GetReferencedContext(), nullptr);
    EXPECT_EQ(reference->GetReferencedContext()->GetComponent(), speed);

    // The gauge compiles with the constant's context bound.
    CContext *gauge = ContextOf(At(placed, "Gauge"));
    gauge->RaiseState(ORVCS_COMPILED);
    EXPECT_EQ(gauge->GetState(), ORVCS_COMPILED);
    const std::vector<CContext *> &bound = gauge->GetBoundContexts();
    ASSERT_EQ(bound.size(), 1u);
    auto *source = dynamic_cast<CDataSourceContext *>(bound[0]);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetComponent(), speed);
    EXPECT_EQ(source->GetValue(), speed->GetValue());
    EXPECT_EQ(source->CreateValueType()->GetName(), "float");

    // The instance finds the model by its absolute path, its placeholder the
    // model's mesh.
    auto *instance = dynamic_cast<CPathInstantiator *>(At(placed, "Instance"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetInstantiatedComponent(), model);
    auto *placeholder =
        dynamic_cast<CPlaceholder *>(At(placed, "Instance/Mesh"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetInstantiatedComponent(), mesh);
    EXPECT_NE(At(placed, "Inner/Deeper"), nullptr);
  }

  std::unique_ptr<CRoot> root;
  CPlainParentComponent *model = nullptr, *mesh = nullptr, *other = nullptr,
                        *lamp = nullptr, *inner = nullptr, *deeper = nullptr;
};

TEST_F(CloneEndToEnd, AClonedLampWorksLikeTheOriginal) {
  std::unique_ptr<CComponent> first(CloneComponent(lamp));
  std::unique_ptr<CComponent> second(CloneComponent(lamp));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const std::string bytes = WriteBinary(lamp);
  EXPECT_EQ(WriteBinary(first.get()), bytes);
  EXPECT_EQ(WriteBinary(second.get()), bytes);
  EXPECT_EQ(Listing(*first), Listing(*lamp));

  CComponent *placed = first.get();
  ASSERT_TRUE(other->AddChild(std::move(first)));
  EXPECT_EQ(placed->GetPathString(), "/Other/Lamp");
  ExpectWorkingLamp(placed);
  ExpectWorkingLamp(lamp);
  // Each lamp has a constant of its own.
  EXPECT_NE(At(placed, "Speed"), At(lamp, "Speed"));
  EXPECT_EQ(LoggedText(Log()), "");
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

TEST_F(CloneEndToEnd, AnUnknownClassThreeLevelsDownStopsTheClone) {
  deeper->AddChild(std::make_unique<testdoubles::CUnregisteredComponent>("U"));
  const std::string listing = Listing(*lamp);
  try {
    std::unique_ptr<CComponent> copy(CloneComponent(lamp));
    FAIL() << "no exception";
  } catch (const CCausalException &exception) {
    EXPECT_STREQ(exception.what(),
                 "Failed to serialize the component at /Scene/Lamp.");
    const std::string expected =
        "Failed to serialize the component at /Scene/Lamp.\n"
        "Reason: The child named Inner could not be serialized.\n"
        "Failed to serialize the component at /Scene/Lamp/Inner.\n"
        "Reason: The child named Deeper could not be serialized.\n"
        "Failed to serialize the component at /Scene/Lamp/Inner/Deeper.\n"
        "Reason: The following exception occurred while serializing the "
        "child named U:\nunregistered class";
    EXPECT_EQ(exception.FormatCauses().substr(0, expected.size()), expected);
  }
  // The original is untouched and nothing half-read is left.
  EXPECT_EQ(Listing(*lamp), listing);
  EXPECT_EQ(GetUnclaimedLoadCount(), 0u);
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
}

} // namespace

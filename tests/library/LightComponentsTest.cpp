// LightComponentsTest.cpp: the directional light, the combined light that
// gathers light sources, and the room that owns one.
#include "tests/library/support/LibraryHost.h"
#include "tests/library/support/LightingDefinitions.h"
#include "tests/library/support/TreeDump.h"
#include "tests/support/ContextTree.h"

#include "library/CombinedLight.h"
#include "library/DirectionalLight.h"
#include "library/Room.h"

#include "framework/Constant.h"
#include "framework/Context.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

using librarytest::ReferencePath;

namespace {

using Float3 = CVectorValue<3, 4>;
using Float4 = CVectorValue<4, 4>;

// The value text of the constant child of that class, or "<none>".
template <class V>
std::string ConstantValue(const CParentComponent &parent,
                          const std::string &name) {
  const CComponent *child = FindChild(&parent, name);
  if (!child || typeid(*child) != typeid(CConstant<V>))
    return "<none>";
  return static_cast<const CConstant<V> *>(child)->GetValue()->ToString();
}

// The causes with which raising the component's context to
// ORVCS_RESOLVED failed; "" when it resolved.
std::string ResolveFailure(CComponent *component) {
  // A component without a context gets a text of its own, so a caller that expects "" cannot
  // mistake it for success.
  CContext *context = testsupport::ContextOf(component);
  if (!context)
    return "no context";
  try {
    // Failure is taken from the exception, not from a returned state. An exception of another type
    // passes through and fails the test.
    context->RaiseState(ORVCS_RESOLVED);
  } catch (const CCausalException &exception) {
    return exception.FormatCauses();
  }
  return "";
}

// Gives each test a host tree with the lighting definitions and a directional light at /World/Sun.
// A test can put a combined light into the world with AddCombinedLight and compare the component
// it instantiates, by pointer, with the one Definition finds for the same count.
class LightComponents : public librarytest::LibraryHostTest {
protected:
  void SetUp() override {
    LibraryHostTest::SetUp();
    librarytest::AddLightingDefinitions(Host());
    CUpdateScope scope;
    Host().World->AddChild(std::make_unique<CDirectionalLight>("Sun"));
  }

  // Adds the combined light to the world, with that many light sources,
  // all of them the world's "Sun".
  CCombinedLight *AddCombinedLight(const std::string &name,
                                   std::uint32_t count) {
    // One scope covers the insertion and the light sources. It ends on return, so callers look at
    // the light after the update has closed.
    CUpdateScope scope;
    CCombinedLight *light = testsupport::AddChildTo(
        *Host().World, std::make_unique<CCombinedLight>(name));
    for (std::uint32_t i = 0; i < count; ++i)
      light->AddLightSource(CComponentPath("/World/Sun"));
    return light;
  }

  // Looks the definition up by its path, which ends in the count: 2 gives
  // /Definition/LightSource/CombinedLight/CombinedLight2.
  CComponent *Definition(std::uint32_t count) {
    return ResolveComponentPath(
        &Host().Root,
        CComponentPath("/Definition/LightSource/CombinedLight/CombinedLight" +
                       std::to_string(count)));
  }
};

} // namespace

TEST(DirectionalLight, MadeForLoadingPointsAlongZWithUnitIrradiance) {
  const CDirectionalLight light;
  EXPECT_EQ(light.GetName(), "DirectionalLight");
  EXPECT_EQ(light.GetPath().ToString(),
            "/Definition/LightSource/DirectionalLight");
  // Exactly two children means that the constants read below are all the light holds.
  EXPECT_EQ(light.GetChildren().size(), 2u);
  EXPECT_EQ(ConstantValue<Float3>(light, "WorldSpaceLightDirection"),
            "float3(0.000000,0.000000,1.000000)");
  EXPECT_EQ(ConstantValue<Float4>(light, "MaxIrradiance"),
            "float4(1.000000,1.000000,1.000000,1.000000)");
}

TEST(DirectionalLight, HoldsItsDirectionAndIrradianceAsConstants) {
  // The direction has unit length: 0.36 + 0.64 = 1. The first three irradiance values differ, so
  // swapped components would show, and they are exact in binary, so printing six decimals rounds
  // nothing.
  const CDirectionalLight light("Sun", {0.0f, -0.6f, 0.8f},
                                {8.25f, 8.5f, 8.75f, 1.0f});
  EXPECT_EQ(light.GetName(), "Sun");
  EXPECT_EQ(ConstantValue<Float3>(light, "WorldSpaceLightDirection"),
            "float3(0.000000,-0.600000,0.800000)");
  EXPECT_EQ(ConstantValue<Float4>(light, "MaxIrradiance"),
            "float4(8.250000,8.500000,8.750000,1.000000)");
}

TEST_F(LightComponents, NewCombinedLightInstantiatesTheDefinitionForNone) {
  CCombinedLight *light = AddCombinedLight("Light", 0);
  EXPECT_TRUE(light->GetChildren().empty());
  EXPECT_EQ(light->GetLightSourceCount(), 0u);
  EXPECT_EQ(light->GetPath().ToString(),
            "/Definition/LightSource/CombinedLight/CombinedLight0");
  // Without this check a missing definition would let the next comparison pass, as null equals
  // null.
  ASSERT_NE(Definition(0), nullptr);
  EXPECT_EQ(light->GetInstantiatedComponent(), Definition(0));
  // A parentless one has nothing to find yet.
  const CCombinedLight alone;
  EXPECT_EQ(alone.GetName(), "CombinedLight");
  EXPECT_EQ(alone.GetInstantiatedComponent(), nullptr);
}

TEST_F(LightComponents, EachLightSourceMovesToTheNextDefinition) {
  CCombinedLight *light = AddCombinedLight("Light", 1);
  EXPECT_EQ(light->GetInstantiatedComponent(), Definition(1));
  // The light is already in the world and the test opens no scope here, so path and instantiated
  // component must follow the count on a light in use: one source becomes two, and CombinedLight1
  // gives way to CombinedLight2.
  light->AddLightSource(CComponentPath("/World/Sun"));
  EXPECT_EQ(light->GetLightSourceCount(), 2u);
  // Sources are named by a zero-based index in the order they were added.
  EXPECT_EQ(testsupport::ChildNames(*light),
            (std::vector<std::string>{"LightSource0", "LightSource1"}));
  EXPECT_EQ(light->GetPath().ToString(),
            "/Definition/LightSource/CombinedLight/CombinedLight2");
  EXPECT_EQ(light->GetInstantiatedComponent(), Definition(2));
  for (const char *name : {"LightSource0", "LightSource1"}) {
    SCOPED_TRACE(name);
    const auto *source =
        dynamic_cast<const CPathInstantiator *>(FindChild(light, name));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->GetPath().ToString(), "/World/Sun");
    EXPECT_EQ(source->GetChildren().size(), 1u);
    EXPECT_EQ(ReferencePath(*light, std::string(name) + "/Base0"),
              "Parent/Parent/Parent");
    // Both sources name the same path and both reach the same Sun: a repeated path is counted
    // again, not merged.
    EXPECT_EQ(source->GetInstantiatedComponent(),
              FindChild(Host().World, "Sun"));
  }
}

TEST_F(LightComponents, DeepCopyKeepsTheCountAndInstantiatesTheSameDefinition) {
  CCombinedLight *light = AddCombinedLight("Light", 2);
  std::unique_ptr<CComponent> copy(CloneComponent(light));
  // This plain pointer is kept for use after the owning pointer has been moved into the world.
  auto *copied = dynamic_cast<CCombinedLight *>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetLightSourceCount(), 2u);
  // Compared before the rename, while both lights still have the same name.
  EXPECT_EQ(librarytest::DumpTree(*copied), librarytest::DumpTree(*light));
  // The world already has a child called "Light", so the clone gets its own name before it is
  // added.
  ASSERT_TRUE(copied->SetName("Copy"));
  {
    CUpdateScope scope;
    ASSERT_TRUE(Host().World->AddChild(std::move(copy)));
  }
  // The clone had no parent until it was added. Once in the tree it must find the definition for
  // the count it kept.
  EXPECT_EQ(copied->GetInstantiatedComponent(), Definition(2));
  EXPECT_EQ(ResolveFailure(copied), "");
}

// The standard library defines 0 to 7 light sources; the eighth names no
// definition, and only that combined light's context fails.
TEST_F(LightComponents, AnEighthLightSourceFailsWithTheFrameworksError) {
  // Seven is the control: it shares the world with the failing light and must stay unaffected.
  CCombinedLight *seven = AddCombinedLight("Seven", 7);
  CCombinedLight *eight = AddCombinedLight("Eight", 8);
  EXPECT_EQ(eight->GetLightSourceCount(), 8u);
  EXPECT_EQ(eight->GetChildren().size(), 8u);
  // The path is composed even for a count that has no definition. The miss shows only on look-up,
  // first as a null component and then as an exception while resolving.
  EXPECT_EQ(eight->GetPath().ToString(),
            "/Definition/LightSource/CombinedLight/CombinedLight8");
  EXPECT_EQ(eight->GetInstantiatedComponent(), nullptr);
  const std::string failure = ResolveFailure(eight);
  // Only this sentence is searched for, so further causes in the text do not matter.
  EXPECT_NE(failure.find("The instantiated component for the instantiator "
                         "context at /World/Eight is currently unknown."),
            std::string::npos)
      << failure;

  EXPECT_EQ(seven->GetInstantiatedComponent(), Definition(7));
  EXPECT_EQ(ResolveFailure(seven), "");
  EXPECT_EQ(ResolveFailure(FindChild(Host().World, "Sun")), "");
  // Eight sources are numbered 0 to 7, so this is the last one. It names /World/Sun and resolves
  // although its parent does not.
  EXPECT_EQ(ResolveFailure(FindChild(eight, "LightSource7")), "");
  // Each logged line fails the test, so the expected error has to arrive through the exception
  // alone.
  for (const std::string &line : Log().Messages())
    ADD_FAILURE() << line;
}

TEST_F(LightComponents, NewRoomHoldsAnEmptyCombinedLightAndIsNotVisible) {
  const CRoom room("DefaultRoom");
  EXPECT_FALSE(room.IsVisible());
  EXPECT_EQ(testsupport::ChildNames(room),
            (std::vector<std::string>{"LightSource"}));
  CCombinedLight *light = room.GetLightSource();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetLightSourceCount(), 0u);
  EXPECT_TRUE(light->GetChildren().empty());
  EXPECT_EQ(CRoom().GetName(), "Room");
}

TEST_F(LightComponents, CopyOfAVisibleRoomKeepsItsLights) {
  CRoom *room = nullptr;
  {
    CUpdateScope scope;
    room = testsupport::AddChildTo(*Host().World,
                                   std::make_unique<CRoom>("DefaultRoom"));
    room->GetLightSource()->AddLightSource(CComponentPath("/World/Sun"));
    room->GetLightSource()->AddLightSource(CComponentPath("/World/Sun"));
  }
  // A new room is not visible, so the copy can report true only by taking over the flag.
  room->SetVisible();
  EXPECT_TRUE(room->IsVisible());
  std::unique_ptr<CComponent> copy(CloneComponent(room));
  const auto *copied = dynamic_cast<const CRoom *>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->IsVisible());
  ASSERT_NE(copied->GetLightSource(), nullptr);
  EXPECT_EQ(copied->GetLightSource()->GetLightSourceCount(), 2u);
  EXPECT_EQ(librarytest::DumpTree(*copied), librarytest::DumpTree(*room));
}

TEST_F(LightComponents, LightSourceOfAnotherClassIsNoCombinedLight) {
  CRoom room("DefaultRoom");
  // The constructor has already made a child of this name. After this call the room must not pass
  // the plain component off as a combined light: the wrong class gives null.
  room.AddChild(std::make_unique<CPlainParentComponent>("LightSource"));
  EXPECT_EQ(room.GetLightSource(), nullptr);
  // With no child of that name left, the answer is null as well.
  room.DeleteAllChildren();
  EXPECT_EQ(room.GetLightSource(), nullptr);
}

// InstantiationEndToEndTest.cpp: a light defined once and used by two lamps:
// each lamp gets its own contexts, reads its colour through a reference,
// overrides it with a child of its own, and is re-targeted.
#include "framework/Constant.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/Root.h"
#include "framework/TypedBinding.h"
#include "framework/UpdateManager.h"

#include "tests/framework/ContextDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testdoubles::Add;
using testdoubles::LoggedText;

typedef CConstant<CVectorValue<4, 4>> CColor;
typedef std::vector<float> CRgba;

class InstantiationEndToEnd : public testsupport::LogCaptureTest {};

// The colour the bulb's context at the path reads through its binding.
CRgba ColorOf(const CTestComponent *bulb, const std::string &path) {
  // One component has a context for each place it is instantiated in, so the path picks the lamp
  // whose colour is wanted.
  for (CContext *context : bulb->GetContexts()) {
    if (context->GetPathString() != path)
      continue;
    const std::vector<CContext *> &bound = context->GetBoundContexts();
    // The bulb declares a single binding, so the first bound context is its colour source.
    auto *source =
        bound.empty() ? nullptr : dynamic_cast<CDataSourceContext *>(bound[0]);
    const auto *value =
        source ? dynamic_cast<const CVectorValue<4, 4> *>(source->GetValue())
               : nullptr;
    // No context, no binding or a value of another type all give an empty vector. It equals no
    // colour, so the caller's comparison fails with a readable message instead of a crash.
    if (!value)
      return {};
    return {(*value)[0], (*value)[1], (*value)[2], (*value)[3]};
  }
  return {};
}

std::vector<std::string> PathsOf(const CComponent *component) {
  std::vector<std::string> paths;
  for (CContext *context : component->GetContexts())
    paths.push_back(context->GetPathString() + " " +
                    GetContextStateName(context->GetState()));
  // Sorted so that the expected lists do not depend on the order in which contexts were created.
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST_F(InstantiationEndToEnd, LampsOfOneDefinition) {
  auto root = std::make_unique<CRoot>("Root");
  CColor *color = nullptr;
  CColor *ownColor = nullptr;
  CTestComponent *bulb = nullptr;
  CTestComponent *otherLamp = nullptr;
  CPathInstantiator *lamp1 = nullptr;
  {
    // Holds the context work back until the whole tree stands. Otherwise Lamp2 would be
    // instantiated before its own colour is added, and the bulb would go through extra states that
    // the counts below do not expect.
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto *light =
        Add(*definitions, std::make_unique<CPlainParentComponent>("Light"));
    color =
        Add(*light,
            std::make_unique<CColor>("Color", CVectorValue<4, 4>{1, 1, 1, 1}));
    auto newBulb = std::make_unique<CTestComponent>("Bulb", true);
    newBulb->Bind(new CTypedBinding<CDataSourceContext, CComponent>(
        "Color", false, ORVCS_COMPILED, false));
    // The path is resolved separately in each context. Under /World/Lamp2 "Parent" is the lamp and
    // not the definition's Light, so the lamp's own "Color" is found first; Lamp1 has none and
    // gets the definition's.
    newBulb->AddReferenceString("Color", "Parent/Color");
    bulb = Add(*light, std::move(newBulb));
    auto *otherDefinition =
        Add(*definitions, std::make_unique<CPlainParentComponent>("Other"));
    otherLamp =
        Add(*otherDefinition, std::make_unique<CTestComponent>("Lamp", true));
    root->AddChild(std::move(definitions));

    auto *world = Add(*root, std::make_unique<CPlainParentComponent>("World"));
    lamp1 = Add(*world, std::make_unique<CPathInstantiator>(
                            "Lamp1", CComponentPath("/Definition/Light")));
    auto *lamp2 =
        Add(*world, std::make_unique<CPathInstantiator>(
                        "Lamp2", CComponentPath("/Definition/Light")));
    ownColor =
        Add(*lamp2,
            std::make_unique<CColor>("Color", CVectorValue<4, 4>{1, 0, 0, 1}));
    // Still inside the scope, so nothing has been registered yet.
    EXPECT_EQ(bulb->nRegister, 0);
  }

  // Registered once per lamp, never in the definition.
  EXPECT_EQ(bulb->nRegister, 2);
  EXPECT_EQ(PathsOf(bulb),
            (std::vector<std::string>{"/World/Lamp1/Bulb ORVCS_REGISTERED",
                                      "/World/Lamp2/Bulb ORVCS_REGISTERED"}));
  EXPECT_EQ(ColorOf(bulb, "/World/Lamp1/Bulb"), (CRgba{1, 1, 1, 1}));
  EXPECT_EQ(ColorOf(bulb, "/World/Lamp2/Bulb"), (CRgba{1, 0, 0, 1}));

  // A new value is read at once, without a compilation.
  const int compiled = bulb->nCompile;
  // Changes the definition's colour to green. Lamp1 sees it at once; Lamp2 still reads its own
  // red.
  color->SetValue(CVectorValue<4, 4>{0, 1, 0, 1});
  EXPECT_EQ(ColorOf(bulb, "/World/Lamp1/Bulb"), (CRgba{0, 1, 0, 1}));
  EXPECT_EQ(bulb->nCompile, compiled);

  // The lamp's own colour renamed: its bulb reads the definition's.
  ASSERT_TRUE(ownColor->SetName("Tint"));
  // With the name "Color" free in Lamp2, the reference falls back to the definition's colour, by
  // now green, and the bulb is back in the registered state.
  EXPECT_EQ(ColorOf(bulb, "/World/Lamp2/Bulb"), (CRgba{0, 1, 0, 1}));
  EXPECT_EQ(PathsOf(bulb),
            (std::vector<std::string>{"/World/Lamp1/Bulb ORVCS_REGISTERED",
                                      "/World/Lamp2/Bulb ORVCS_REGISTERED"}));

  // Re-targeted: the bulb of Lamp1 goes once, Other's lamp comes.
  const int unregistered = bulb->nUnregister;
  // Taken just before the step because the rename may already have raised the counters; only the
  // difference of one counts.
  const int decompiled = bulb->nDecompile;
  lamp1->SetPath(CComponentPath("/Definition/Other"));
  EXPECT_EQ(bulb->nUnregister, unregistered + 1);
  EXPECT_EQ(bulb->nDecompile, decompiled + 1);
  EXPECT_EQ(PathsOf(bulb),
            (std::vector<std::string>{"/World/Lamp2/Bulb ORVCS_REGISTERED"}));
  // The bulb's reference is itself a child with contexts, and its context below Lamp1 must vanish
  // along with the bulb's.
  EXPECT_EQ(
      PathsOf(FindChild(bulb, "Color")),
      (std::vector<std::string>{"/World/Lamp2/Bulb/Color ORVCS_RESOLVED"}));
  EXPECT_EQ(otherLamp->nRegister, 1);
  EXPECT_EQ(PathsOf(otherLamp),
            (std::vector<std::string>{"/World/Lamp1/Lamp ORVCS_REGISTERED"}));
  // The log must be empty here, since the check after the next step expects the warning at its
  // very start.
  EXPECT_EQ(LoggedText(Log()), "");

  // A path to an enclosing component instantiates nothing.
  lamp1->SetPath(CComponentPath("/World"));
  // /World contains Lamp1, so instantiating it would nest the lamp in itself without end. The path
  // is accepted, but the target stays null.
  EXPECT_EQ(lamp1->GetInstantiatedComponent(), nullptr);
  const std::string warning =
      "* Warning: The instantiator at path /World/Lamp1 instantiates the "
      "component at /World. This might make the instantiator instantiate "
      "itself";
  EXPECT_EQ(LoggedText(Log()).find(warning), 0u) << LoggedText(Log());
  // Refusing the new target still gives up the old one: the other lamp loses its only context and
  // is unregistered once.
  EXPECT_TRUE(otherLamp->GetContexts().empty());
  EXPECT_EQ(otherLamp->nUnregister, 1);

  // Kept before the tree is destroyed, so that the comparison afterwards shows that the teardown
  // logs nothing more.
  const std::string logged = LoggedText(Log());
  root.reset();
  EXPECT_EQ(LoggedText(Log()), logged);
  // Work left in the manager at this point would refer to contexts that no longer exist.
  EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 0u);
}

} // namespace

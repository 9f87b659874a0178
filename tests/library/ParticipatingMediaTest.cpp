// ParticipatingMediaTest.cpp: the participating medium's constants, its
// chain of scattering integrators and its extinction coefficient in the
// host tree.
#include "tests/library/support/Checks.h"
#include "tests/library/support/LibraryHost.h"
#include "tests/library/support/LightingDefinitions.h"
#include "tests/library/support/TreeDump.h"

#include "tests/function/FunctionTestSupport.h"
#include "tests/support/ContextTree.h"

#include "library/ParticipatingMedia.h"

#include "framework/Constant.h"
#include "framework/Define.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using librarytest::DumpTree;

namespace {

typedef std::vector<std::string> CLines;

// The root line of a medium constructed with a name: the blank root path, the class, and the
// definition it instantiates. The default-constructed medium has no path, so its row spells out a
// shorter root line instead.
const char *const kInstance =
    " : class CParticipatingMedia : "
    "/Definition/ParticipatingMedia/ParticipatingMedia";

// A stand-in scattering integrator: a plain parent with a "Workload".
std::unique_ptr<CParentComponent> Integrator(const std::string &name) {
  auto integrator = std::make_unique<CPlainParentComponent>(name);
  // The medium's chain refers to this child by name: FinalWorkload and the next integrator's
  // SourceWorkload both end in "/Workload".
  integrator->AddChild(std::make_unique<CPlainParentComponent>("Workload"));
  return integrator;
}

// One row of the table test, run in the order Make, Edit, Check, then comparison with Dump.
struct SMediumCase {
  const char *Name;
  // Returns the base class because the first row makes the definition, a plain parent component,
  // and not a medium.
  std::function<std::unique_ptr<CComponent>()> Make;
  // Edits the medium; may be empty.
  std::function<void(CParticipatingMedia &)> Edit;
  // The tree expected after Check as well as Edit, so a Check that changes the medium must have
  // its change included here.
  CLines Dump;
  // Further checks on the edited medium; may be empty.
  std::function<void(CParticipatingMedia &)> Check;
};

// The starting point of most rows: a medium whose one child is ExtinctionCoefficient, a define of
// 0.0.
std::unique_ptr<CComponent> NameOnly() {
  return std::make_unique<CParticipatingMedia>("Medium");
}

// Braces left empty for Edit or Check give an empty std::function, which the test skips. The rows
// with an Edit show how the medium's setters and AppendIntegrator change the children that
// NameOnly starts with.
std::vector<SMediumCase> Cases() {
  return {
      {"definition has its three children",
       [] { return BuildParticipatingMediaDefinition(); },
       {},
       {" : class CPlainParentComponent : ",
        "ComputeExtinctionCoefficient : class CFunction : "
        "/Definition/Function/ParticipatingMedia/ComputeExtinctionCoefficient",
        "ExtinctionCoefficient : class CReference : "
        "Parent/ComputeExtinctionCoefficient/OutExtinctionCoefficient",
        "FinalWorkload : class CReference : /View/Renderer/Scene"},
       {}},
      {"name only: the define 0.0",
       NameOnly,
       {},
       {kInstance, "ExtinctionCoefficient : class CDefine<CScalarValue<4> > : "
                   "float(0.000000)"},
       {}},
      {"a half-opacity distance deletes the define",
       NameOnly,
       [](CParticipatingMedia &m) { m.SetHalfOpacityDistance(70.0f); },
       {kInstance, "HalfOpacityDistance : class CConstant<CScalarValue<4> > : "
                   "float(70.000000)"},
       {}},
      {"a second call updates the constant in place",
       NameOnly,
       [](CParticipatingMedia &m) { m.SetHalfOpacityDistance(70.0f); },
       {kInstance, "HalfOpacityDistance : class CConstant<CScalarValue<4> > : "
                   "float(35.000000)"},
       [](CParticipatingMedia &m) {
         // This check edits the medium too. Edit has set 70, the call below sets 35, and the row's
         // table, compared afterwards, therefore shows 35. The saved pointer proves that the
         // constant was updated and not replaced, so pointers held to it stay usable.
         CComponent *before = FindChild(&m, "HalfOpacityDistance");
         m.SetHalfOpacityDistance(35.0f);
         EXPECT_EQ(FindChild(&m, "HalfOpacityDistance"), before);
       }},
      {"a half-opacity distance of another class is replaced",
       NameOnly,
       [](CParticipatingMedia &m) {
         // A define put under the constant's own name beforehand. It cannot be updated in place as
         // a constant, so the expected tree has a CConstant of 70 in its stead and no trace of the
         // 5.
         m.AddChild(std::make_unique<CDefine<CScalarValue<4>>>(
             "HalfOpacityDistance", CScalarValue<4>(5.0f)));
         m.SetHalfOpacityDistance(70.0f);
       },
       {kInstance, "HalfOpacityDistance : class CConstant<CScalarValue<4> > : "
                   "float(70.000000)"},
       {}},
      {"phase times albedo leaves the define",
       NameOnly,
       [](CParticipatingMedia &m) {
         // The first call creates the constant and the second overwrites it, leaving a single
         // PhaseTimesAlbedo with the last values. Unlike a half-opacity distance, this leaves the
         // ExtinctionCoefficient define in the tree.
         m.SetPhaseTimesAlbedo({0.25f, 0.5f, 0.75f});
         m.SetPhaseTimesAlbedo({0.5f, 0.5f, 0.5f});
       },
       {kInstance,
        "ExtinctionCoefficient : class CDefine<CScalarValue<4> > : "
        "float(0.000000)",
        "PhaseTimesAlbedo : class CConstant<CVectorValue<3u, 4> > : "
        "float3(0.500000,0.500000,0.500000)"},
       {}},
      {"distance and phase times albedo",
       [] {
         // Giving both values to the constructor ends in the same state as calling the two
         // setters: two constants and no ExtinctionCoefficient define.
         return std::make_unique<CParticipatingMedia>(
             "Medium", 70.0f, std::array<float, 3>{0.5f, 0.5f, 0.5f});
       },
       {},
       {kInstance,
        "HalfOpacityDistance : class CConstant<CScalarValue<4> > : "
        "float(70.000000)",
        "PhaseTimesAlbedo : class CConstant<CVectorValue<3u, 4> > : "
        "float3(0.500000,0.500000,0.500000)"},
       {}},
      {"the first integrator reads the scene",
       NameOnly,
       [](CParticipatingMedia &m) { m.AppendIntegrator(Integrator("First")); },
       {kInstance,
        "ExtinctionCoefficient : class CDefine<CScalarValue<4> > : "
        "float(0.000000)",
        "FinalWorkload : class CReference : Parent/First/Workload",
        "First : class CPlainParentComponent : ",
        "First/ParticipatingMedia : class CReference : Parent/Parent",
        "First/SourceWorkload : class CReference : /View/Renderer/Scene",
        "First/Workload : class CPlainParentComponent : "},
       {}},
      {"the second reads the first",
       NameOnly,
       [](CParticipatingMedia &m) {
         // With each append the new integrator's SourceWorkload takes the workload that was last
         // so far, and FinalWorkload moves to the new one. Here First reads the scene, Second
         // reads First, and FinalWorkload refers to Second.
         m.AppendIntegrator(Integrator("First"));
         m.AppendIntegrator(Integrator("Second"));
       },
       {kInstance,
        "ExtinctionCoefficient : class CDefine<CScalarValue<4> > : "
        "float(0.000000)",
        "FinalWorkload : class CReference : Parent/Second/Workload",
        "First : class CPlainParentComponent : ",
        "First/ParticipatingMedia : class CReference : Parent/Parent",
        "First/SourceWorkload : class CReference : /View/Renderer/Scene",
        "First/Workload : class CPlainParentComponent : ",
        "Second : class CPlainParentComponent : ",
        "Second/ParticipatingMedia : class CReference : Parent/Parent",
        "Second/SourceWorkload : class CReference : "
        "Parent/Parent/First/Workload",
        "Second/Workload : class CPlainParentComponent : "},
       [](CParticipatingMedia &m) {
         // The table compares the path as text; this check follows it through the tree to show
         // that it reaches a component.
         CComponent *source =
             FindChild(static_cast<CParentComponent *>(FindChild(&m, "Second")),
                       "SourceWorkload");
         ASSERT_NE(source, nullptr);
         const auto *reference = dynamic_cast<const CReference *>(source);
         ASSERT_NE(reference, nullptr);
         CComponentPath path;
         path.GetElements() = reference->GetPath().GetElements();
         // Resolution starts at the reference itself: Parent is Second, the next Parent is the
         // medium, then First and its Workload. Comparing pointers makes sure it is that very
         // component and not Second's own child of the same name.
         EXPECT_EQ(
             ResolveComponentPath(source, path),
             FindChild(static_cast<CParentComponent *>(FindChild(&m, "First")),
                       "Workload"));
       }},
      {"null changes nothing",
       NameOnly,
       [](CParticipatingMedia &m) {
         m.AppendIntegrator(Integrator("First"));
         // Three appends that must leave the tree as First left it: a null pointer, an integrator
         // with an empty name, and one called FinalWorkload, the name of the medium's own
         // reference to the end of the chain.
         m.AppendIntegrator(nullptr);
         m.AppendIntegrator(Integrator(""));
         m.AppendIntegrator(Integrator("FinalWorkload"));
       },
       {kInstance,
        "ExtinctionCoefficient : class CDefine<CScalarValue<4> > : "
        "float(0.000000)",
        "FinalWorkload : class CReference : Parent/First/Workload",
        "First : class CPlainParentComponent : ",
        "First/ParticipatingMedia : class CReference : Parent/Parent",
        "First/SourceWorkload : class CReference : /View/Renderer/Scene",
        "First/Workload : class CPlainParentComponent : "},
       {}},
      // Not reading its own workload: the replacement takes the replaced
      // one's place in the chain.
      {"an integrator of a taken name takes that one's place",
       NameOnly,
       [](CParticipatingMedia &m) {
         // Had the second First gone to the end of the chain, it would read Second, which reads
         // First, and the chain would be a loop. It has to keep the scene as its source instead,
         // and the second Second has to keep First, so the tree is the same as after two appends.
         m.AppendIntegrator(Integrator("First"));
         m.AppendIntegrator(Integrator("Second"));
         m.AppendIntegrator(Integrator("First"));
         m.AppendIntegrator(Integrator("Second"));
       },
       {kInstance,
        "ExtinctionCoefficient : class CDefine<CScalarValue<4> > : "
        "float(0.000000)",
        "FinalWorkload : class CReference : Parent/Second/Workload",
        "First : class CPlainParentComponent : ",
        "First/ParticipatingMedia : class CReference : Parent/Parent",
        "First/SourceWorkload : class CReference : /View/Renderer/Scene",
        "First/Workload : class CPlainParentComponent : ",
        "Second : class CPlainParentComponent : ",
        "Second/ParticipatingMedia : class CReference : Parent/Parent",
        "Second/SourceWorkload : class CReference : "
        "Parent/Parent/First/Workload",
        "Second/Workload : class CPlainParentComponent : "},
       {}},
      {"made for loading",
       [] { return std::make_unique<CParticipatingMedia>(); },
       {},
       {" : class CParticipatingMedia : "},
       [](CParticipatingMedia &m) {
         // The name is preset, but there is no path and, as the row's table shows, no define
         // either; both appear when a medium is constructed with a name.
         EXPECT_EQ(m.GetName(), "ParticipatingMedia");
         EXPECT_TRUE(m.GetPath().GetElements().empty());
         EXPECT_FALSE(m.GetPath().IsAbsolute());
       }},
  };
}

} // namespace

TEST(ParticipatingMedia, EdgeCasesOfTheDefinitionAndTheMedium) {
  for (const SMediumCase &c : Cases()) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<CComponent> component = c.Make();
    // Null for the row that makes the definition, which is why that row has neither Edit nor
    // Check. A row that fills in either one must make a CParticipatingMedia, as the pointer is
    // dereferenced without a test.
    auto *medium = dynamic_cast<CParticipatingMedia *>(component.get());
    if (c.Edit)
      c.Edit(*medium);
    // Runs ahead of the dump on purpose: the row that updates the constant in place changes the
    // distance here and expects the dump to show it.
    if (c.Check)
      c.Check(*medium);
    EXPECT_EQ(DumpTree(*component), c.Dump);
  }
}

namespace {

// Puts a medium into a host tree and reads its coefficient through a reader component, so these
// tests see evaluated values where the table test sees structure.
class ParticipatingMediaInHost : public librarytest::LibraryHostTest {
protected:
  void SetUp() override {
    // The base class goes first, because the lines below already use Host().
    LibraryHostTest::SetUp();
    librarytest::AddLightingDefinitions(Host());
    CUpdateScope scope;
    // Supplies /View/Renderer/Scene, the target of the definition's FinalWorkload. The branch is
    // assembled first and attached to the root in one step.
    auto view = std::make_unique<CPlainParentComponent>("View");
    testsupport::AddChildTo(*view,
                            std::make_unique<CPlainParentComponent>("Renderer"))
        ->AddChild(std::make_unique<CPlainParentComponent>("Scene"));
    Host().Root.AddChild(std::move(view));
  }

  // Places the medium at "/World/ParticipatingMedia" with a reader of its
  // extinction coefficient, and reads it.
  float Extinction(std::unique_ptr<CParticipatingMedia> medium) {
    {
      // The inner block closes this update scope before the coefficient is read below.
      CUpdateScope scope;
      // The tree takes ownership and the fixture keeps a plain pointer. The medium has to be named
      // "ParticipatingMedia", since the reader's path is fixed to that name.
      m_medium = testsupport::AddChildTo(*Host().World, std::move(medium));
      m_reader = testsupport::AddChildTo(
          *Host().World,
          std::make_unique<functiontest::CReader>(
              "Reader", "Parent/ParticipatingMedia/ExtinctionCoefficient"));
    }
    return Extinction();
  }
  // The extinction coefficient read now; NaN when nothing is read.
  float Extinction() const {
    // A null source or a value of another type both end as NaN. NaN equals nothing, itself
    // included, so the value comparisons in the tests then fail instead of passing by chance.
    const CDataSourceContext *source = m_reader->GetSource();
    const auto *value =
        source ? dynamic_cast<const CScalarValue<4> *>(source->GetValue())
               : nullptr;
    return value ? value->Get() : std::numeric_limits<float>::quiet_NaN();
  }

  // Both pointers refer to components owned by the host tree and are null until the overload of
  // Extinction that takes a medium has run. The other overload dereferences m_reader, so it must
  // come second.
  functiontest::CReader *m_reader = nullptr;
  CParticipatingMedia *m_medium = nullptr;
};

} // namespace

// Nothing binds the function of a medium made with a name only: the define
// takes precedence, and only the resolve check, which raises every
// context, finds the missing distance.
TEST_F(ParticipatingMediaInHost, NameOnlyMediumReadsTheDefine) {
  EXPECT_EQ(
      Extinction(std::make_unique<CParticipatingMedia>("ParticipatingMedia")),
      0.0f);
  // Checked before the resolve check, so it covers just the placing and reading of the medium.
  EXPECT_TRUE(Log().Messages().empty());
  const std::vector<librarytest::SResolveFailure> failures =
      librarytest::ResolveCheck(*m_medium);
  // One failure and no more: the extinction function lacks its distance, and the cause has to name
  // HalfOpacityDistance.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].Path,
            "/World/ParticipatingMedia/ComputeExtinctionCoefficient");
  EXPECT_NE(failures[0].Causes.find("HalfOpacityDistance"), std::string::npos)
      << failures[0].Causes;
}

// The expected value is the coefficient at which exp(-coefficient * distance) is one half:
// 0.693147 / 70 is about 0.0099021, and halving the distance to 35 doubles it to about 0.0198042.
TEST_F(ParticipatingMediaInHost, ExtinctionFollowsTheDistance) {
  EXPECT_FLOAT_EQ(
      Extinction(std::make_unique<CParticipatingMedia>(
          "ParticipatingMedia", 70.0f, std::array<float, 3>{0.5f, 0.5f, 0.5f})),
      -std::log(0.5f) / 70.0f);
  // The counterpart of the name-only medium: once the distance is there, the function resolves and
  // no failure remains.
  EXPECT_TRUE(librarytest::ResolveCheck(*m_medium).empty());
  // Changed while the medium is in the tree and being read. The next read goes through the same
  // reader, so it shows that the new distance reaches a coefficient already read once.
  m_medium->SetHalfOpacityDistance(35.0f);
  EXPECT_FLOAT_EQ(Extinction(), -std::log(0.5f) / 35.0f);
  EXPECT_TRUE(Log().Messages().empty());
}

// Distances of 0 and below are not checked: the coefficient is infinite or
// negative, and nothing fails.
TEST_F(ParticipatingMediaInHost, DistancesOfZeroAndBelowAreNotChecked) {
  // The quotient is 0.693147 / 0.0, which is positive infinity in floating point. Infinity
  // compares equal to itself, so EXPECT_EQ works here.
  EXPECT_EQ(
      Extinction(std::make_unique<CParticipatingMedia>(
          "ParticipatingMedia", 0.0f, std::array<float, 3>{0.5f, 0.5f, 0.5f})),
      std::numeric_limits<float>::infinity());
  m_medium->SetHalfOpacityDistance(-70.0f);
  // The two minus signs cancel: -log(0.5) / -70 equals log(0.5) / 70, about -0.0099021.
  EXPECT_FLOAT_EQ(Extinction(), std::log(0.5f) / 70.0f);
  EXPECT_TRUE(Log().Messages().empty());
}

// QuicksaveTest.cpp: the quick save of the application context: saving and
// restoring the view through its members and through "Output/Quicksave.txt",
// unbound lights, and damaged, missing and unwritable files.
#include "demo/GloamviewContext.h"
#include "demo/GloamviewQuicksave.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "tests/application/AppTestSupport.h"
#include "tests/application/RenderTreeSupport.h"
#include "tests/demo/support/DemoApplicationTree.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TinyFilesystem.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::CountOccurrences;
using CLightConstant = CConstant<CVectorValue<3, 4>>;
using CTimeConstant = CConstant<CScalarValue<4>>;
using SVector = std::array<float, 3>;

// First line of the logged warning. Tests count its occurrences, since the log keeps growing
// during a test.
const char kLoadWarning[] =
    "* Warning: Failed to load the quick save. The exception is:\n";
const char kStoreWarning[] =
    "* Warning: Failed to store the quick save. The exception is:\n";

// Copies the three components into an array, which can be compared with == and printed by the test
// framework.
SVector Components(const CVectorValue<3, 4> &value) {
  return {value[0], value[1], value[2]};
}

// Reads the bytes unchanged, without newline translation. A file that can't be opened gives an
// empty string.
std::string ReadFile(const std::filesystem::path &path) {
  std::ifstream stream(path, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// The application context on the render tree, with the lights under
// "/Lights" bound at their bindings (the spot lights only when asked).
class Quicksave : public apptest::HeadlessTest {
protected:
  // The view the tests save: a camera, the lights and the time.
  struct SView {
    // The order of the fields matters: views are filled by position, and two vectors or two angles
    // swapped would still compile.
    float Yaw, Pitch, Roll;
    SVector Position, Directional, Point, SpotPosition, SpotDirection;
    float Time;
  };

  // Builds a fresh tree and may be called more than once in a test. The four light constants are
  // created in both cases. Without the spot lights just their references are left out, which makes
  // them unbound but still readable by the tests.
  void Build(bool withSpotLights) {
    DeleteTree();
    m_tree = std::make_unique<apptest::SRenderTree>();
    std::vector<demotest::SReference> references = {
        {"DirectionalLightDirection", "/Lights/Directional"},
        {"PointLightPosition", "/Lights/Point"}};
    if (withSpotLights) {
      references.push_back({"SpotLightPosition", "/Lights/SpotPosition"});
      references.push_back({"SpotLightDirection", "/Lights/SpotDirection"});
    }
    {
      // The lights are attached within one update scope, which closes before the application that
      // refers to them is added.
      CUpdateScope scope;
      auto lights = std::make_unique<CPlainParentComponent>("Lights");
      for (const char *name :
           {"Directional", "Point", "SpotPosition", "SpotDirection"})
        lights->AddChild(std::make_unique<CLightConstant>(name));
      m_tree->Root->AddChild(std::move(lights));
    }
    CGloamview *demo = demotest::AddDemoApplication(*m_tree, false, references);
    // The cast gives null both for a missing child and for one of another type, so the check below
    // covers both.
    m_pTime = dynamic_cast<CTimeConstant *>(FindChild(demo, "Time"));
    ASSERT_NE(m_pTime, nullptr);
    m_pContext = dynamic_cast<CGloamviewContext *>(
        testsupport::FindContextAt(*m_tree->Root, "/Engine/Demo"));
    ASSERT_NE(m_pContext, nullptr);
    // The context has to reach the resolved state before it is used. If it stops short, the log is
    // printed with the failure.
    ASSERT_EQ(m_pContext->RaiseState(ORVCS_RESOLVED), ORVCS_RESOLVED)
        << LogText();
  }

  void TearDown() override {
    // The tree goes before the base class tears down what it was built on.
    DeleteTree();
    apptest::HeadlessTest::TearDown();
  }

  // Removes the children while the root still exists, then the tree itself. Does nothing when no
  // tree was built. m_pContext and m_pTime point into the tree, so they may be used only until
  // this runs and again after the next Build.
  void DeleteTree() {
    if (m_tree) {
      CUpdateScope scope;
      m_tree->Root->DeleteAllChildren();
    }
    m_tree.reset();
  }

  // Finds the constant by its path and not through the context's bindings, so it works for unbound
  // spot lights too. It needs a tree from Build.
  CLightConstant *Light(const std::string &name) const {
    return dynamic_cast<CLightConstant *>(
        testsupport::ChildAt(*m_tree->Root, "Lights/" + name));
  }

  // Sets the camera through the context but writes the lights and the time straight to their
  // constants. Spot lights therefore change even when the context has no binding to them.
  void Set(const SView &view) {
    m_pContext->SetCamera(view.Yaw, view.Pitch, view.Roll, view.Position);
    const auto value = [](const SVector &v) {
      return CVectorValue<3, 4>{v[0], v[1], v[2]};
    };
    Light("Directional")->SetValue(value(view.Directional));
    Light("Point")->SetValue(value(view.Point));
    Light("SpotPosition")->SetValue(value(view.SpotPosition));
    Light("SpotDirection")->SetValue(value(view.SpotDirection));
    CScalarValue<4> time;
    time.Get() = view.Time;
    m_pTime->SetValue(time);
  }

  // Reads back from the same places that Set writes to, in the field order of SView.
  SView Current() const {
    return {m_pContext->GetYaw(),
            m_pContext->GetPitch(),
            m_pContext->GetRoll(),
            m_pContext->GetPosition(),
            Components(Light("Directional")->GetCurrentValue()),
            Components(Light("Point")->GetCurrentValue()),
            Components(Light("SpotPosition")->GetCurrentValue()),
            Components(Light("SpotDirection")->GetCurrentValue()),
            m_pTime->GetCurrentValue().Get()};
  }

  // Compares floats exactly, without a tolerance. A value such as 123.456f, which has no short
  // binary form, must therefore survive the way through the text file bit for bit.
  static void ExpectView(const SView &actual, const SView &expected) {
    EXPECT_EQ(actual.Yaw, expected.Yaw);
    EXPECT_EQ(actual.Pitch, expected.Pitch);
    EXPECT_EQ(actual.Roll, expected.Roll);
    EXPECT_EQ(actual.Position, expected.Position);
    EXPECT_EQ(actual.Directional, expected.Directional);
    EXPECT_EQ(actual.Point, expected.Point);
    EXPECT_EQ(actual.SpotPosition, expected.SpotPosition);
    EXPECT_EQ(actual.SpotDirection, expected.SpotDirection);
    EXPECT_EQ(actual.Time, expected.Time);
  }

  // Evaluations that read the directional light and the time, marked up
  // to date; a notification clears the mark.
  struct SReaders {
    SFunctionEvaluation Light, Time;
  };
  // Marks both evaluations up to date and registers them as dependents. Call it after the test's
  // own changes, because those would clear the marks as well.
  void Watch(SReaders &readers) {
    readers.Light.Evaluated = readers.Time.Evaluated = true;
    ConstantContext<CVectorValue<3, 4>>(Light("Directional"))
        ->AddDependent(&readers.Light);
    ConstantContext<CScalarValue<4>>(m_pTime)->AddDependent(&readers.Time);
  }
  // The contexts hold the addresses of the readers, so this must run before the SReaders object
  // goes out of scope.
  void Unwatch(SReaders &readers) {
    ConstantContext<CVectorValue<3, 4>>(Light("Directional"))
        ->RemoveDependent(&readers.Light);
    ConstantContext<CScalarValue<4>>(m_pTime)->RemoveDependent(&readers.Time);
  }
  template <class V>
  static CConstantContext<V> *ConstantContext(CComponent *component) {
    // The value type must match that of the constant. For another type the cast gives null and the
    // test records a failure.
    auto *context =
        dynamic_cast<CConstantContext<V> *>(testsupport::ContextOf(component));
    EXPECT_NE(context, nullptr);
    return context;
  }

  // Each field differs from its counterpart in m_changed, so a value that was not restored can't
  // pass by chance. The light directions in both views have unit length.
  const SView m_saved{0.75f,
                      -0.5f,
                      0.125f,
                      {1.5f, 2.25f, -3.0f},
                      {0.0f, -0.6f, 0.8f},
                      {4.0f, 5.0f, 6.0f},
                      {-1.0f, 7.5f, 2.0f},
                      {0.0f, -1.0f, 0.0f},
                      123.456f};
  const SView m_changed{-2.0f,
                        1.25f,
                        0.0f,
                        {10.0f, 0.5f, 9.0f},
                        {1.0f, 0.0f, 0.0f},
                        {-4.0f, 3.0f, 1.0f},
                        {8.0f, 8.0f, 8.0f},
                        {0.6f, 0.0f, -0.8f},
                        7.0f};

  // Owns the tree. The two pointers below refer to objects inside it and own nothing.
  std::unique_ptr<apptest::SRenderTree> m_tree;
  CGloamviewContext *m_pContext = nullptr;
  CTimeConstant *m_pTime = nullptr;
};

TEST_F(Quicksave, StoreThenChangesThenLoadRestoresTheView) {
  for (const bool withSpotLights : {true, false}) {
    SCOPED_TRACE(withSpotLights ? "spot lights bound" : "spot lights unbound");
    Build(withSpotLights);
    // The log carries over from the first pass of the loop to the second, so only the text added
    // after this point is checked.
    const std::size_t logged = LogText().size();
    std::filesystem::remove_all("Output");
    // Storing does not create the folder, so each pass starts with an empty one.
    std::filesystem::create_directory("Output");
    Set(m_saved);
    m_pContext->StoreQuicksaveFile();
    Set(m_changed);
    SReaders readers;
    // Watching starts after m_changed is set, which leaves the load as the only step that can
    // clear the marks.
    Watch(readers);
    m_pContext->LoadQuicksaveFile();
    EXPECT_FALSE(readers.Light.Evaluated) << "the light's readers notified";
    EXPECT_FALSE(readers.Time.Evaluated) << "the time's readers notified";
    Unwatch(readers);
    EXPECT_EQ(LogText().substr(logged), "");

    // The point light is not saved; unbound spot lights keep their values.
    SView expected = m_saved;
    // The expected view starts from the saved one and takes back the changed values that a load
    // must leave alone.
    expected.Point = m_changed.Point;
    if (!withSpotLights) {
      expected.SpotPosition = m_changed.SpotPosition;
      expected.SpotDirection = m_changed.SpotDirection;
    }
    ExpectView(Current(), expected);

    // A text archive with its header, of the eight values; unbound lights
    // are written as zeros. Nothing is left beside the file.
    const std::string text = ReadFile(kQuicksaveFile);
    // Finding the text at position 0 means that the file begins with it. The 22 is the length of
    // the word that follows, which a Boost text archive writes before a string.
    EXPECT_EQ(text.rfind("22 serialization::archive ", 0), 0u) << text;
    std::istringstream stream(text);
    const SGloamviewQuicksave file = ReadQuicksave(stream);
    EXPECT_EQ(file.Yaw, m_saved.Yaw);
    EXPECT_EQ(file.Position, C3DVector(1.5f, 2.25f, -3.0f));
    EXPECT_EQ(Components(file.DirectionalLightDirection), m_saved.Directional);
    EXPECT_EQ(Components(file.SpotLightPosition),
              withSpotLights ? m_saved.SpotPosition : SVector{});
    EXPECT_EQ(Components(file.SpotLightDirection),
              withSpotLights ? m_saved.SpotDirection : SVector{});
    EXPECT_EQ(file.Time.Get(), m_saved.Time);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator("Output"))
      names.push_back(entry.path().filename().string());
    // Storing works through a second file with the suffix ".new", which must be gone after a
    // successful store.
    EXPECT_EQ(names, std::vector<std::string>{"Quicksave.txt"});
  }
}

TEST_F(Quicksave, DamagedOrMissingFilesWarnAndChangeNothing) {
  Build(true);
  std::stringstream saved;
  Set(m_saved);
  m_pContext->SaveQuicksave(saved);
  const std::string text = saved.str();

  // Every file cut before the last value's text fails as a whole.
  const std::size_t lastValue = text.find_last_of(' ') + 1;
  ASSERT_LT(lastValue, text.size());
  Set(m_changed);
  // The cuts end before the last value because a number cut in its middle can still parse: 123.4
  // is as good a number as 123.456.
  for (std::size_t length = 0; length < lastValue; ++length) {
    std::istringstream cut(text.substr(0, length));
    EXPECT_ANY_THROW(m_pContext->LoadQuicksave(cut)) << length;
  }
  // Many of the cuts hold a complete yaw and position, yet none of them may reach the view. A load
  // has to read the whole archive before it changes anything.
  ExpectView(Current(), m_changed);

  // Through the file: a warning for each, the frame goes on.
  std::filesystem::create_directory("Output");
  const std::string tail = text.substr(lastValue);
  const struct {
    const char *what;
    bool exists;
    std::string content;
  } cases[] = {
      {"missing", false, ""},
      {"empty", true, ""},
      {"not an archive", true, "Yaw = 1\n"},
      {"truncated", true, text.substr(0, text.size() / 2)},
      {"a value that does not parse", true,
       text.substr(0, lastValue) + "x" + tail},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Removing a file that is not there is no error, so the first case needs no special treatment.
    std::filesystem::remove(kQuicksaveFile);
    if (c.exists)
      apptest::WriteFile(kQuicksaveFile, c.content);
    SReaders readers;
    Watch(readers);
    // The log keeps the warnings of earlier cases, so the count is compared before and after to
    // find exactly one new warning.
    const std::size_t before = CountOccurrences(LogText(), kLoadWarning);
    m_pContext->LoadQuicksaveFile();
    EXPECT_EQ(CountOccurrences(LogText(), kLoadWarning), before + 1)
        << LogText();
    EXPECT_TRUE(readers.Light.Evaluated && readers.Time.Evaluated)
        << "no reader was told of a change";
    Unwatch(readers);
    ExpectView(Current(), m_changed);
    // A missing file has no position at which reading stopped. Its message is checked once after
    // the loop.
    if (c.exists) {
      // The warning names the file and where reading stopped, inside it.
      const std::string log = LogText();
      const std::string damaged = "The quick save \"Output/Quicksave.txt\" is "
                                  "damaged: reading stopped at byte ";
      // Searches from the end, since earlier cases logged the same sentence.
      const std::size_t at = log.rfind(damaged);
      ASSERT_NE(at, std::string::npos) << log;
      // The conversion stops at the first character after the digits.
      const std::size_t stop = std::stoul(log.substr(at + damaged.size()));
      // For the empty file this leaves byte 0 as the one possible answer.
      EXPECT_LE(stop, c.content.size());
      EXPECT_NE(log.find(" (line ", at), std::string::npos) << log;
    }
  }
  EXPECT_NE(LogText().find("\"Output/Quicksave.txt\" could not be opened"),
            std::string::npos)
      << LogText();
}

TEST_F(Quicksave, AFailedStoreKeepsThePreviousFile) {
  Build(true);
  Set(m_saved);
  // Without the folder nothing is written.
  m_pContext->StoreQuicksaveFile();
  EXPECT_EQ(CountOccurrences(LogText(), kStoreWarning), 1u) << LogText();
  EXPECT_FALSE(std::filesystem::exists("Output"));

  // The new file cannot be made beside the old one: the old one stays.
  std::filesystem::create_directories("Output/Quicksave.txt.new/blocked");
  apptest::WriteFile(kQuicksaveFile, "previous");
  m_pContext->StoreQuicksaveFile();
  EXPECT_EQ(CountOccurrences(LogText(), kStoreWarning), 2u) << LogText();
  EXPECT_EQ(ReadFile(kQuicksaveFile), "previous");

  // Once it can, the store replaces the file.
  std::filesystem::remove_all("Output/Quicksave.txt.new");
  m_pContext->StoreQuicksaveFile();
  // The count stays at 2, which shows that this store gave no warning.
  EXPECT_EQ(CountOccurrences(LogText(), kStoreWarning), 2u) << LogText();
  Set(m_changed);
  // Loading proves that the file now holds a complete quick save in place of the word "previous".
  m_pContext->LoadQuicksaveFile();
  SView expected = m_saved;
  expected.Point = m_changed.Point;
  ExpectView(Current(), expected);
}

TEST_F(Quicksave, AFullDiskKeepsThePreviousFileAndSaysSo) {
  Build(true);
  Set(m_saved);
  const std::filesystem::path folder = std::filesystem::absolute("Output");
  // The function runs on a small filesystem mounted at the folder and hands back one string with
  // its findings, separated by bars: the log, the content of the quick save and the file names.
  // The checks follow outside it.
  const std::optional<std::string> result =
      testsupport::RunOnTinyFilesystem(folder, 16, false, [&] {
        // Written first, while there is still room for it.
        apptest::WriteFile(kQuicksaveFile, "previous");
        // Whatever room is left goes to another file.
        std::ofstream filler(folder / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        // Writes up to 64 blocks of 4096 bytes, 256 KiB in total, and ends early at the first
        // write that fails.
        for (int i = 0; i < 64 && filler; ++i)
          filler.write(block.data(),
                       static_cast<std::streamsize>(block.size()));
        // Closing flushes what the stream still buffers, so the space is taken before the store
        // begins.
        filler.close();
        m_pContext->StoreQuicksaveFile();
        std::string files;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
          files += " " + entry.path().filename().string();
        return LogText() + "|" + ReadFile(kQuicksaveFile) + "|" + files;
      });
  // An empty result means that the filesystem could not be mounted, which says nothing about the
  // quick save.
  if (!result)
    GTEST_SKIP() << "no right to mount a filesystem";
  EXPECT_NE(result->find(std::string(kStoreWarning) +
                         "The file \"Output/Quicksave.txt\" could not be "
                         "written.\nReason: No space left on device."),
            std::string::npos)
      << *result;
  // The bars on both sides make this a check of the whole content, not of a part of it.
  EXPECT_NE(result->find("|previous|"), std::string::npos) << *result;
  // The unfinished new file must be removed after the failure, so its suffix may not appear among
  // the file names or in the log.
  EXPECT_EQ(result->find(".new"), std::string::npos) << *result;
}

} // namespace

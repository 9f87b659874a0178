// StartupTest.cpp: the process entry and the start-up sequence over data
// objects whose builds leave no root, throw, build a small tree or the
// default engine tree.
#include "demo/Startup.h"

#include "library/ApplicationData.h"

#include "demo/GloamviewData.h"

#include "function/FXFile.h"
#include "function/FunctionDefinition.h"

#include "render/RenderTargetManager.h"

#include "application/Application.h"
#include "application/WindowManager.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/ComponentPath.h"
#include "foundation/FirstLoggedError.h"
#include "foundation/Logger.h"

#include "platform/testing.h"
#include "platform/waithook.h"

#include "tests/application/AppTestSupport.h"
#include "tests/application/RenderTreeSupport.h"
#include "tests/library/support/DefaultTree.h"
#include "tests/support/FakeXDisplay.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Counts its deletions and lets a test build and inspect its tree.
class CTestData : public CApplicationData {
public:
  explicit CTestData(int &deleted) : m_deleted(deleted) {}
  ~CTestData() override {
    if (Inspect)
      Inspect(*this);
    ++m_deleted;
  }

  void BuildComponentTree() override {
    if (Build)
      Build(*this);
  }

  std::function<void(CTestData &)> Build;
  // Runs at deletion, while the tree is still there.
  std::function<void(CTestData &)> Inspect;

private:
  int &m_deleted;
};

int g_runs = 0;
// The ending the next run records: its exit status and reason.
int g_exitStatus = 0;
std::string g_endReason;

// An application context that counts the run loops it was asked for and
// ends each with the ending of g_exitStatus and g_endReason.
class CCountingContext : public CApplicationContext {
public:
  void Run() override {
    ++g_runs;
    if (!g_endReason.empty())
      EndRun(g_exitStatus, g_endReason);
  }
};

class CCountingApplication : public CApplication {
public:
  using CApplication::CApplication;
  CContext *CreateContext() override { return new CCountingContext(); }
};

// An application context that hears, in a wait of its compile, that the
// user asked to end (as the exit key held does), and whose compile then
// fails: what it waited for was refused.
class CEndedWhileStartingContext : public CApplicationContext {
public:
  bool DoCompile() override {
    if (!CApplicationContext::DoCompile())
      return false;
    platform::CallWaitHook();
    return false;
  }
  bool IsEndRequestedWhileWaiting() override {
    EndRun(0, "Escape was pressed while the program waited");
    RequestQuit();
    return true;
  }
};

class CEndedWhileStartingApplication : public CApplication {
public:
  using CApplication::CApplication;
  CContext *CreateContext() override {
    return new CEndedWhileStartingContext();
  }
};

const char *const kFolders[] = {"Data", "Output", "ShadowScreenshots",
                                "Video/Scene", "Video/ShadowMap"};

class Startup : public apptest::HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    g_runs = 0;
    g_exitStatus = 0;
    g_endReason.clear();
  }

  std::unique_ptr<CTestData> MakeData() {
    return std::make_unique<CTestData>(m_deleted);
  }

  // /Engine/WindowManager and "/Engine/Application", a counting
  // application that binds the manager when `bound`.
  static void BuildApplicationTree(CTestData &data, bool bound) {
    data.pRoot = std::make_unique<CRoot>("Root");
    auto *engine = apptest::Add(
        *data.pRoot, std::make_unique<CPlainParentComponent>("Engine"));
    engine->AddChild(std::make_unique<CWindowManager>("WindowManager"));
    auto application = std::make_unique<CCountingApplication>("Application");
    if (bound)
      application->AddReferenceString("WindowManager", "/Engine/WindowManager");
    engine->AddChild(std::move(application));
  }

  int m_deleted = 0;
};

TEST_F(Startup, NoTreeIsAnErrorAndAFailedStart) {
  GetLogger().LogMessage("Written before the start-up.");
  GetLogger().LogError("An error before the start-up.");
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMainEntry(MakeData()), 1);
  // One line on standard error and nothing else (no message box opens
  // while the program starts): the first error of the new log.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Gloamview could not start: No component tree loaded.\n");
  EXPECT_EQ(GetLogger().nMessageBoxThreshold, 2);
  EXPECT_EQ(m_deleted, 1);
  EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
  // "LogFile.txt" of the working directory was opened again.
  ASSERT_FALSE(Log().Lines().empty());
  EXPECT_TRUE(testsupport::LogCapture::IsHeaderLine(Log().Lines()[0]));
  const std::string log = LogText();
  EXPECT_EQ(log.find("before the start-up"), std::string::npos);
  EXPECT_EQ(log, "** Error: No component tree loaded.\n");
  // Only the error before the start opened a box.
  ASSERT_EQ(Log().Boxes().size(), 1u);
  EXPECT_EQ(Log().Boxes()[0].text, "An error before the start-up.");
  EXPECT_EQ(Log().Boxes()[0].caption, "Error");
}

TEST_F(Startup, NullDataObjectIsNoTree) {
  EXPECT_EQ(RunStartupSequence(nullptr), 1);
  EXPECT_EQ(LogText(), "** Error: No component tree loaded.\n");
}

TEST_F(Startup, RunsOnlyARegisteredApplicationContext) {
  for (const bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "bound" : "not bound");
    g_runs = 0;
    std::unique_ptr<CTestData> data = MakeData();
    data->Build = [bound](CTestData &self) {
      BuildApplicationTree(self, bound);
    };
    EXPECT_EQ(RunStartupSequence(std::move(data)), bound ? 0 : 1);
    EXPECT_EQ(g_runs, bound ? 1 : 0);
    // The start-up reopened the log. A failed resolution is reported where
    // it fails; the start-up adds that the application could not start,
    // with the first warning's innermost cause.
    const std::string added = LogText();
    EXPECT_EQ(testsupport::CountOccurrences(
                  added, "** Error: The application at /Engine/Application "
                         "could not be started: "),
              bound ? 0u : 1u)
        << added;
    if (!bound) {
      EXPECT_NE(added.find("could not be started: " +
                           InnermostCause(GetFirstLoggedWarning())),
                std::string::npos)
          << added;
    }
    EXPECT_EQ(testsupport::CountOccurrences(added, "No component tree loaded."),
              0u);
    EXPECT_EQ(
        testsupport::CountOccurrences(added, "The demonstration has failed."),
        0u);
    if (bound) {
      EXPECT_EQ(testsupport::CountOccurrences(added, "** Error"), 0u) << added;
    }
  }
  EXPECT_EQ(m_deleted, 2);
}

TEST_F(Startup, EscapingExceptionIsLoggedAndEndsWithOne) {
  struct SCase {
    const char *Name;
    std::function<void()> Throw;
    std::string Expected;
  };
  CCausalException causal("Loading the scene failed.", "The file is short.");
  causal.AddCause("Building the tree failed.", "");
  const SCase cases[] = {
      {"causal", [causal] { throw causal; },
       "The demonstration has failed. The exception is:\n" +
           causal.FormatCauses()},
      {"standard", [] { throw std::runtime_error("Out of order."); },
       "The demonstration has failed. The exception is:\nOut of order."}};
  for (const SCase &test : cases) {
    SCOPED_TRACE(test.Name);
    g_runs = 0;
    m_deleted = 0;
    platform::testing::ClearMessageBoxes();
    std::unique_ptr<CTestData> data = MakeData();
    bool scopeOpen = false;
    data->Build = [&](CTestData &self) {
      BuildApplicationTree(self, true);
      scopeOpen = GetUpdateManager().GetNesting() > 0;
      test.Throw();
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMainEntry(std::move(data)), 1);
    std::string oneLine = test.Expected;
    std::replace(oneLine.begin(), oneLine.end(), '\n', ' ');
    while (!oneLine.empty() && oneLine.back() == ' ')
      oneLine.pop_back();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Gloamview could not start: " + oneLine + "\n");
    EXPECT_TRUE(scopeOpen);
    EXPECT_EQ(GetUpdateManager().GetNesting(), 0u);
    EXPECT_EQ(GetUpdateManager().GetHeldTaskCount(), 0u);
    EXPECT_EQ(m_deleted, 1);
    EXPECT_EQ(g_runs, 0);
    const std::string log = LogText();
    EXPECT_EQ(testsupport::CountOccurrences(log, "** Error: "), 1u) << log;
    EXPECT_NE(log.find("** Error: " + test.Expected), std::string::npos) << log;
    // While the program starts, errors open no box: the one line tells.
    EXPECT_TRUE(Log().Boxes().empty());
    EXPECT_EQ(GetLogger().nMessageBoxThreshold, 2);
  }
}

// A start that the user cut short is no failed start: without a
// registered application it ends with status 0 and its ending, and no line
// on standard error.
TEST_F(Startup, AStartCutShortByTheUserIsNoFailure) {
  std::unique_ptr<CTestData> data = MakeData();
  data->Build = [](CTestData &self) {
    self.pRoot = std::make_unique<CRoot>("Root");
    auto *engine = apptest::Add(
        *self.pRoot, std::make_unique<CPlainParentComponent>("Engine"));
    engine->AddChild(std::make_unique<CWindowManager>("WindowManager"));
    auto application =
        std::make_unique<CEndedWhileStartingApplication>("Application");
    application->AddReferenceString("WindowManager", "/Engine/WindowManager");
    engine->AddChild(std::move(application));
  };
  testing::internal::CaptureStderr();
  EXPECT_EQ(WinMainEntry(std::move(data)), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string log = LogText();
  const std::string ending =
      "The program ends: Escape was pressed while the program waited.\n";
  ASSERT_GE(log.size(), ending.size());
  EXPECT_EQ(log.substr(log.size() - ending.size()), ending) << log;
  EXPECT_EQ(log.find("could not be started"), std::string::npos) << log;
  EXPECT_EQ(log.find("** Error"), std::string::npos) << log;
  EXPECT_EQ(g_runs, 0);
}

// A run's ending is logged with its reason; a failure ends the process
// with its status and one line on standard error, with no message box.
TEST_F(Startup, EveryEndingIsLoggedWithItsReason) {
  struct SCase {
    int Status;
    std::string Reason;
    std::string Logged;
    std::string Line;
  };
  const SCase cases[] = {
      {0, "Escape was pressed", "The program ends: Escape was pressed.\n", ""},
      {1,
       "5.0 s of frames could not be drawn: the device could not present "
       "the frame",
       "** Error: The program ends with exit status 1: 5.0 s of frames could "
       "not be drawn: the device could not present the frame.\n",
       "Gloamview has stopped: 5.0 s of frames could not be drawn: the "
       "device could not present the frame\n"},
      {0, "", "The program ends: the run loop stopped without a reason.\n", ""},
  };
  for (const SCase &test : cases) {
    SCOPED_TRACE(test.Reason);
    g_exitStatus = test.Status;
    g_endReason = test.Reason;
    platform::testing::ClearMessageBoxes();
    std::unique_ptr<CTestData> data = MakeData();
    data->Build = [](CTestData &self) { BuildApplicationTree(self, true); };
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMainEntry(std::move(data)), test.Status);
    // The small tree declares CPU functions it has no definitions for: the
    // start went on without them and says so first.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Gloamview: not everything could be loaded: Failed to declare "
              "a CPU implementation of type CComputeInverseTranslation for "
              "the function at path "
              "/Definition/Function/_2DDrawing/ComputeInverseTranslation. "
              "There is no function definition at this path. (LogFile.txt "
              "tells the rest).\n" +
                  test.Line);
    EXPECT_EQ(g_runs, 1);
    g_runs = 0;
    // The ending is the log's last line (the small tree declares CPU
    // functions it has no definitions for before it).
    const std::string log = LogText();
    ASSERT_GE(log.size(), test.Logged.size());
    EXPECT_EQ(log.substr(log.size() - test.Logged.size()), test.Logged) << log;
    EXPECT_EQ(testsupport::CountOccurrences(log, "The program ends"), 1u);
    EXPECT_TRUE(Log().Boxes().empty());
  }
}

// The failure that stopped a start is its cause, not a warning before it
// that stopped nothing: each case logs what the program logs (through the
// same functions where the warning's kind matters) and ends with the one
// line on standard error. The first two combine a notice with the
// failure; the others are the program's single failures.
TEST_F(Startup, TheCauseIsTheFailureThatStoppedTheStart) {
  const std::string compileServerChain =
      "Dependencies of the context at /View/Renderer/Scene/BatchSet could "
      "not be compiled.\nReason: One of its directly or indirectly "
      "referenced contexts requiring automated compilation could not be "
      "compiled.\nFailed to compile a shader at "
      "CreatedShaders/vs_5_0_0000.fx to shader profile vs_5_0.\nReason: The "
      "error messages are:\nmemory: error: the HLSL compiler could not be "
      "started: /nonexistent/server: No such file or directory\n";
  const std::string compileServerCause =
      "Failed to compile a shader at CreatedShaders/vs_5_0_0000.fx to "
      "shader profile vs_5_0. The error messages are: memory: error: the "
      "HLSL compiler could not be started: /nonexistent/server: No such "
      "file or directory";
  const std::string missingLibrary = "Failed to open the FX file at "
                                     "\"Shaders/_2DDrawing.fx\". No functions "
                                     "or types were loaded.";
  // Random bytes in place of a model, the same in every run.
  const auto garble = [](const char *model) {
    std::filesystem::create_directories("models");
    std::ofstream file(std::string("models/") + model + ".orv",
                       std::ios::binary);
    std::uint32_t state = 12345;
    for (int i = 0; i < 4096; ++i) {
      state = state * 1664525u + 1013904223u;
      file.put(static_cast<char>(state >> 24));
    }
  };
  const auto noApplication = [](CTestData &self) {
    BuildApplicationTree(self, false);
  };
  // A display number where no server runs on this machine, and one whose
  // stand-in server refuses every connection as a server without the
  // program's cookie does.
  const testsupport::CRefusingXServer refusing;
  ASSERT_NE(refusing.Display(), "");
  const std::string freeDisplay = testsupport::FreeXDisplay();
  ASSERT_NE(freeDisplay, "");
  struct SCase {
    const char *Name;
    std::function<void(CTestData &)> Build;
    bool (*Checks)();
    std::string Line;
    bool Whole; // else Line is the beginning of the line
  };
  const SCase cases[] = {
      {"Direct3D 9 with 4 samples and no Shaders/",
       [&](CTestData &self) {
         std::ofstream("ShadowSettings.cfg")
             << "backend = 0\nmultisample_count = 4\n";
         ReadConfigurationFile(self, "ShadowSettings.cfg");
         BuildDevice(self);
         CFXFile library("Shaders/_2DDrawing.fx");
         noApplication(self);
       },
       nullptr, missingLibrary, true},
      {"a garbled Pipes and no compile server",
       [&](CTestData &self) {
         garble("Pipes");
         noApplication(self);
         auto *definitions = apptest::Add(
             *self.pRoot,
             std::make_unique<CPlainParentComponent>("Definition"));
         EXPECT_EQ(LoadSceneModels(*definitions, {"Pipes"}, "Harbour"), "");
         GetLogger().LogWarning(compileServerChain);
       },
       nullptr, compileServerCause, true},
      {"no Shaders/",
       [&](CTestData &self) {
         CFXFile library("Shaders/_2DDrawing.fx");
         noApplication(self);
       },
       nullptr, missingLibrary, true},
      {"no compile server",
       [&](CTestData &self) {
         GetLogger().LogWarning(compileServerChain);
         noApplication(self);
       },
       nullptr, compileServerCause, true},
      {"a data folder that cannot be written",
       [&](CTestData &self) { noApplication(self); }, nullptr,
       "The folder \"Data/\" could not be created.", false},
      {"no display named", [&](CTestData &self) { noApplication(self); },
       &CheckProgramStart, "No X display is named: DISPLAY is not set.", false},
      {"a display that does not answer",
       [&](CTestData &self) { noApplication(self); }, &CheckProgramStart,
       "The X display \"" + freeDisplay + "\" (DISPLAY) cannot be opened.",
       false},
      {"a display that refuses the connection",
       [&](CTestData &self) { noApplication(self); }, &CheckProgramStart,
       "The X display \"" + refusing.Display() +
           "\" (DISPLAY) refused the connection: authorization "
           "(\"Authorization required, but no authorization protocol "
           "specified\").",
       false},
      {"no OpenGL", [&](CTestData &self) { noApplication(self); },
       &CheckProgramStart, "No OpenGL 4.5 context can be made", false},
      {"a start scene that does not load",
       [&](CTestData &self) {
         garble("Harbour");
         BuildApplicationTree(self, true);
         auto *definitions = apptest::Add(
             *self.pRoot,
             std::make_unique<CPlainParentComponent>("Definition"));
         self.StartFailure =
             LoadSceneModels(*definitions, {"Harbour", "Pipes"}, "Harbour");
       },
       nullptr,
       "The start scene Harbour could not be loaded from models/Harbour.orv: "
       "The Orvalis model file being loaded to Harbour is of version 0.0.0. "
       "This version is not supported.",
       true},
  };
  const std::string display =
      std::getenv("DISPLAY") ? std::getenv("DISPLAY") : std::string();
  const std::string windowSystem = std::getenv("GV_WINDOW_SYSTEM")
                                       ? std::getenv("GV_WINDOW_SYSTEM")
                                       : std::string();
  const std::string executor = std::getenv("GV_D3D_EXECUTOR")
                                   ? std::getenv("GV_D3D_EXECUTOR")
                                   : std::string();
  const platform::testing::D3DExecutor selected =
      platform::testing::SelectedD3DExecutor();
  for (const SCase &test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string name = test.Name;
    std::filesystem::remove_all("models");
    std::filesystem::remove_all("Data");
    std::filesystem::remove("ShadowSettings.cfg");
    if (name == "a data folder that cannot be written")
      std::ofstream("Data") << "not a folder";
    unsetenv("GV_WINDOW_SYSTEM");
    unsetenv("DISPLAY");
    if (name == "a display that does not answer")
      setenv("DISPLAY", freeDisplay.c_str(), 1);
    if (name == "a display that refuses the connection")
      setenv("DISPLAY", refusing.Display().c_str(), 1);
    if (name == "no OpenGL") {
      setenv("GV_WINDOW_SYSTEM", "headless", 1);
      unsetenv("GV_D3D_EXECUTOR");
      platform::testing::SelectD3DExecutor(platform::testing::D3DExecutor::Gl);
      platform::testing::FailNextCall("eglInitialize", E_FAIL);
    }
    std::unique_ptr<CTestData> data = MakeData();
    data->Build = test.Build;
    testing::internal::CaptureStderr();
    EXPECT_EQ(WinMainEntry(std::move(data), test.Checks), 1);
    const std::string line = testing::internal::GetCapturedStderr();
    platform::testing::ClearInjectedFailures();
    platform::testing::SelectD3DExecutor(selected);
    const std::string expected = "Gloamview could not start: " + test.Line;
    if (test.Whole) {
      EXPECT_EQ(line, expected + "\n");
    } else {
      EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
      EXPECT_EQ(testsupport::CountOccurrences(line, "\n"), 1u) << line;
    }
    // The log holds the same cause as an error.
    EXPECT_NE(LogText().find("** Error: "), std::string::npos);
    EXPECT_NE(LogText().find(OneLine(test.Line)), std::string::npos)
        << LogText();
  }
  std::filesystem::remove("Data");
  const auto restore = [](const char *variable, const std::string &value) {
    if (value.empty())
      unsetenv(variable);
    else
      setenv(variable, value.c_str(), 1);
  };
  restore("DISPLAY", display);
  restore("GV_WINDOW_SYSTEM", windowSystem);
  restore("GV_D3D_EXECUTOR", executor);
}

// A failed start names the innermost cause of the first warning: the
// deepest entry of a causal chain with its reason, on one line.
TEST(StartupCause, InnermostCauseOfALoggedChain) {
  const struct {
    const char *Name;
    std::string Warning;
    std::string Cause;
  } cases[] = {
      {"plain text", "Failed to open the FX file at \"Shaders/A.fx\".",
       "Failed to open the FX file at \"Shaders/A.fx\"."},
      {"text of two lines",
       "The folder \"Data/\" could not be created. The "
       "exception is:\nPermission denied",
       "The folder \"Data/\" could not be created. The exception is: "
       "Permission denied"},
      {"chain",
       "Failed to compile the context at path /View/A.\nReason: The binding "
       "Device requires it.\nFailed to create a Direct3D device.\nReason: "
       "It returned 0x80070057.\n",
       "Failed to create a Direct3D device. It returned 0x80070057."},
      {"reason of several lines",
       "Failed to compile A.\nReason: B.\nFailed to compile a shader at "
       "x.fx.\nReason: The error messages are:\nerror: the HLSL compiler "
       "could not be started\n\n",
       "Failed to compile a shader at x.fx. The error messages are: error: "
       "the HLSL compiler could not be started"},
      {"first cause only", "A.\nReason: B.", "A. B."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(InnermostCause(c.Warning), c.Cause);
  }
}

TEST_F(Startup, MissingFoldersAreMadeAndAFailureOnlyWarns) {
  // "Output" is taken by a file; the other folders are made.
  std::ofstream("Output") << "not a folder";
  std::filesystem::create_directories("Video");
  EXPECT_EQ(RunStartupSequence(MakeData()), 1);
  for (const char *folder : kFolders)
    if (std::string(folder) != "Output") {
      EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
  EXPECT_TRUE(std::filesystem::is_regular_file("Output"));
  const std::string log = LogText();
  EXPECT_NE(log.find("* Warning: The folder \"Output/\" could not be created."),
            std::string::npos)
      << log;
  EXPECT_EQ(testsupport::CountOccurrences(log, "* Warning: "), 1u) << log;
  // Start-up went on.
  EXPECT_NE(log.find("No component tree loaded."), std::string::npos);
  EXPECT_EQ(m_deleted, 1);
}

// The default engine tree with the test window application, in a working
// directory that holds only the fixture libraries and fonts.
class StartupDefaultTree : public librarytest::DefaultTreeTest {
protected:
  // The default tree with the program's render-target manager and a test
  // window application that stops after two frames; the CPU functions are
  // left to the start-up sequence.
  static void BuildProgramTree(CApplicationData &data) {
    data.CApplicationData::BuildComponentTree();
    auto &engine =
        *static_cast<CParentComponent *>(FindChild(data.pRoot.get(), "Engine"));
    auto targets =
        std::make_unique<CRenderTargetManager>("RenderTargetManager");
    targets->AddReferenceString("Device", "/Engine/Device");
    targets->SetCount(1);
    targets->AddReferenceString("Workload0", "/View/Renderer/HUD");
    engine.AddChild(std::move(targets));
    auto application = std::make_unique<CShortApplication>("Application");
    application->AddReferenceString("WindowManager", "/Engine/WindowManager");
    application->AddReferenceString("Window", "/Engine/Window");
    application->AddReferenceString("RenderTargetManager",
                                    "/Engine/RenderTargetManager");
    engine.AddChild(std::move(application));
  }

  class CShortApplication : public apptest::CTestWindowApplication {
  public:
    using CTestWindowApplication::CTestWindowApplication;
    CContext *CreateContext() override {
      auto *context = static_cast<apptest::CTestWindowApplicationContext *>(
          CTestWindowApplication::CreateContext());
      context->nFrameCap = 2;
      return context;
    }
  };

  int m_deleted = 0;
};

TEST_F(StartupDefaultTree, FreshFolderGetsTheOutputFolders) {
  auto data = std::make_unique<CTestData>(m_deleted);
  data->Build = [](CTestData &self) { BuildProgramTree(self); };
  EXPECT_EQ(RunStartupSequence(std::move(data)), 0);
  for (const char *folder : kFolders)
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
  EXPECT_TRUE(std::filesystem::is_regular_file("Data/QuadVertexArray.txt"));
  EXPECT_EQ(m_deleted, 1);
}

TEST_F(StartupDefaultTree, CPUFunctionsAreDeclaredBeforeAnyContext) {
  auto data = std::make_unique<CTestData>(m_deleted);
  bool contextsBeforeDeclaring = true;
  data->Build = [&](CTestData &self) {
    BuildProgramTree(self);
    contextsBeforeDeclaring =
        !FindChild(self.pRoot.get(), "Engine")->GetContexts().empty();
  };
  int steps = -1;
  bool implementationAttached = false;
  data->Inspect = [&](CTestData &self) {
    auto *application =
        apptest::ContextAs<apptest::CTestWindowApplicationContext>(
            ResolveComponentPath(self.pRoot.get(),
                                 CComponentPath("/Engine/Application")));
    steps = application ? application->nSteps : -1;
    auto *definition = dynamic_cast<CFunctionDefinition *>(ResolveComponentPath(
        self.pRoot.get(),
        CComponentPath("/Definition/Function/Constants/InvertMatrix")));
    implementationAttached = definition && definition->GetCPUImplementation();
  };
  EXPECT_EQ(RunStartupSequence(std::move(data)), 0);
  EXPECT_FALSE(contextsBeforeDeclaring);
  EXPECT_TRUE(implementationAttached);
  // The registered application ran its loop up to its frame cap.
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(LogText().find("for the function at path "
                           "/Definition/Function/Constants/InvertMatrix."),
            std::string::npos);
}

} // namespace

// Startup.cpp: the process entry and the start-up sequence.
#include "demo/Startup.h"

#include "demo/GloamviewData.h"

#include "function/CPUFunctions2DDrawing.h"
#include "function/CPUFunctionsColors.h"
#include "function/CPUFunctionsConstants.h"
#include "function/CPUFunctionsLightSources.h"
#include "function/CPUFunctionsLighting.h"
#include "function/CPUFunctionsParallax.h"
#include "function/CPUFunctionsParticipatingMedia.h"
#include "function/CPUFunctionsShadow.h"

#include "application/Application.h"

#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/ComponentPath.h"
#include "foundation/FirstLoggedError.h"
#include "foundation/Logger.h"

#include "platform/program.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// The message-box threshold while the program starts: none, so that a
// failed start leaves one line on standard error, not one per error.
constexpr int kStartMessageBoxThreshold = 3;
// From the run on: errors (level 2) open message boxes.
constexpr int kRunMessageBoxThreshold = 2;

constexpr char kLogFileName[] = "LogFile.txt";

// The cause RunStartupSequence found for a failed start; empty when it
// found none or the start did not fail.
std::string &StartFailure() {
  static std::string failure;
  return failure;
}

// Why a run that had started ended with a status other than 0; empty
// otherwise.
std::string &RunFailure() {
  static std::string failure;
  return failure;
}

// Runs the sequence, turning an exception that leaves it into the logged
// error and exit code 1. A failure is also told on standard error, in one
// line: the cause the sequence found, else the first error of the log.
template <class Sequence> int RunGuarded(Sequence sequence) {
  GetLogger().nMessageBoxThreshold = kStartMessageBoxThreshold;
  StartFailure().clear();
  RunFailure().clear();
  const std::string failure =
      "The demonstration has failed. The exception is:\n";
  int result = 1;
  try {
    result = sequence();
  } catch (const CCausalException &exception) {
    GetLogger().LogError(failure + exception.FormatCauses());
  } catch (const std::exception &exception) {
    GetLogger().LogError(failure + exception.what());
  }
  GetLogger().nMessageBoxThreshold = kRunMessageBoxThreshold;
  if (result != 0 && !RunFailure().empty()) {
    std::cerr << "Gloamview has stopped: " << RunFailure() << std::endl;
  } else if (result != 0) {
    const std::string cause = StartFailure().empty()
                                  ? OneLine(GetFirstLoggedError())
                                  : StartFailure();
    std::cerr << "Gloamview could not start: " << cause << std::endl;
  }
  return result;
}

// The compilations given up because the program is ending, in one line
// instead of a warning each.
void LogCompilationsLeftAtTheEnd() {
  if (const std::size_t left = TakeCompilationsLeftAtTheEnd())
    GetLogger().LogMessage(std::to_string(left) +
                           (left == 1 ? " compilation was" : " compilations were") +
                           " left: the program is ending.");
}

void DeclareCPUFunctions(CRoot *root) {
  if (!root)
    return;
  DeclareCPUFunctions2DDrawing(root);
  DeclareCPUFunctionsConstants(root);
  DeclareCPUFunctionsLightSources(root);
  DeclareCPUFunctionsLighting(root);
  DeclareCPUFunctionsColors(root);
  DeclareCPUFunctionsParallax(root);
  DeclareCPUFunctionsShadow(root);
  DeclareCPUFunctionsParticipatingMedia(root);
}

} // namespace

int WinMainEntry(HINSTANCE /*instance*/, HINSTANCE /*previousInstance*/,
                 LPSTR /*commandLine*/, int /*showCommand*/) {
  // The shaders compiled by an earlier run are taken from the user's cache.
  platform::UseProgramShaderCache();
  return RunGuarded([] {
    return RunStartupSequence(std::make_unique<CGloamviewData>(),
                              &CheckProgramStart);
  });
}

int WinMainEntry(std::unique_ptr<CApplicationData> data) {
  return RunGuarded([&data] { return RunStartupSequence(std::move(data)); });
}

int WinMainEntry(std::unique_ptr<CApplicationData> data, bool (*checks)()) {
  return RunGuarded(
      [&data, checks] { return RunStartupSequence(std::move(data), checks); });
}

bool CheckProgramStart() {
  std::string reason;
  if (!platform::OpenProgramDisplay(&reason) ||
      !platform::CheckProgramDevice(&reason)) {
    GetLogger().LogError(reason);
    StartFailure() = reason;
    return false;
  }
  return true;
}

int RunStartupSequence() {
  return RunStartupSequence(std::make_unique<CGloamviewData>());
}

bool CreateOutputFolders() {
  bool result = true;
  for (const char *folder : {"Data/", "Output/", "ShadowScreenshots/",
                             "Video/Scene/", "Video/ShadowMap/"}) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
      GetLogger().LogWarning(
          std::string("The folder \"") + folder +
          "\" could not be created. The exception is:\n" +
          (error ? error.message() : std::string("Not a folder.")));
      result = false;
    }
  }
  return result;
}

int RunStartupSequence(std::unique_ptr<CApplicationData> data) {
  return RunStartupSequence(std::move(data), nullptr);
}

int RunStartupSequence(std::unique_ptr<CApplicationData> data,
                       bool (*checks)()) {
  const bool logged =
      GetLogger().OpenLogFile(std::filesystem::path(kLogFileName));
  const auto unlogged = [logged](std::string text) {
    return logged ? text
                  : text + " (LogFile.txt could not be opened: the log is "
                           "lost.)";
  };
  if (checks && !checks()) {
    StartFailure() = unlogged(StartFailure());
    return 1;
  }
  CreateOutputFolders();
  {
    CUpdateScope scope;
    try {
      if (data) {
        data->BuildComponentTree();
        // A build that found what stops the start keeps no tree.
        if (!data->StartFailure.empty())
          data->DeleteComponentTree();
        DeclareCPUFunctions(data->pRoot.get());
      }
    } catch (...) {
      // The tree goes while the scope is still open, so that closing it
      // makes no contexts for a half-built tree.
      data.reset();
      throw;
    }
  }

  int result = 0;
  if (data && !data->StartFailure.empty()) {
    StartFailure() = unlogged(data->StartFailure);
    GetLogger().LogError(data->StartFailure);
    result = 1;
  } else if (!data || !data->pRoot) {
    GetLogger().LogError("No component tree loaded.");
    result = 1;
  } else {
    auto *application = dynamic_cast<CApplication *>(ResolveComponentPath(
        data->pRoot.get(), CComponentPath("/Engine/Application")));
    CApplicationContext *context =
        application ? FindApplicationContext(application) : nullptr;
    if (context && context->GetState() == ORVCS_REGISTERED) {
      GetLogger().nMessageBoxThreshold =
          std::min(GetLogger().nMessageBoxThreshold, kRunMessageBoxThreshold);
      if (!logged)
        GetLogger().LogError("Failed to open a log file.");
      // A start that went on without something (a texture, a font, a
      // shader of a material) says so once, where the user looks, beside
      // the log that tells the rest; notices stop nothing and are left out.
      // A HUD without its font is named as what the user sees.
      // Nor one that the user cut short: what it gave up is not missed.
      if (const std::string &warning = GetFirstLoggedWarning();
          !warning.empty() && !context->WasEndRequestedWhileWaiting()) {
        const auto *gloamview = dynamic_cast<CGloamviewData *>(data.get());
        const std::string hud =
            gloamview ? gloamview->DescribeHudTextFailure() : std::string();
        std::cerr << "Gloamview: not everything could be loaded: " << hud
                  << (hud.empty() ? "" : " ") << InnermostCause(warning) << " ("
                  << kLogFileName << " tells the rest)." << std::endl;
      }
      context->Run();
      // Every ending says why; a failure also gives the status and the
      // one line on standard error, and opens no message box.
      const std::string reason =
          context->GetEndReason().empty()
              ? std::string("the run loop stopped without a reason")
              : context->GetEndReason();
      result = context->GetExitStatus();
      LogCompilationsLeftAtTheEnd();
      if (result == 0) {
        GetLogger().LogMessage("The program ends: " + reason + ".");
      } else {
        GetLogger().nMessageBoxThreshold = kStartMessageBoxThreshold;
        RunFailure() = OneLine(reason);
        GetLogger().LogError("The program ends with exit status " +
                             std::to_string(result) + ": " + reason + ".");
      }
    } else if (!application) {
      GetLogger().LogError("The tree has no application at "
                           "/Engine/Application.");
      result = 1;
    } else if (context && context->WasEndRequestedWhileWaiting()) {
      // The user asked to end while the start waited (Escape held, the
      // window closed): the compilations and files that were refused then
      // stopped the start as asked, which is no failure.
      const std::string reason =
          context->GetEndReason().empty()
              ? std::string("the program was asked to end while it started")
              : context->GetEndReason();
      LogCompilationsLeftAtTheEnd();
      GetLogger().LogMessage("The program ends: " + reason + ".");
      result = 0;
    } else {
      // The window, the device or another context the application needs
      // could not be made. A start without trouble logs no warning but
      // notices: the first other one tells what stopped it.
      const std::string &warning = GetFirstLoggedWarning();
      StartFailure() =
          warning.empty() ? std::string() : unlogged(InnermostCause(warning));
      GetLogger().LogError(
          "The application at /Engine/Application could not be started: " +
          (StartFailure().empty() ? std::string("its context was not made.")
                                  : StartFailure()));
      result = 1;
    }
  }
  data.reset();
  return result;
}

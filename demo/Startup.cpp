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

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// Runs the sequence, turning an exception that leaves it into the logged
// error and exit code 1. A failure is also told on standard error, in one
// line: the first error of the log, its lines joined.
template <class Sequence> int RunGuarded(Sequence sequence) {
  GetLogger().nMessageBoxThreshold = 2;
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
  if (result != 0) {
    std::string cause = GetFirstLoggedError();
    while (!cause.empty() && cause.back() == '\n')
      cause.pop_back();
    std::replace(cause.begin(), cause.end(), '\n', ' ');
    std::cerr << "Gloamview could not start: " << cause << std::endl;
  }
  return result;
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
  return RunGuarded([] { return RunStartupSequence(); });
}

int WinMainEntry(std::unique_ptr<CApplicationData> data) {
  return RunGuarded([&data] { return RunStartupSequence(std::move(data)); });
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
  GetLogger().OpenLogFile(std::filesystem::path("LogFile.txt"));
  CreateOutputFolders();
  {
    CUpdateScope scope;
    try {
      if (data) {
        data->BuildComponentTree();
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
  if (!data || !data->pRoot) {
    GetLogger().LogError("No component tree loaded.");
    result = 1;
  } else {
    auto *application = dynamic_cast<CApplication *>(ResolveComponentPath(
        data->pRoot.get(), CComponentPath("/Engine/Application")));
    CApplicationContext *context =
        application ? FindApplicationContext(application) : nullptr;
    if (context && context->GetState() == ORVCS_REGISTERED) {
      context->Run();
    } else {
      // The window, the device or another context the application needs
      // could not be made; their errors came first.
      GetLogger().LogError(
          application ? "The application at /Engine/Application could not "
                        "be started: its context was not made."
                      : "The tree has no application at /Engine/Application.");
      result = 1;
    }
  }
  data.reset();
  return result;
}

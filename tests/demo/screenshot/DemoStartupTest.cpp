// DemoStartupTest.cpp: a start-up that cannot make the window ends the
// program with exit status 1 and a last line on standard error that names
// the first error of its log; the configuration's refused values are
// warnings of that log.
#include "tests/demo/screenshot/DemoDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace demoshot {
namespace {

using namespace std::chrono_literals;

// The text of the first error entry of a log file: from "** Error: " to
// the next entry ("* " or "** " at a line's start), its lines joined by
// blanks.
std::string FirstError(const std::string &log) {
  const std::string mark = "** Error: ";
  std::size_t at = log.find(mark);
  if (at == std::string::npos)
    return "";
  at += mark.size();
  std::size_t end = at;
  while ((end = log.find('\n', end)) != std::string::npos &&
         end + 1 < log.size() && log.compare(end + 1, 2, "* ") != 0 &&
         log.compare(end + 1, 3, "** ") != 0)
    ++end;
  std::string text = log.substr(at, end == std::string::npos ? end : end - at);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

TEST(DemoStartup, AWindowThatCannotBeMadeEndsWithOneLineAndStatusOne) {
  const SDemoPaths paths = SDemoPaths::FromEnvironment();
  if (!paths.Complete())
    GTEST_SKIP() << "the program's tests run through ctest (label demo)";
  CDemoProgram program(paths, 1);
  // Values the configuration refuses, each with a warning: the defaults
  // stay, and without an X display the window cannot be made.
  std::ofstream(program.Folder() / "ShadowSettings.cfg", std::ios::trunc)
      << "output_width = 0\noutput_height = 4000000000\nmultisample_count = "
         "4294967295\noutput_height = 7x68\n";
  EXPECT_EQ(program.RunToExit("", 300s), 1) << program.Diagnostics();
  const std::string error = program.StandardError();
  const std::string log = ReadText(program.Folder() / "LogFile.txt");
  // The last line (message boxes go to standard error before it).
  const std::size_t last = error.size() > 1
                               ? error.rfind('\n', error.size() - 2)
                               : std::string::npos;
  const std::string line =
      last == std::string::npos ? error : error.substr(last + 1);
  EXPECT_EQ(line, "Gloamview could not start: " + FirstError(log) + "\n")
      << error << "\n--- log ---\n"
      << log;
  for (const char *warning :
       {"* Warning: Encountered an out-of-range value in ShadowSettings.cfg, "
        "line 1: output_width = \"0\"",
        "* Warning: Encountered an out-of-range value in ShadowSettings.cfg, "
        "line 2: output_height = \"4000000000\"",
        "* Warning: Encountered an out-of-range value in ShadowSettings.cfg, "
        "line 3: multisample_count = \"4294967295\"",
        "* Warning: Encountered an invalid value in ShadowSettings.cfg, line "
        "4: output_height = \"7x68\""})
    EXPECT_NE(log.find(warning), std::string::npos) << warning << "\n" << log;
}

} // namespace
} // namespace demoshot

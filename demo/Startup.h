// Startup.h: the process entry of the demonstration and its start-up
// sequence, which builds the component tree, brings its contexts up and
// hands over to the run loop of "/Engine/Application".
#ifndef GV_DEMO_STARTUP_H
#define GV_DEMO_STARTUP_H

#include "library/ApplicationData.h"

#include "foundation/FirstLoggedError.h"

#include <windows.h>

#include <memory>
#include <string>

// The process entry of the program; its parameters are ignored. Keeps
// compiled shaders in the per-user cache (platform::UseProgramShaderCache),
// then runs RunStartupSequence over a new CGloamviewData with the program's
// checks:
// a display its window shows on (platform::OpenProgramDisplay) and a
// device that draws (platform::CheckProgramDevice); a failed check is
// logged as an error and ends the start. While the program starts no
// message box opens (threshold 3); from the run on, errors do (2). An
// exception that escapes the sequence is logged as the error "The
// demonstration has failed. The exception is:\n" followed by its causes (or
// its what()) and ends the process with 1; otherwise the result is the
// sequence's. A result other than 0 also writes one line, the only one, to
// standard error: for a run that ended with a failure "Gloamview has
// stopped: " and its reason; otherwise "Gloamview could not start: " and
// the cause the sequence found, else the first error of the log, with its
// line breaks as blanks.
int WinMainEntry(HINSTANCE instance, HINSTANCE previousInstance,
                 LPSTR commandLine, int showCommand);
// The same entry over the given data object in place of the demonstration's
// CGloamviewData, without the program's checks (tests choose their window
// system and executor themselves).
int WinMainEntry(std::unique_ptr<CApplicationData> data);
// The same with the given checks run as the program's are (null: none).
int WinMainEntry(std::unique_ptr<CApplicationData> data, bool (*checks)());

// The program's checks, before anything is built: a display for its window
// (platform::OpenProgramDisplay) and a device that draws
// (platform::CheckProgramDevice). False, with the reason logged as an
// error and kept as the cause of the failed start, when one fails.
bool CheckProgramStart();

// Runs the start-up sequence over a new CGloamviewData with the default
// options; its result.
int RunStartupSequence();
// The start-up sequence over the given data object, which it deletes before
// it returns (also when an exception leaves it); a null one counts as a
// data object that builds no tree:
//   1. opens "LogFile.txt" (start-up goes on when it cannot);
//   2. creates the missing output folders of the working directory (a
//      folder that cannot be made is a warning);
//   3. in one update scope, builds the tree and declares the CPU functions
//      of the function libraries on its root; closing the scope makes and
//      compiles the contexts. When the build names a StartFailure the tree
//      is deleted before the scope closes, and that text is logged as the
//      error and is the cause;
//   4. without a root logs the error "No component tree loaded."; otherwise
//      runs the registered application context of "/Engine/Application";
//      when there is none (its window, device or another context it needs
//      could not be made) logs the error "The application at
//      /Engine/Application could not be started: " followed by the
//      innermost cause of the first warning logged since the log was
//      opened that is no notice (CNoticeScope; a start without trouble
//      logs none), or by "its context was not made." without one ("The
//      tree has no application at /Engine/Application." when the tree has
//      none); the message-box threshold goes down to 2 before the run. A
//      start that logged a warning that is no notice (something it went on
//      without) writes one line to standard error before the run:
//      "Gloamview: not everything could be loaded: " and the warning's
//      innermost cause, then " (LogFile.txt tells the rest).".
//      After the run its ending is logged with its reason: "The program
//      ends: <reason>." for status 0, else the error "The program ends
//      with exit status <n>: <reason>." (with no message box). A start
//      that the user cut short (the wait hook of the application context
//      answered that the program is to end: Escape held, the window asked
//      to close) is no failure: without a registered application context
//      it logs "The program ends: <reason>." and gives 0, and it never
//      writes the line about what could not be loaded;
//   5. deletes the data object and returns the run's exit status, 1 when
//      there was nothing to run.
int RunStartupSequence(std::unique_ptr<CApplicationData> data);
// The same, running `checks` (when given) right after the log file is
// opened; when they return false, nothing is built and the result is 1.
int RunStartupSequence(std::unique_ptr<CApplicationData> data,
                       bool (*checks)());

// Creates each of "Data/", "Output/", "ShadowScreenshots/", "Video/Scene/"
// and "Video/ShadowMap/" below the working directory that is missing. A
// folder that cannot be made logs a warning; returns false when one could
// not.
bool CreateOutputFolders();

#endif

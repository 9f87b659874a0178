// Startup.h: the process entry of the demonstration and its start-up
// sequence, which builds the component tree, brings its contexts up and
// hands over to the run loop of "/Engine/Application".
#ifndef GV_DEMO_STARTUP_H
#define GV_DEMO_STARTUP_H

#include "library/ApplicationData.h"

#include <windows.h>

#include <memory>

// The process entry; its parameters are ignored. Sets the logger's
// message-box threshold to 2 (errors only) and runs RunStartupSequence. An
// exception that escapes the sequence is logged as the error "The
// demonstration has failed. The exception is:\n" followed by its causes (or
// its what()) and ends the process with 1; otherwise the result is the
// sequence's. A result other than 0 also writes one line to standard
// error: "Gloamview could not start: " and the first error of the log with
// its line breaks as blanks.
int WinMainEntry(HINSTANCE instance, HINSTANCE previousInstance,
                 LPSTR commandLine, int showCommand);
// The same entry over the given data object in place of the demonstration's
// CGloamviewData.
int WinMainEntry(std::unique_ptr<CApplicationData> data);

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
//      compiles the contexts;
//   4. without a root logs the error "No component tree loaded."; otherwise
//      runs the registered application context of "/Engine/Application";
//      when there is none (its window, device or another context it needs
//      could not be made) logs the error "The application at
//      /Engine/Application could not be started: its context was not
//      made." ("The tree has no application at /Engine/Application." when
//      the tree has none);
//   5. deletes the data object and returns 0 after a run, 1 when there was
//      nothing to run.
int RunStartupSequence(std::unique_ptr<CApplicationData> data);

// Creates each of "Data/", "Output/", "ShadowScreenshots/", "Video/Scene/"
// and "Video/ShadowMap/" below the working directory that is missing. A
// folder that cannot be made logs a warning; returns false when one could
// not.
bool CreateOutputFolders();

#endif

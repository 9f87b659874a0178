// program.h: what a program with windows and Direct3D devices checks
// before it starts, so that it fails with a reason instead of running
// unseen or drawing nothing. Test executables do not call these: they
// choose headless windows and the recording executor themselves
// (platform/testing.h).
#ifndef GV_PLATFORM_PROGRAM_H
#define GV_PLATFORM_PROGRAM_H

#include <string>

namespace platform {

// Opens the X display that DISPLAY names for the windows made from now on.
// False, with the reason naming the display, when DISPLAY is unset or
// empty, the display cannot be opened or its server refused the
// connection (its words quoted; none reach standard error); windows then
// stay headless.
// GV_WINDOW_SYSTEM=headless asks for headless windows: true without a
// display.
bool OpenProgramDisplay(std::string *reason);

// True when the Direct3D devices made from now on can have their executor:
// an OpenGL 4.5 core context can be made, or GV_D3D_EXECUTOR=recording (or
// a selection of the recording executor) asks for the recording executor,
// which draws nothing. False, with the reason, otherwise.
bool CheckProgramDevice(std::string *reason);

// Keeps the program's compiled shaders between runs, as graphics drivers
// keep theirs: the HLSL compiler's cache of repeated compilations is used
// with the per-user folder "$XDG_CACHE_HOME/gloamview/hlsl" (else
// "$HOME/.cache/gloamview/hlsl"), or the folder GV_HLSL_COMPILE_CACHE_DIR
// names. An entry is found only for the same compiler build, request (text,
// name, macros, entry point, profile) and include texts; a damaged or
// foreign file is ignored and rewritten, and the folder is kept under
// 256 MiB. GV_HLSL_COMPILE_CACHE=0 turns the cache off. Returns the folder
// (empty: none, the cache kept in memory or off).
std::string UseProgramShaderCache();

} // namespace platform

#endif

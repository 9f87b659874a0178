// ApplicationData.h: the application data object, which owns a program's
// component tree and the start-up options that shape it, and the reading of
// those options from the configuration file.
#ifndef GV_LIBRARY_APPLICATIONDATA_H
#define GV_LIBRARY_APPLICATIONDATA_H

#include "foundation/Size.h"

#include <cstdint>
#include <memory>
#include <string>

class CDevice;
class CRoot;

// Owns the component tree. A program creates one, lets
// ReadConfigurationFile fill the options, calls BuildComponentTree inside
// an update scope it holds, runs the application it finds in the tree and
// deletes the data object, which deletes the tree with its contexts.
// A derived data object overrides build operations to add its own content
// and calls the base operation first. Main thread only; not serializable.
class CApplicationData {
public:
  // No tree; the defaults of the fields below.
  CApplicationData();
  // Deletes the tree, if any, as DeleteComponentTree does.
  virtual ~CApplicationData();
  CApplicationData(const CApplicationData &) = delete;
  CApplicationData &operator=(const CApplicationData &) = delete;

  // Builds the default engine tree: the six branches "Definition",
  // "Editor", "Engine", "Resource", "View" and "World" with the engine
  // objects, the function and shader libraries and the default room. The
  // new root is stored before the previous one is deleted. Then calls
  // BuildModelDefinitions, BuildLightingDefinitions, BuildResources,
  // BuildShaderDefinitions and BuildViewAndWorld in this order; only the
  // second and third dispatch virtually. Components only: the caller holds
  // the update scope whose close makes the contexts. "/Engine/Application"
  // and "/Engine/RenderTargetManager" are referenced but left to the
  // program.
  virtual void BuildComponentTree();
  // "/Definition/Model": the shader packs, mesh and batches from which
  // loaded models are assembled.
  virtual void BuildModelDefinitions();
  // "/Definition/BRDF", "/Engine/IdealSupportedBRDF" and
  // "/Definition/LightSource" with the combined lights for 0 to 7 lights.
  virtual void BuildLightingDefinitions();
  // "/Definition/Text", "/Definition/Plot", "/Resource/AxisGlyphTexture",
  // "/Resource/VertexBuffer" and "/Resource/VertexFormat"; writes
  // "Data/QuadVertexArray.txt" below the process's current directory.
  virtual void BuildResources();
  // "/Definition/Shadow" and the prefix-sum thread-group sizes in
  // "/Engine".
  virtual void BuildShaderDefinitions();
  // "/Definition/ParticipatingMedia" and "/World/ParticipatingMedia".
  virtual void BuildViewAndWorld();
  // Deletes the tree, if any, with the users of "/Engine/Device" before the
  // device and the components the device binds (its window) after it, so
  // that the device is released after every object made from it.
  void DeleteComponentTree();

  // The tree; null until BuildComponentTree.
  std::unique_ptr<CRoot> pRoot;
  // Client area of the main window, full-screen resolution of the device
  // and size of the scene's depth buffer.
  SSize OutputSize{1024, 768};
  // Samples per pixel asked for the back buffer and the scene's depth
  // buffer; 0 is taken as 1. SceneSampleCount gives the count used.
  std::uint32_t nMultisampleCount = 1;
  // Factor on the point size of the engine's glyph textures.
  float UIScale = 1.0f;
  // 0 window with caption, 1 borderless window, 2 exclusive full screen;
  // any other value acts as 0.
  std::uint32_t nFullscreenMode = 0;
  // The back end: true Direct3D 11, false Direct3D 9.
  bool bDirect3D11 = true;
  // Presentation waits for the vertical blank.
  bool bVSync = true;
  // What BuildComponentTree found that stops the start (the start scene
  // that could not be loaded), on one line; empty when nothing did.
  std::string StartFailure;
};

// Reads the options of the configuration file at the path into the data
// object, line by line, inside one update scope: every match of
// "([a-zA-Z_]+)[ \t]*=[ \t]*([^ \t\r\n]*)" in a line is one pair, applied
// in file order (a # or ; in front of a pair does not disable it). Options
// and the values they take: output_width and output_height (1 to 16384),
// multisample_count (0, 1, 2, 4 or 8: what every Direct3D 11 device
// takes), fullscreen_mode (0 to 2), vsync (0 off, 1 on), backend (0
// Direct3D 9, 1 Direct3D 11) and ui_scale_percent (1 to 1000, percent).
// Another name logs the warning "Encountered an unknown option in <path>,
// line <n>: <name>". A value that is not a whole number (a sign, a decimal
// point, trailing characters, nothing) logs "Encountered an invalid value
// in <path>, line <n>: <name> = "<value>"; the option takes <values> and
// takes its default <default>.", one the option does not take the same
// with "an out-of-range value"; the option goes back to its default. A
// line without a pair that is neither blank nor a comment (# or ; first)
// logs "Encountered a line without an option in <path>, line <n>:
// "<line>"; ...". Text from the file is shown up to 40 bytes, bytes
// outside printable ASCII as \xNN. Its warnings are notices
// (CNoticeScope): they never become the cause of a failed start. Returns
// false, with every field kept and the plain message "Failed to load the
// configuration file. The exception is:\n" followed by the reason (a
// folder in the file's place, or the system's error with the stream's),
// when the file cannot be opened or read; else true.
bool ReadConfigurationFile(CApplicationData &data, const std::string &path);

// The samples per pixel of the back buffer and of the scene's depth buffer
// that the options give: the multisample count (0 as 1) on Direct3D 11, one
// on Direct3D 9, whose shaders cannot read a multisampled depth buffer.
// Everything the default tree makes multisampled for the scene asks here.
std::uint32_t SceneSampleCount(const CApplicationData &data);

// The device of the default tree, made from the data object's options.
// Direct3D 11: a CDeviceD3D11 named "Device" whose back buffer takes the
// scene's sample count at quality 0. Direct3D 9: a CDeviceD3D9 named
// "Device" without multisampling, with the child "OnDeviceReset" (a
// COnDeviceResetCallbackD3D9 referring "Application" to
// "/Engine/Application"); a multisample count above 1 logs the warning
// "Direct3D 9 cannot read a multisampled depth buffer; antialiasing is
// off." once per device made. The caller adds "ShaderFactory"'s directory,
// "Window" and the settings.
std::unique_ptr<CDevice> BuildDevice(const CApplicationData &data);

// The unit square as two triangles of float2 "Position" vertices, written
// through a binary archive to "Data/QuadVertexArray.txt" below the
// process's current directory: "Data" is made with its parents, the array
// goes to a temporary file in it that is then renamed over the file, so
// that a failed write leaves no partial file. False, with a warning naming
// "Data/QuadVertexArray.txt" and the system's reason, when it cannot be
// written.
bool WriteQuadVertexArrayFile();

#endif

// DefaultTree.h: the default engine tree of the application data object,
// built for real in a temporary working directory: the Direct3D 11 device on
// the recording executor, the HLSL compiler in-process, headless windows.
#ifndef GV_TESTS_LIBRARY_SUPPORT_DEFAULTTREE_H
#define GV_TESTS_LIBRARY_SUPPORT_DEFAULTTREE_H

#include "tests/application/AppTestSupport.h"
#include "tests/application/RenderTreeSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "library/ApplicationData.h"

#include "framework/ContextState.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CContext;
class CDeviceContextD3D11;
class CDeviceContextD3D9;
struct ID3D11Device;
struct IDirect3DDevice9;

namespace librarytest {

struct SResolveFailure;

// The fixture function libraries of the library tests.
std::filesystem::path FixtureLibraryDirectory();

// Fills the working directory as a program finds it: "Shaders/" with a copy
// of every ".fx" file of the library directory (no "Shaders/" for an empty
// path), "ShaderIncludes/" with the files of a "ShaderIncludes" folder
// beside the library directory (empty without one) and "Fonts/DejaVuSans.ttf"
// from Debian's fonts-dejavu-core.
void PrepareWorkingDirectory(const std::filesystem::path &directory,
                             const std::filesystem::path &libraryDirectory);

// Adds what the program adds to the default tree: the test window
// application "/Engine/Application" and "/Engine/RenderTargetManager"
// listing "/View/Renderer/Scene" and "/View/Renderer/HUD", then declares
// the CPU implementations of the eight function libraries. Call inside the
// start-up scope.
void AddProgramComponents(CRoot &root);

// Declares the CPU implementations of the eight function libraries.
void DeclareCPUFunctions(CRoot &root);

// Builds the data object's tree in one update scope and, when `complete`,
// adds the program's components before the scope closes.
void BuildTree(CApplicationData &data, bool complete = true);

// Deletes the data object's tree inside an update scope.
void DeleteTree(CApplicationData &data);

// The context at the absolute path, made on demand; null when a step finds
// nothing.
CContext *ContextAt(CApplicationData &data, const std::string &path);

// The component at the absolute path of the data's tree, or null; and as T.
CComponent *ComponentAt(const CApplicationData &data, const std::string &path);
template <class T>
T *ComponentAtAs(const CApplicationData &data, const std::string &path) {
  return dynamic_cast<T *>(ComponentAt(data, path));
}
// Raises the context at the path to the state: "" when it got there, else
// the causes of the failure ("no context at <path>", "not raised").
std::string RaiseAt(CApplicationData &data, const std::string &path,
                    ORV_CONTEXT_STATE state);
CDeviceContextD3D11 *DeviceContextOf(CApplicationData &data);
ID3D11Device *NativeDeviceOf(CApplicationData &data);
// The same for a tree built with the Direct3D 9 device; null otherwise.
CDeviceContextD3D9 *DeviceContextD3D9Of(CApplicationData &data);
IDirect3DDevice9 *NativeDeviceD3D9Of(CApplicationData &data);
apptest::CTestWindowApplicationContext *
ApplicationContextOf(CApplicationData &data);

// ResolveCheck (Checks.h) over "/Resource", "/View" and the children of
// "/Engine" but "IdealSupportedBRDF" (which, like the world's room and
// medium, holds function instances whose inputs come from the shader that
// reads them): the failures in the order met.
std::vector<SResolveFailure>
ResolveEngineResourcesAndView(CApplicationData &data);

// The warnings and errors among the log lines ("* " and "** " lines).
std::vector<std::string> Reports(const std::vector<std::string> &lines);

// Fixture: the headless window system and the log captured in a temporary
// working directory that holds the fixture libraries.
class DefaultTreeTest : public apptest::HeadlessTest {
protected:
  void SetUp() override;
  // The log lines written since the last call (after the header).
  std::vector<std::string> NewMessages();

private:
  std::size_t m_nSeen = 0;
};

// The state a test suite shares across its cases: a temporary working
// directory with the fixture libraries, the headless window system, the
// captured log and the data object. Construct it in SetUpTestSuite and
// delete it in TearDownTestSuite: the tree is deleted and the working
// directory and window system restored.
struct SSharedTree {
  // The data object is the engine's own unless one is given.
  explicit SSharedTree(std::unique_ptr<CApplicationData> data =
                           std::make_unique<CApplicationData>());
  ~SSharedTree();
  // The warnings and errors logged since the last call.
  std::vector<std::string> NewReports();

  std::filesystem::path Previous;
  testsupport::TempDir Dir;
  std::unique_ptr<testsupport::LogCapture> Log;
  std::unique_ptr<CApplicationData> pData;
  CApplicationData &Data;
  std::size_t Seen = 0;
};

} // namespace librarytest

#endif

// LibraryHost.h: the host tree of the shader library tests, on the test
// device whose shader factory compiles generated code with the platform's
// HLSL compiler, with the fixture function libraries loaded and their CPU
// implementations declared.
#ifndef GV_TESTS_LIBRARY_SUPPORT_LIBRARYHOST_H
#define GV_TESTS_LIBRARY_SUPPORT_LIBRARYHOST_H

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "framework/Constant.h"
#include "framework/Root.h"

#include <filesystem>
#include <memory>
#include <string>

class CConstantManager;
class CDefinitionParentComponent;
class CFakeDevice;
class CParentComponent;
class CPlainParentComponent;
class CRenderTargetManager;
class CShaderCodeManager;
class CShaderOutputCollection;
namespace shaderdoubles {
class CTestShaderFactoryContext;
}

namespace librarytest {

// The twelve library names, in the order their files are loaded.
extern const char *const kLibraryNames[12];

// The absolute path of the fixture library file of that name.
std::string FixtureLibraryPath(const std::string &library);

// The folder the host tree loads its library files from, <name>.fx each:
// the fixture folder unless set otherwise. Setting it changes the hosts
// built afterwards (LibraryHostTest builds its host with it); an empty path
// restores the fixture folder.
std::filesystem::path HostLibraryDirectory();
void SetHostLibraryDirectory(const std::filesystem::path &directory);

// Built in one update scope:
//   /Definition                       CDefinitionParentComponent
//     Function/<Library>              the CFXFile of each library, from
//                                     the library directory;
//                                     "Lighting" also SumIntegrator0..13
//     ShaderLibrary/CameraLibrary     the camera library, which the
//                                     constant manager instantiates
//     Camera/Base                     the standard camera definition
//     Shader                          empty
//     ShaderOutputCollection/TNLOutput
//                                     CShaderOutputCollection, element
//                                     "Default"
//   /Engine
//     Window, DefaultPipeline         of the fake back end
//     Device                          the test device: the fake device with
//                                     the compiling "ShaderFactory" and the
//                                     default shader pipelines
//     RenderTargetManager             on the device, no entries
//     ConstantManager                 CConstantManager
//     ShaderManager                   CShaderCodeManager for "HLSL" on the
//                                     device; working directory and the
//                                     include folders <temp>/System and
//                                     <temp>/Local, each holding the files
//                                     of the folder "ShaderIncludes" beside
//                                     the library directory, if any
//   /World                            empty
// then the eight DeclareCPUFunctions operations run on the root.
class CLibraryHost {
public:
  explicit CLibraryHost(
      const std::filesystem::path &libraryDirectory = HostLibraryDirectory());
  ~CLibraryHost();
  CLibraryHost(const CLibraryHost &) = delete;
  CLibraryHost &operator=(const CLibraryHost &) = delete;

  // Adds the transformation, parallax and light libraries to
  // "/Definition/ShaderLibrary".
  void AddShaderLibraries();

  // The device's shader factory context, compiled; null when it does not
  // compile.
  shaderdoubles::CTestShaderFactoryContext *ShaderFactory();

  CRoot Root{"Root"};
  CDefinitionParentComponent *Definition = nullptr;
  CPlainParentComponent *Functions = nullptr;
  CPlainParentComponent *ShaderLibraries = nullptr;
  CPlainParentComponent *Cameras = nullptr;
  CPlainParentComponent *Shaders = nullptr;
  CShaderOutputCollection *TNLOutput = nullptr;
  CPlainParentComponent *Engine = nullptr;
  CFakeDevice *Device = nullptr;
  CRenderTargetManager *RenderTargetManager = nullptr;
  CConstantManager *ConstantManager = nullptr;
  CShaderCodeManager *ShaderManager = nullptr;
  CPlainParentComponent *World = nullptr;
  // Holds the include folders "System" and "Local".
  testsupport::TempDir IncludeFolder;
};

// Fixture: the host tree built with the log captured, in a temporary
// working directory; destroyed before the capture ends.
class LibraryHostTest : public testsupport::LogCaptureTest {
protected:
  void SetUp() override;
  void TearDown() override;
  CLibraryHost &Host() { return *m_host; }

private:
  std::unique_ptr<CLibraryHost> m_host;
};

// Adds the constant data source `name` with the value under the parent.
template <class V>
void AddConstant(CParentComponent &parent, const std::string &name,
                 const V &value) {
  parent.AddChild(std::make_unique<CConstant<V>>(name, value));
}

} // namespace librarytest

#endif

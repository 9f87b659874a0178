// ShaderCreationFixture.h: the shader output tree of the assignment tests
// with a real shader code manager for "HLSL", whose include directories are
// two folders of a temporary directory, on the test device's compiling
// shader factory; with the shader cache read before and after each test.
#ifndef GV_TESTS_SHADER_SHADERCREATIONFIXTURE_H
#define GV_TESTS_SHADER_SHADERCREATIONFIXTURE_H

#include "tests/shader/ShaderAssignmentFixture.h"
#include "tests/shader/fakes/ShaderDeviceDoubles.h"

#include "shader/ShaderCache.h"

#include "tests/support/TempDir.h"

#include <cstddef>
#include <string>

class CShaderCodeManagerContext;

namespace shaderfixture {

// Adds the tree of ShaderAssignmentFixture:
//   /Engine/ShaderManager             CShaderCodeManager "HLSL" with
//     WorkingDirectory                  the working directory,
//     SystemIncludeDirectory            its subdirectory <temp>/System,
//     LocalIncludeDirectory             its subdirectory <temp>/Local
// and the shared sources. TearDown destroys the tree and expects the shader
// cache as SetUp found it.
class ShaderCreationFixture : public ShaderAssignmentFixture {
public:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<CShaderManager> CreateShaderManager() override;

  // Writes the include file into the folder of the system or local
  // include directory.
  void WriteInclude(bool system, const std::string &name,
                    const std::string &text);

  // The manager's context, compiled here when it is not yet.
  CShaderCodeManagerContext *Manager();
  shaderdoubles::CTestShaderFactoryContext *Factory();
  // The output's compiled context (compiled here when it is not yet).
  CShaderOutputContext *Compiled(CShaderOutput *output);
  // The shader setup of the output's compiled context; null when it has
  // none.
  CShaderSetup *SetupOf(CShaderOutput *output);
  // The cache entry of the output's shader; null when there is none.
  const SShaderCacheEntry *EntryOf(CShaderOutput *output);
  // Compiles the output's context: "" when it compiles, else the causes of
  // the failure below the framework's own cause that DoCompile threw.
  std::string CreationFailure(CShaderOutput *output);

  testsupport::TempDir includeFolder;
  std::size_t entriesBefore = 0;
  std::uint32_t holdersBefore = 0;
};

} // namespace shaderfixture

#endif

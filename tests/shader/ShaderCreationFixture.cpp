// ShaderCreationFixture.cpp: the shader code manager with its include
// directories, and the reading of shader setups and cache entries.
#include "tests/shader/ShaderCreationFixture.h"

#include "shader/ShaderManager.h"

#include "render/ShaderSetup.h"

#include "application/Directory.h"

#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"

#include <fstream>

namespace shaderfixture {

namespace {

// Builds an include directory whose "Directory" reference leads through the parent to a sibling.
// The result therefore has to be added to a component that also has a child named
// WorkingDirectory, as CreateShaderManager does.
std::unique_ptr<CSubdirectory> IncludeDirectory(const std::string &name,
                                                const std::string &path) {
  auto directory = std::make_unique<CSubdirectory>(name, path);
  directory->AddReferenceString("Directory", "Parent/WorkingDirectory");
  return directory;
}

} // namespace

void ShaderCreationFixture::SetUp() {
  // Both counts are read before anything else is set up, so whatever the base SetUp adds to the
  // cache has to be gone again in TearDown.
  entriesBefore = GetShaderCache().GetEntryCount();
  holdersBefore = GetShaderCache().nHolder;
  // The folders are made before the base SetUp, so they are on disk before a directory of the tree
  // can look for them. create_directory makes only the last level of a path, so the temporary
  // folder itself has to exist.
  std::filesystem::create_directory(includeFolder.Path() / "System");
  std::filesystem::create_directory(includeFolder.Path() / "Local");
  ShaderAssignmentFixture::SetUp();
  AddSharedSources();
}

void ShaderCreationFixture::TearDown() {
  {
    // The inner braces end the update scope before the counts are read, so whatever the scope does
    // at its end happens before the comparison.
    CUpdateScope scope;
    root.DeleteAllChildren();
  }
  EXPECT_EQ(GetShaderCache().GetEntryCount(), entriesBefore);
  EXPECT_EQ(GetShaderCache().nHolder, holdersBefore);
}

std::unique_ptr<CShaderManager> ShaderCreationFixture::CreateShaderManager() {
  auto manager = std::make_unique<CShaderCodeManager>("ShaderManager", "HLSL");
  manager->AddChild(std::make_unique<CWorkingDirectory>("WorkingDirectory"));
  manager->AddChild(IncludeDirectory(
      "SystemIncludeDirectory", (includeFolder.Path() / "System").string()));
  manager->AddChild(IncludeDirectory(
      "LocalIncludeDirectory", (includeFolder.Path() / "Local").string()));
  return manager;
}

void ShaderCreationFixture::WriteInclude(bool system, const std::string &name,
                                         const std::string &text) {
  // Binary mode keeps line breaks as they are given, so a test can compare the text read back
  // character by character. The stream closes on return, which puts the whole text on disk before
  // a shader asks for it.
  std::ofstream file(includeFolder.Path() / (system ? "System" : "Local") /
                         name,
                     std::ios::binary);
  file << text;
}

CShaderCodeManagerContext *ShaderCreationFixture::Manager() {
  auto *manager =
      dynamic_cast<CShaderCodeManagerContext *>(At("/Engine/ShaderManager"));
  // States are ordered, so a context that is already compiled is left as it is. A null context is
  // returned as null.
  if (manager && manager->GetState() < ORVCS_COMPILED)
    manager->RaiseState(ORVCS_COMPILED);
  return manager;
}

shaderdoubles::CTestShaderFactoryContext *ShaderCreationFixture::Factory() {
  return dynamic_cast<shaderdoubles::CTestShaderFactoryContext *>(
      At("/Engine/Device/ShaderFactory"));
}

CShaderOutputContext *ShaderCreationFixture::Compiled(CShaderOutput *output) {
  CShaderOutputContext *context = OutputContext(output);
  if (context && context->GetState() < ORVCS_COMPILED)
    context->RaiseState(ORVCS_COMPILED);
  return context;
}

CShaderSetup *ShaderCreationFixture::SetupOf(CShaderOutput *output) {
  // Asking for the setup compiles the output. A failing compile therefore leaves through the
  // exception of RaiseState, and null only stands for a missing context or setup.
  CShaderOutputContext *context = Compiled(output);
  return context ? context->GetShaderSetup() : nullptr;
}

const SShaderCacheEntry *ShaderCreationFixture::EntryOf(CShaderOutput *output) {
  CShaderSetup *setup = SetupOf(output);
  return setup ? GetShaderCache().FindEntry(setup->GetGPUShader()) : nullptr;
}

std::string ShaderCreationFixture::CreationFailure(CShaderOutput *output) {
  CShaderOutputContext *context = OutputContext(output);
  try {
    context->RaiseState(ORVCS_COMPILED);
  } catch (const CCausalException &exception) {
    const std::string causes = exception.FormatCauses();
    const std::string compile = "Failed to compile the context at " +
                                context->GetPathString() +
                                ".\nReason: CShaderOutputContext::DoCompile() "
                                "has led to an exception.\n";
    // rfind with position 0 can match only at the start, so this is a prefix test. Causes that
    // begin differently are returned whole, which makes them visible in the failed comparison.
    return causes.rfind(compile, 0) == 0 ? causes.substr(compile.size())
                                         : causes;
  }
  return "";
}

} // namespace shaderfixture

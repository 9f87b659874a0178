// ShaderCompilerD3D11.cpp: profiles, stage lookup, dumps and the compile of
// one generated stage.
#include "d3d11/ShaderCompilerD3D11.h"

#include "d3d11/HLSLIncludeManagerD3D11.h"

#include "render/ComReference.h"

#include "shader/ShaderDescription.h"
#include "shader/ShaderFactory.h"
#include "shader/ShaderManager.h"
#include "shader/ShaderStageDescription.h"
#include "shader/ShaderStageName.h"
#include "shader/StageCompileWorkers.h"

#include "foundation/CausalException.h"
#include "foundation/Logger.h"
#include "foundation/TextFormat.h"

#include "platform/waithook.h"

#include <d3dcompiler.h>

#include <functional>
#include <future>
#include <limits>
#include <locale>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Null marks a stage that has no profile of its own, which GetShaderProfileD3D11 turns into an
// empty string.
const char *StagePrefix(std::uint32_t stage) {
  switch (stage) {
  case 0:
    return "vs_";
  case 2:
    return "gs_";
  case 4:
    return "ps_";
  case 5:
    return "cs_";
  default:
    return nullptr;
  }
}

const char *LevelSuffix(D3D_FEATURE_LEVEL level) {
  switch (level) {
  case D3D_FEATURE_LEVEL_9_1:
  case D3D_FEATURE_LEVEL_9_2:
    return "4_0_level_9_1";
  case D3D_FEATURE_LEVEL_9_3:
    return "4_0_level_9_3";
  case D3D_FEATURE_LEVEL_10_0:
    return "4_0";
  case D3D_FEATURE_LEVEL_10_1:
    return "4_1";
  case D3D_FEATURE_LEVEL_11_0:
  case D3D_FEATURE_LEVEL_11_1:
    return "5_0";
  default:
    return nullptr;
  }
}

// The bytes of a message blob as text.
std::string BlobText(ID3DBlob *blob) {
  return std::string(static_cast<const char *>(blob->GetBufferPointer()),
                     blob->GetBufferSize());
}

} // namespace

std::string GetShaderProfileD3D11(std::uint32_t stage,
                                  D3D_FEATURE_LEVEL level) {
  const char *prefix = StagePrefix(stage);
  const char *suffix = LevelSuffix(level);
  // Both parts are checked before either becomes a std::string, which can't be built from a null
  // pointer. Stage 4 at level 10_1 gives "ps_4_1"; stage 1 gives an empty string at every level.
  if (!prefix || !suffix)
    return std::string();
  return std::string(prefix) + suffix;
}

const SShaderStageDescription *
FindShaderStageDescription(const SShaderDescription &description,
                           std::uint32_t stage) {
  const std::string name = GetShaderStageName(stage);
  // Null entries are passed over. The returned pointer still belongs to the description, so it
  // must not outlive it.
  for (const auto &candidate : description.vpStage)
    if (candidate && candidate->Name == name)
      return candidate.get();
  return nullptr;
}

std::uint32_t &GetShaderDumpCounterD3D11() {
  static std::uint32_t counter = 0;
  return counter;
}

namespace {

// Hands the include requests of concurrent compilations to one handler at
// a time: the manager's directories and the log belong to one thread.
class CLockedInclude : public ID3DInclude {
public:
  // Only references are kept, so the handler and the mutex must both outlive the compile that uses
  // this object.
  CLockedInclude(ID3DInclude &include, std::mutex &lock)
      : m_include(include), m_lock(lock) {}
  HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE includeType, LPCSTR fileName,
                                 LPCVOID parentData, LPCVOID *data,
                                 UINT *bytes) override {
    // The lock covers one request and not the whole compile, so other stages keep compiling while
    // one of them reads a file.
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_include.Open(includeType, fileName, parentData, data, bytes);
  }
  HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override {
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_include.Close(data);
  }

private:
  ID3DInclude &m_include;
  std::mutex &m_lock;
};

} // namespace

void RunStageCompileD3D11(SStageCompileD3D11 &stage, const char *entryPoint,
                          ID3DInclude *includes) {
  const std::string &profile = stage.Profile;
  std::string profileMacro = "SHADER_PROFILE_" + profile.substr(0, 2);
  const std::locale &classic = std::locale::classic();
  // 15 is the length of "SHADER_PROFILE_", so only the two stage letters change: "ps_5_0" defines
  // SHADER_PROFILE_PS. The classic locale keeps the result independent of the global one.
  for (std::size_t i = 15; i < profileMacro.size(); ++i)
    profileMacro[i] = std::toupper(profileMacro[i], classic);
  // The null pair ends the list for the compiler. The array only points into profileMacro, which
  // therefore has to stay alive and unchanged until D3DCompile returns.
  const D3D_SHADER_MACRO macros[] = {
      {"D3D_VERSION", "11"}, {profileMacro.c_str(), ""}, {nullptr, nullptr}};
  // The outcome is stored and not thrown, so a worker can finish a failed compile and leave it to
  // ReportStageCompileD3D11 to raise the error later, in stage order.
  stage.Result = D3DCompile(stage.Text.data(), stage.Text.size(), nullptr,
                            macros, includes, entryPoint, profile.c_str(), 0, 0,
                            stage.Code.Out(), stage.Messages.Out());
}

void RunStageCompilesD3D11(const std::vector<SStageCompileD3D11 *> &stages,
                           const char *entryPoint,
                           CShaderCodeManagerContext &manager) {
  // One mutex serves all the compiles of this call. Each has an include manager of its own, but
  // they all reach the same shader code manager.
  std::mutex includeLock;
  const auto run = [&](SStageCompileD3D11 &stage) {
    CHLSLIncludeManagerD3D11 includes(manager);
    CLockedInclude locked(includes, includeLock);
    RunStageCompileD3D11(stage, entryPoint, &locked);
  };
  std::vector<std::future<void>> others;
  // With three stages, workers get 1 and 2 while this thread compiles 0. The index is captured by
  // value because the loop changes it; `run` and `stages` are captured by reference, so the jobs
  // depend on this function's frame.
  for (std::size_t i = 1; i < stages.size(); ++i)
    others.push_back(CStageCompileWorkers::Get().Run<void>(
        [&run, &stages, i] { run(*stages[i]); }));
  if (!stages.empty())
    run(*stages[0]);
  // Asking the wait hook meanwhile, so that the others give up once the
  // program is ending.
  for (std::future<void> &other : others) {
    platform::WaitAskingWaitHook(other);
    // get() rethrows here whatever the worker's job threw.
    other.get();
  }
}

namespace {

// The file names of the #include lines of a text, with their kind (true:
// angle brackets). Lines in conditional blocks count too: reading a file
// that the compile then skips costs only the read.
std::vector<std::pair<bool, std::string>> IncludedNames(const std::string &text) {
  std::vector<std::pair<bool, std::string>> names;
  // Each hit on the word is checked backwards for the "#" and the line start, then forwards for
  // the file name. The step of 7 is the length of "include".
  for (std::size_t at = text.find("include"); at != std::string::npos;
       at = text.find("include", at + 7)) {
    // "#", blanks, then "include" at the start of a line.
    std::size_t before = at;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t'))
      --before;
    if (before == 0 || text[before - 1] != '#')
      continue;
    --before;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t'))
      --before;
    // Only blanks may stand before the "#", so a directive behind "//" on the same line is passed
    // over. The start of the text counts as a line start.
    if (before > 0 && text[before - 1] != '\n')
      continue;
    std::size_t open = at + 7;
    while (open < text.size() && (text[open] == ' ' || text[open] == '\t'))
      ++open;
    if (open >= text.size() || (text[open] != '"' && text[open] != '<'))
      continue;
    const char close = text[open] == '"' ? '"' : '>';
    // Searching for the newline as well stops an unclosed name at the end of its line; otherwise
    // it could run on to a quote further down.
    const std::size_t end = text.find_first_of(std::string(1, close) + "\n",
                                               open + 1);
    if (end == std::string::npos || text[end] != close)
      continue;
    // #include "a.h" gives {false, "a.h"} and #include <a.h> gives {true, "a.h"}, the same key
    // form that the include text maps use.
    names.emplace_back(close == '>', text.substr(open + 1, end - open - 1));
  }
  return names;
}

// Answers include requests from texts read ahead; a request for any other
// file fails the compile and is remembered.
class CIncludeTextsInclude : public ID3DInclude {
public:
  explicit CIncludeTextsInclude(const IncludeTextsD3D11 &texts)
      : m_texts(texts) {}
  HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE includeType, LPCSTR fileName,
                                 LPCVOID /*parentData*/, LPCVOID *data,
                                 UINT *bytes) override {
    if (!fileName || !data || !bytes)
      return E_INVALIDARG;
    // The name has to match exactly as it was written in the #include line, and the same name in
    // quotes and in angle brackets makes two different entries.
    const auto found =
        m_texts.find({includeType == D3D_INCLUDE_SYSTEM, fileName});
    if (found == m_texts.end()) {
      // The flag lets the caller tell a file that wasn't read ahead from a real error in the
      // shader, since both end in a failed compile.
      m_bMissed = true;
      return E_FAIL;
    }
    *data = found->second.data();
    *bytes = static_cast<UINT>(found->second.size());
    return S_OK;
  }
  // Nothing is freed, because Open lends pointers into the map's own strings. The map must stay
  // unchanged while the compile runs.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID) override { return S_OK; }
  bool Missed() const { return m_bMissed; }

private:
  const IncludeTextsD3D11 &m_texts;
  bool m_bMissed = false;
};

} // namespace

bool ReadIncludesAheadD3D11(const std::string &text,
                            CShaderCodeManagerContext &manager,
                            IncludeTextsD3D11 &texts, IncludeTextsD3D11 &known) {
  std::vector<std::pair<bool, std::string>> pending = IncludedNames(text);
  // A work list replaces recursion: each file read adds the names it includes, and the loop ends
  // when no name is left.
  while (!pending.empty()) {
    std::pair<bool, std::string> name = std::move(pending.back());
    pending.pop_back();
    // This also ends include cycles: if a.h and b.h include each other, the second request for a.h
    // stops here. Entries the caller already had in `texts` count as done, and their own includes
    // aren't followed.
    if (texts.count(name))
      continue;
    std::string contents;
    if (const auto read = known.find(name); read != known.end()) {
      contents = read->second;
    } else {
      // The size limit is there because the include interface reports lengths as UINT, and a
      // longer text would be cut by the cast in Open. On failure `texts` keeps the files gathered
      // so far.
      if (!manager.OpenShaderInclude(contents,
                                     boost::filesystem::path(name.second),
                                     name.first, true) ||
          contents.size() > std::numeric_limits<UINT>::max())
        return false;
      known.emplace(name, contents);
    }
    for (auto &nested : IncludedNames(contents))
      pending.push_back(std::move(nested));
    // This comes last because it moves both strings away, after `known` has its copy and the
    // nested names have been collected.
    texts.emplace(std::move(name), std::move(contents));
  }
  return true;
}

bool IncludesUnchangedD3D11(const IncludeTextsD3D11 &texts,
                            CShaderCodeManagerContext &manager) {
  std::string contents;
  // Every file is read again through the manager, without consulting any earlier text, and the
  // first unreadable or differing one ends the check. An empty map counts as unchanged.
  for (const auto &[name, text] : texts)
    if (!manager.OpenShaderInclude(contents,
                                   boost::filesystem::path(name.second),
                                   name.first, true) ||
        contents != text)
      return false;
  return true;
}

std::future<SStageCompileD3D11>
CompileStageApartD3D11(SStageCompileD3D11 stage,
                       std::shared_ptr<const IncludeTextsD3D11> includes) {
  // The job shares ownership of the stage and of the include texts, so the caller may drop its own
  // references as soon as this function returns.
  auto held = std::make_shared<SStageCompileD3D11>(std::move(stage));
  return CStageCompileWorkers::Get().Run<SStageCompileD3D11>(
      [held, includes = std::move(includes)] {
        // Without a handler the compiler rejects any #include, which shows up as an ordinary
        // failed Result and not as an exception.
        if (!includes) {
          RunStageCompileD3D11(*held, "Main", nullptr);
          return std::move(*held);
        }
        CIncludeTextsInclude answers(*includes);
        RunStageCompileD3D11(*held, "Main", &answers);
        // Throwing discards the misleading compile error. The exception reaches the caller through
        // the future, so it can compile the stage again where includes can be opened.
        if (answers.Missed())
          throw std::runtime_error("an include was not read ahead");
        return std::move(*held);
      });
}

void ReportStageCompileD3D11(ID3DBlob *&code, SStageCompileD3D11 &stage,
                             const boost::filesystem::path &shaderDirectory) {
  const std::string &profile = stage.Profile;
  // The location is named in errors even when the file cannot be written.
  std::string location;
  if (!shaderDirectory.empty()) {
    std::uint32_t &counter = GetShaderDumpCounterD3D11();
    // The path is put together before the dump is written, while the counter still holds this
    // text's number: number 7 for "ps_5_0" gives "ps_5_0_0007.fx".
    location = " at " + (shaderDirectory /
                         (profile + FormatString(true, "_%04u.fx", counter)))
                            .string();
    DumpGeneratedShader(shaderDirectory, profile, stage.Text, counter);
  }
  // Success takes both a good result and a code blob, so a successful call without code is
  // reported as a failure too.
  if (FAILED(stage.Result) || !stage.Code)
    throw CCausalException("Failed to compile a shader" + location +
                               " to shader profile " + profile + ".",
                           stage.Messages ? "The error messages are:\n" +
                                                BlobText(stage.Messages.Get())
                                          : std::string("Unknown error."));
  if (stage.Messages)
    GetLogger().LogMessage(
        "There have been warnings while compiling a shader to shader "
        "profile " +
        profile + "." + "They are:\n" + BlobText(stage.Messages.Get()) +
        "\nHere is the shader code:\n" + stage.Text);
  // Detach passes the stage's reference to the caller. The throw above comes earlier, which is why
  // `code` is untouched on failure; afterwards the stage no longer holds the code.
  code = stage.Code.Detach();
}

void CompileShaderD3D11(ID3DBlob *&code, const std::string &text,
                        const char *entryPoint, const std::string &profile,
                        CShaderCodeManagerContext &manager,
                        const boost::filesystem::path &shaderDirectory) {
  SStageCompileD3D11 stage;
  stage.Text = text;
  stage.Profile = profile;
  // There is just one compile here, on the calling thread, so the include manager is used directly
  // without the lock wrapper.
  CHLSLIncludeManagerD3D11 includes(manager);
  RunStageCompileD3D11(stage, entryPoint, &includes);
  ReportStageCompileD3D11(code, stage, shaderDirectory);
}

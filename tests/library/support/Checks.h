// Checks.h: the resolve check and the compile check of the shader library
// tests.
#ifndef GV_TESTS_LIBRARY_SUPPORT_CHECKS_H
#define GV_TESTS_LIBRARY_SUPPORT_CHECKS_H

#include <ostream>
#include <string>
#include <vector>

class CComponent;
class CRoot;
class CShaderOutput;
namespace testsupport {
class LogCapture;
}

namespace librarytest {

// A context that failed to resolve, with the causes of its failure.
struct SResolveFailure {
  std::string Path;
  std::string Causes;
};

std::ostream &operator<<(std::ostream &stream, const SResolveFailure &failure);

// Call after the update scope that built the component has closed. Raises
// the component's context and every context below it to ORVCS_RESOLVED:
// the contexts of its children, an instantiator's generated context and
// the contexts of the instantiated component's children in the instance's
// place (and of those of a chain of instantiators: a light instance of a
// derived light of a base light), depth first, each once. References are
// resolved but not followed. Returns the contexts that failed in the order met;
// a context whose place cannot be made counts as failed with the causes "no
// context".
std::vector<SResolveFailure> ResolveCheck(CComponent &component);

// What raising a shader output's context to ORVCS_COMPILED gave: the
// causes of its failure ("" when it compiled) and the log lines written
// meanwhile.
struct SCompileResult {
  std::string Causes;
  std::vector<std::string> Logged;
};

std::ostream &operator<<(std::ostream &stream, const SCompileResult &result);

// Raises the context of the shader output, on the host's test device, to
// ORVCS_COMPILED; the log is the capture of the test's log file.
SCompileResult CompileCheck(CShaderOutput &output,
                            const testsupport::LogCapture &log);

// The same for the shader output context at the absolute path, made on
// demand: the output of an instance, whose component is the definition's.
SCompileResult CompileCheckAt(CRoot &root, const std::string &path,
                              const testsupport::LogCapture &log);

} // namespace librarytest

#endif

// Checks.cpp: raising the contexts of a subtree and compiling a shader
// output, with what failed and what was logged.
#include "tests/library/support/Checks.h"

#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include "render/ShaderOutput.h"

#include "framework/Context.h"
#include "framework/ContextLookup.h"
#include "framework/Instantiator.h"
#include "framework/ParentComponent.h"
#include "framework/Reference.h"

#include "foundation/CausalException.h"

#include <set>

namespace librarytest {

namespace {

// The names of the children that have a context in the component's place:
// its own and, for an instantiator, those of the instantiated component,
// and so on down a chain of instantiators (a light instance of a derived
// light definition of a base definition).
std::set<std::string> PlaceChildNames(const CComponent &component) {
  std::set<std::string> names;
  std::set<const CComponent *> passed;
  for (const CComponent *current = &component;
       current && passed.insert(current).second;) {
    if (const auto *parent = dynamic_cast<const CParentComponent *>(current))
      for (const SChildEntry &entry : parent->GetChildren())
        names.insert(entry.Name);
    const auto *instantiator = dynamic_cast<const CInstantiator *>(current);
    current = instantiator ? instantiator->GetInstantiatedComponent() : nullptr;
  }
  return names;
}

void Check(CContext *context, std::set<CContext *> &visited,
           std::vector<SResolveFailure> &failures) {
  if (!visited.insert(context).second)
    return;
  try {
    context->RaiseState(ORVCS_RESOLVED);
  } catch (const CCausalException &exception) {
    failures.push_back({context->GetPathString(), exception.FormatCauses()});
  }
  CComponent *component = context->GetComponent();
  if (!component || dynamic_cast<CReference *>(component))
    return;
  // The generated context of an instantiator (a function's context, say)
  // binds what the instance supplies; it shares the instance's place, so
  // its children are those met below.
  if (dynamic_cast<CInstantiator *>(component))
    if (CContext *generated = context->GetTarget();
        generated && visited.insert(generated).second) {
      try {
        generated->RaiseState(ORVCS_RESOLVED);
      } catch (const CCausalException &exception) {
        failures.push_back(
            {generated->GetPathString(), exception.FormatCauses()});
      }
    }
  for (const std::string &name : PlaceChildNames(*component)) {
    CContext *child = nullptr;
    try {
      child = FindChildContext(context, name, true, nullptr);
    } catch (const CCausalException &exception) {
      failures.push_back(
          {context->GetPathString() + "/" + name, exception.FormatCauses()});
      continue;
    }
    if (child)
      Check(child, visited, failures);
    else
      failures.push_back({context->GetPathString() + "/" + name, "no context"});
  }
}

} // namespace

std::ostream &operator<<(std::ostream &stream, const SResolveFailure &failure) {
  return stream << failure.Path << ": " << failure.Causes;
}

std::vector<SResolveFailure> ResolveCheck(CComponent &component) {
  std::vector<SResolveFailure> failures;
  CContext *context = testsupport::ContextOf(&component);
  if (!context) {
    failures.push_back({component.GetPathString(), "no context"});
    return failures;
  }
  std::set<CContext *> visited;
  Check(context, visited, failures);
  return failures;
}

std::ostream &operator<<(std::ostream &stream, const SCompileResult &result) {
  stream << "causes: " << (result.Causes.empty() ? "none" : result.Causes)
         << "; logged:";
  for (const std::string &line : result.Logged)
    stream << "\n  " << line;
  return stream;
}

namespace {

SCompileResult CompileContext(CContext *context,
                              const testsupport::LogCapture &log) {
  SCompileResult result;
  const std::size_t before = log.Messages().size();
  if (!context)
    result.Causes = "no context";
  else
    result.Causes = testsupport::CompileFailure(context);
  std::vector<std::string> lines = log.Messages();
  if (lines.size() > before)
    result.Logged.assign(lines.begin() + static_cast<std::ptrdiff_t>(before),
                         lines.end());
  return result;
}

} // namespace

SCompileResult CompileCheck(CShaderOutput &output,
                            const testsupport::LogCapture &log) {
  return CompileContext(testsupport::ContextOf(&output), log);
}

SCompileResult CompileCheckAt(CRoot &root, const std::string &path,
                              const testsupport::LogCapture &log) {
  return CompileContext(testsupport::FindContextAt(root, path), log);
}

} // namespace librarytest

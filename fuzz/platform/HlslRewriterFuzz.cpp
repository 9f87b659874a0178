// HlslRewriterFuzz.cpp: HLSL text through the platform's source rewriter,
// checking its contract: every line break is kept, and no expression is
// evaluated more often than written (the rewritten text has no more ++, --
// and compound assignments than the original).
#include "platform/src/hlsl/SourceRewriter.h"

#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

std::size_t CountOf(const std::string &text, const std::string &what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size()))
    ++count;
  return count;
}

void Require(bool holds, const char *what, const std::string &in,
             const std::string &out) {
  if (holds)
    return;
  std::fprintf(stderr,
               "rewriter contract broken: %s\n--- in\n%s\n--- out\n%s\n", what,
               in.c_str(), out.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  const std::string in(reinterpret_cast<const char *>(data), size);
  std::map<std::string, platform::hlsl::ResourceKind> kinds;
  const std::string out = platform::hlsl::RewriteHlslSource(in, &kinds);
  Require(std::count(in.begin(), in.end(), '\n') ==
              std::count(out.begin(), out.end(), '\n'),
          "line breaks", in, out);
  for (const char *op : {"++", "--", "+=", "-=", "*=", "/="})
    Require(CountOf(out, op) <= CountOf(in, op), op, in, out);
  return 0;
}

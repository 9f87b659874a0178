// ModelTextFuzz.cpp: model descriptions through the model writer's text
// reader. Whatever it turns into a model file must dump as a description
// that writes the same bytes again.
#include "tools/modelwriter/ModelText.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Fail(const char *what, const std::string &detail) {
  std::fprintf(stderr, "model_text: %s: %s\n", what, detail.c_str());
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  const std::string text(reinterpret_cast<const char *>(data), size);
  std::string model;
  try {
    model = WriteModelFromText(text);
  } catch (const CModelTextError &error) {
    fuzzsupport::NoteRefusal(error.what());
    return 0;
  }
  std::string dump;
  try {
    dump = DumpModelAsText(model);
  } catch (const CModelTextError &error) {
    Fail("a written model does not dump", error.what());
  }
  try {
    if (WriteModelFromText(dump) != model)
      Fail("the dump writes other bytes", dump);
  } catch (const CModelTextError &error) {
    Fail("the dump of a written model is refused", error.what());
  }
  return 0;
}

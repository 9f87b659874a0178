// bench_text.cpp: the per-change text path of the HUD: a 1,500-character,
// 24-line text laid out in a 600 x 800 rectangle and turned into text
// vertices over the meta data of DejaVu Sans at 12 pt, against decoding the
// same text and looking each code point up.
#include "bench/harness/BenchHarness.h"

#include "text/GlyphImage.h"
#include "text/GlyphImageContext.h"
#include "text/TextBlockGlyphLayout.h"
#include "text/TextBlockLayout.h"
#include "text/TextVertexSource.h"
#include "text/Utf8.h"

#include "application/Directory.h"

#include "framework/ContextLookup.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// 24 lines of settings-like text, 1,500 characters with the line ends.
std::string MakeText() {
  const std::string words =
      "Shadow map: moment 4, bias 0.0125, kernel 7x7 (on) | Frame 16.6 ms; "
      "Scattering: filtered moments @ 0.25 px, light #2 ~ spot [x] ";
  std::string text;
  for (int line = 0; line < 24; ++line) {
    const std::size_t length = line < 13 ? 62 : 61;
    const std::size_t start = static_cast<std::size_t>(line * 7) % 60;
    text += words.substr(start, length);
    if (line < 23)
      text += '\n';
  }
  return text;
}

// The meta data of DejaVu Sans at 12 pt and 96 x 96 dots per inch, compiled
// once through a glyph image context.
std::shared_ptr<const CGlyphImageMetaData> CompileMetaData() {
  static const std::shared_ptr<const CGlyphImageMetaData> meta = [] {
    auto root = std::make_unique<CRoot>("Root");
    CGlyphImageContext *context = nullptr;
    {
      CUpdateScope scope;
      auto resource = std::make_unique<CPlainParentComponent>("Resource");
      resource->AddChild(std::make_unique<CWorkingDirectory>());
      auto fonts = std::make_unique<CSubdirectory>(
          "Fonts", "/usr/share/fonts/truetype/dejavu");
      fonts->AddReferenceString("Directory", "/Resource/WorkingDirectory");
      resource->AddChild(std::move(fonts));
      resource->AddChild(std::make_unique<CGlyphImage>(
          "Glyphs", 12.0f, SSize{96, 96}, "DejaVuSans.ttf",
          CComponentPath("/Resource/Fonts"), ""));
      root->AddChild(std::move(resource));
    }
    CContext *resourceContext =
        FindChildContext(root->GetRootContext(), "Resource", true, nullptr);
    context = dynamic_cast<CGlyphImageContext *>(
        FindChildContext(resourceContext, "Glyphs", true, nullptr));
    if (!context) {
      std::fprintf(stderr, "no glyph image context\n");
      std::exit(1);
    }
    context->Lock();
    std::shared_ptr<const CGlyphImageMetaData> compiled =
        context->GetMetaData();
    context->Unlock();
    return compiled;
  }();
  return meta;
}

// Baseline: decode the text and find each code point's record.
void BM_DecodeAndLookUp(benchmark::State &state) {
  const std::string text = MakeText();
  const std::shared_ptr<const CGlyphImageMetaData> meta = CompileMetaData();
  for (auto _ : state) {
    std::u32string codePoints;
    TryDecodeUtf8(text, codePoints);
    std::uint32_t sum = 0;
    for (const char32_t c : codePoints) {
      const auto found = meta->CodePointGlyphs.find(c);
      sum += found != meta->CodePointGlyphs.end() ? found->second : 0u;
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DecodeAndLookUp)->Unit(benchmark::kMicrosecond);

// What a text block's layout and vertex contexts do after a change: decode,
// lay out, build a new vertex array.
void BM_TextLayoutAndVertices(benchmark::State &state) {
  const std::string text = MakeText();
  const std::shared_ptr<const CGlyphImageMetaData> meta = CompileMetaData();
  const CTextBlockLayout layout("Layout", SSize{600, 800}, 0);
  std::vector<SPositionedGlyph> glyphs;
  std::size_t vertices = 0;
  for (auto _ : state) {
    std::u32string codePoints;
    TryDecodeUtf8(text, codePoints);
    LayOutTextBlock(codePoints, *meta, layout, glyphs);
    auto array = std::make_unique<CVertexArray>();
    BuildTextVertices(glyphs, *meta, SSize{128, 128}, *array);
    vertices = array->GetVertexCount();
    benchmark::DoNotOptimize(array->GetVertexData());
  }
  state.counters["glyphs"] = static_cast<double>(glyphs.size());
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_TextLayoutAndVertices)->Unit(benchmark::kMicrosecond);

const bool g_layoutTarget = gvbench::DeclareTarget("BM_TextLayoutAndVertices",
                                                   "BM_DecodeAndLookUp", 8.0);

} // namespace

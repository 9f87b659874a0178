// GlyphImageContext.cpp: the glyph atlas compile: the font worker renders
// every glyph of the character set, the bitmaps are packed into shelves and
// the meta data records their placement, advances, kerning and line
// metrics.
#include "text/GlyphImageContext.h"

#include "text/ContainedFontRendering.h"
#include "text/GlyphAtlas.h"
#include "text/GlyphImage.h"
#include "text/Utf8.h"

#include "application/ContextLockGuard.h"
#include "application/Stream.h"
#include "framework/BoundContext.h"

#include "foundation/CausalException.h"
#include "foundation/BoundedStreamRead.h"
#include "foundation/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The largest font file read: the largest installed font takes 3 MB, a
// collection of faces some tens.
constexpr std::size_t kMaxFontFileBytes = std::size_t{64} << 20;

const char kFaceFailure[] =
    "Failed to load the font face. Please make sure, that the provided file "
    "contains a font file format, which is supported by FreeType2.";
const char kSizeFailure[] =
    "Setting the size of the font face failed. Please ensure, that you "
    "defined a size, which is supported by the font face. Sizes, which are "
    "available as prerendered bitmap fonts are:";
const char kAtlasFailure[] =
    "The glyphs do not fit into one atlas of 16384 x 16384 texels.";

// The worker's list of fixed sizes as a message shows it: " %f" each or
// " None"; anything else is escaped as file text.
std::string FixedSizesText(const std::string &sizes) {
  const bool plain =
      sizes == " None" ||
      (!sizes.empty() && std::all_of(sizes.begin(), sizes.end(), [](char c) {
        return c == ' ' || c == '.' || c == '-' || (c >= '0' && c <= '9');
      }));
  return plain ? sizes : EscapeFileText(sizes, 1024);
}

// The exception for a font the worker refused.
[[noreturn]] void ThrowRefusal(const SRenderedFont &font,
                               const std::string &imageFailure,
                               const std::string &glyphFailure,
                               const std::string &fontFile,
                               std::size_t fontBytes, float fontSize) {
  switch (font.Refusal) {
  case ORVFR_FACE:
    throw CCausalException(imageFailure,
                           std::string(kFaceFailure) + " The file is " +
                               fontFile + " (" + std::to_string(fontBytes) +
                               " bytes).");
  case ORVFR_SIZE:
    throw CCausalException(imageFailure,
                           kSizeFailure + FixedSizesText(font.Detail));
  case ORVFR_LOAD:
    throw CCausalException(
        glyphFailure,
        FormatString(true, "The glyph with index %u could not be loaded.",
                     font.GlyphIndex));
  case ORVFR_TOO_LARGE:
    throw CCausalException(
        imageFailure,
        FormatString(true,
                     "The font file %s was refused: its glyph with index %u "
                     "measures %.0f x %.0f texels at %g points, and the "
                     "glyphs up to it cover more than the %llu texels of an "
                     "atlas of %u x %u texels.",
                     fontFile.c_str(), font.GlyphIndex,
                     std::ceil(static_cast<double>(font.RefusedWidth) / 64.0),
                     std::ceil(static_cast<double>(font.RefusedHeight) / 64.0),
                     static_cast<double>(fontSize),
                     static_cast<unsigned long long>(kMaxGlyphAtlasTexels),
                     kGlyphAtlasBudgetSide, kGlyphAtlasBudgetSide));
  case ORVFR_RENDER:
    throw CCausalException(
        glyphFailure,
        FormatString(true,
                     "The glyph with index %u could not be loaded or "
                     "rendered.",
                     font.GlyphIndex));
  case ORVFR_CONVERT:
    throw CCausalException(
        glyphFailure,
        FormatString(true,
                     "The bitmap for the glyph with index %u could not "
                     "be converted to greyscale mode.",
                     font.GlyphIndex));
  case ORVFR_FORMAT:
    throw CCausalException(
        glyphFailure,
        FormatString(true,
                     "The bitmap for the glyph with index %u has wrong "
                     "resolution or format. This should not have happened, "
                     "so a bug report would be welcome.",
                     font.GlyphIndex));
  default:
    throw CCausalException(imageFailure,
                           "Failed to initialize the FreeType library.");
  }
}

// The font file the stream context reads, as a message names it: the
// file stream's path with its bytes escaped, else the context's path.
std::string FontFileName(const CStreamContext<1> &context) {
  const auto *file = dynamic_cast<const CFileStream<1> *>(
      context.GetState() >= ORVCS_COMPONENT_SET ? context.GetComponent()
                                                : nullptr);
  if (!file)
    return "read through the stream context at " + context.GetPathString();
  const std::string path = file->GetFilePath().string();
  return "\"" + EscapeFileText(path, path.size()) + "\"";
}

} // namespace

CGlyphImageContext::~CGlyphImageContext() = default;

bool CGlyphImageContext::DoCompile() {
  const auto *image = dynamic_cast<const CGlyphImage *>(
      GetState() >= ORVCS_COMPONENT_SET ? GetComponent() : nullptr);
  auto *streamContext = GetBoundContextAs<CStreamContext<1>>(
      this, CGlyphImage::GetStaticBindingTable().FontFile);
  if (!image || !streamContext)
    return false;
  const std::string imageFailure = "The glyph image context at " +
                                   GetPathString() + " could not be compiled.";

  CContextLockGuard streamLock(*streamContext);
  const std::string fontFile = FontFileName(*streamContext);
  // The font file is read at most as far as the largest font may be.
  std::vector<std::uint8_t> fontBytes;
  if (std::istream *stream = streamContext->GetStream()) {
    bool longer = false;
    fontBytes = ReadStreamUpTo<std::vector<std::uint8_t>>(
        *stream, kMaxFontFileBytes, &longer);
    if (longer)
      throw CCausalException(
          imageFailure,
          "The font file " + fontFile +
              FormatString(true, " is larger than a font may be (%u MB).",
                           unsigned(kMaxFontFileBytes >> 20)));
  }
  const std::string glyphFailure =
      "Failed to compile the glyph image context at " + GetPathString() + ".";

  SFontRequest request;
  request.FaceIndex = image->FontFaceIndex;
  request.FontSize = image->FontSize;
  request.DotsPerInchWidth = image->DotsPerInch.Width;
  request.DotsPerInchHeight = image->DotsPerInch.Height;
  try {
    request.CodePoints = DecodeUtf8(image->GetGlyphCharacters());
  } catch (const std::range_error &) {
    ThrowBadUtf8Conversion(imageFailure);
  }
  // The face and every glyph are FreeType's work in the font worker; the
  // atlas is built here from the bitmaps it hands back, whose sizes it
  // checked against the request and the atlas budget.
  const SRenderedFont font = RenderFontContained(
      fontBytes, request, "The font file " + fontFile, imageFailure);
  if (font.Refusal != ORVFR_NONE)
    ThrowRefusal(font, imageFailure, glyphFailure, fontFile, fontBytes.size(),
                 image->FontSize);

  auto meta = std::make_shared<CGlyphImageMetaData>();
  for (std::size_t i = 0; i < request.CodePoints.size(); ++i)
    meta->AddCodePoint(font.GlyphIndices[i],
                       static_cast<std::uint32_t>(request.CodePoints[i]));
  // The answer's glyphs are the meta data's records, in their order.
  for (std::size_t i = 0; i < meta->Glyphs.size(); ++i) {
    SGlyph &glyph = meta->Glyphs[i];
    const SRenderedGlyph &rendered = font.Glyphs[i];
    glyph.Width = rendered.Width;
    glyph.Height = rendered.Rows;
    glyph.Advance = rendered.Advance;
    glyph.OriginX = rendered.OriginX;
    glyph.OriginY = rendered.OriginY;
  }
  const std::optional<SSize> size = PackGlyphAtlas(meta->Glyphs);
  if (!size)
    throw CCausalException(imageFailure, kAtlasFailure);
  auto atlas = std::make_unique<CImageData>();
  atlas->Resize(*size, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 1));
  FillGreyRegion(*atlas, SImageRegion{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, 0);
  for (std::size_t i = 0; i < meta->Glyphs.size(); ++i)
    WriteGlyphBitmap(
        *atlas, meta->Glyphs[i],
        reinterpret_cast<const std::uint8_t *>(font.Glyphs[i].Pixels.data()),
        static_cast<std::int32_t>(font.Glyphs[i].Width),
        font.Glyphs[i].GreyLevels);
  for (const SKerningPair &pair : font.Kerning) {
    SGlyph &left = meta->Glyphs[meta->FontGlyphs.at(pair.Left)];
    left.SetKernedAdvance(pair.Right, pair.Kerning + left.Advance);
  }
  meta->LineHeight = font.LineHeight;
  meta->Ascender = font.Ascender;
  meta->Descender = font.Descender;
  meta->DefaultCharacter = image->DefaultCharacter;

  m_pMetaData = std::move(meta);
  delete m_pImageData;
  m_pImageData = atlas.release();
  return true;
}

void CGlyphImageContext::DoDecompile() {
  m_pMetaData.reset();
  delete m_pImageData;
  m_pImageData = nullptr;
}

// GlyphImageContext.cpp: the glyph atlas compile: FreeType renders every
// glyph of the character set, the bitmaps are packed into shelves and the
// meta data records their placement, advances, kerning and line metrics.
#include "text/GlyphImageContext.h"

#include "text/GlyphAtlas.h"
#include "text/GlyphImage.h"
#include "text/PixelRounding.h"
#include "text/Utf8.h"

#include "application/ContextLockGuard.h"
#include "application/Stream.h"
#include "framework/BoundContext.h"

#include "foundation/CausalException.h"
#include "foundation/BoundedStreamRead.h"
#include "foundation/TextFormat.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cmath>
#include <cstring>
#include <istream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

struct SLibraryCloser {
  void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct SFaceCloser {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using LibraryPtr = std::unique_ptr<FT_LibraryRec_, SLibraryCloser>;
using FacePtr = std::unique_ptr<FT_FaceRec_, SFaceCloser>;

// The target of FT_Bitmap_Convert, released on every path.
class CConvertedBitmap {
public:
  explicit CConvertedBitmap(FT_Library library) : m_library(library) {
    FT_Bitmap_Init(&Bitmap);
  }
  ~CConvertedBitmap() { FT_Bitmap_Done(m_library, &Bitmap); }
  CConvertedBitmap(const CConvertedBitmap &) = delete;
  CConvertedBitmap &operator=(const CConvertedBitmap &) = delete;

  FT_Bitmap Bitmap;

private:
  FT_Library m_library;
};

constexpr float kOneSixtyFourth = 1.0f / 64.0f;

// The largest font file read: the largest installed font takes 3 MB, a
// collection of faces some tens.
constexpr std::size_t kMaxFontFileBytes = std::size_t{64} << 20;

const char kLibraryFailure[] = "Failed to initialize the FreeType library.";
const char kFaceFailure[] =
    "Failed to load the font face. Please make sure, that the provided file "
    "contains a font file format, which is supported by FreeType2.";
const char kSizeFailure[] =
    "Setting the size of the font face failed. Please ensure, that you "
    "defined a size, which is supported by the font face. Sizes, which are "
    "available as prerendered bitmap fonts are:";
const char kAtlasFailure[] =
    "The glyphs do not fit into one atlas of 16384 x 16384 texels.";

// The face's prerendered sizes in points, " %f" each, or " None".
std::string ListFixedSizes(FT_Face face) {
  if (face->num_fixed_sizes <= 0 || !face->available_sizes)
    return " None";
  std::string sizes;
  for (FT_Int i = 0; i < face->num_fixed_sizes; ++i)
    sizes += FormatString(
        true, " %f", static_cast<double>(face->available_sizes[i].size) / 64.0);
  return sizes;
}

// The character size in 26.6 points, floor(size x 64 + 0.5); nothing for a
// size that is not finite or not above 0, or whose value leaves int32_t.
// FreeType would quietly raise such sizes to 1 pt, or the conversion would
// be undefined.
std::optional<FT_F26Dot6> CharacterSizeOf(float fontSize) {
  if (!std::isfinite(fontSize) || !(fontSize > 0.0f))
    return std::nullopt;
  const float scaled = std::floor(fontSize * 64.0f + 0.5f);
  if (!(scaled < 2147483648.0f))
    return std::nullopt;
  return RoundToInt32(fontSize * 64.0f);
}

// The whole pixels that cover a 26.6 length: (length + 63) / 64, with 0
// for lengths at or below 0; nothing above the widest atlas.
std::optional<std::uint32_t> WholePixels(FT_Pos length) {
  if (length <= 0)
    return 0u;
  if (length > static_cast<FT_Pos>(kMaxGlyphAtlasSide) * 64)
    return std::nullopt;
  return static_cast<std::uint32_t>((length + 63) / 64);
}

// The compile's steps over one face. Each step throws CCausalException with
// the context's texts.
class CAtlasBuilder {
public:
  CAtlasBuilder(const CContext &context, FT_Library library, FT_Face face)
      : m_library(library), m_face(face),
        m_imageFailure("The glyph image context at " + context.GetPathString() +
                       " could not be compiled."),
        m_glyphFailure("Failed to compile the glyph image context at " +
                       context.GetPathString() + ".") {}

  void SetCharacterSize(const CGlyphImage &image) {
    const std::optional<FT_F26Dot6> size = CharacterSizeOf(image.FontSize);
    if (!size || FT_Set_Char_Size(m_face, *size, *size, image.DotsPerInch.Width,
                                  image.DotsPerInch.Height) != 0)
      throw CCausalException(m_imageFailure,
                             kSizeFailure + ListFixedSizes(m_face));
  }

  void AddCharacters(const CGlyphImage &image, CGlyphImageMetaData &meta) {
    std::u32string codePoints;
    try {
      codePoints = DecodeUtf8(image.GetGlyphCharacters());
    } catch (const std::range_error &) {
      ThrowBadUtf8Conversion(m_imageFailure);
    }
    for (const char32_t codePoint : codePoints)
      meta.AddCodePoint(FT_Get_Char_Index(m_face, codePoint), codePoint);
  }

  // Loads every glyph for its size, from the metrics of its outline or
  // bitmap, before any glyph is rendered: a glyph that cannot fit the atlas,
  // or one that with those before it covers more than kMaxGlyphAtlasTexels,
  // is refused with the font's file name before anything of its size is
  // drawn.
  void Measure(std::vector<SGlyph> &glyphs, const std::string &fontFile,
               float fontSize) {
    std::uint64_t area = 0;
    for (SGlyph &glyph : glyphs) {
      if (FT_Load_Glyph(m_face, glyph.GlyphIndex, FT_LOAD_DEFAULT) != 0)
        throw CCausalException(
            m_glyphFailure,
            FormatString(true, "The glyph with index %u could not be loaded.",
                         glyph.GlyphIndex));
      const FT_Glyph_Metrics &metrics = m_face->glyph->metrics;
      const std::optional<std::uint32_t> width = WholePixels(metrics.width);
      const std::optional<std::uint32_t> height = WholePixels(metrics.height);
      if (width && height)
        area += std::uint64_t{*width} * *height;
      if (!width || !height || area > kMaxGlyphAtlasTexels)
        throw CCausalException(
            m_imageFailure,
            FormatString(
                true,
                "The font file %s was refused: its glyph with index %u "
                "measures %.0f x %.0f texels at %g points, and the glyphs up "
                "to it cover more than the %llu texels of an atlas of %u x "
                "%u texels.",
                fontFile.c_str(), glyph.GlyphIndex,
                std::ceil(static_cast<double>(metrics.width) / 64.0),
                std::ceil(static_cast<double>(metrics.height) / 64.0),
                static_cast<double>(fontSize),
                static_cast<unsigned long long>(kMaxGlyphAtlasTexels),
                kGlyphAtlasBudgetSide, kGlyphAtlasBudgetSide));
      glyph.Width = *width;
      glyph.Height = *height;
    }
  }

  std::unique_ptr<CImageData> Pack(std::vector<SGlyph> &glyphs) {
    const std::optional<SSize> size = PackGlyphAtlas(glyphs);
    if (!size)
      throw CCausalException(m_imageFailure, kAtlasFailure);
    auto atlas = std::make_unique<CImageData>();
    atlas->Resize(*size, SVectorType(ORVST_UNSIGNED_CHAR_NORMALIZED, 1));
    FillGreyRegion(*atlas, SImageRegion{0, 0, 0x7FFFFFFF, 0x7FFFFFFF}, 0);
    return atlas;
  }

  // Loads and renders each glyph again, into its place in the atlas.
  void Render(std::vector<SGlyph> &glyphs, CImageData &atlas) {
    for (SGlyph &glyph : glyphs) {
      SRenderedGlyph rendered;
      if (FT_Load_Glyph(m_face, glyph.GlyphIndex, FT_LOAD_DEFAULT) != 0)
        rendered.Outcome = SRenderedGlyph::kRenderFailed;
      else
        RenderLoadedGlyph(rendered);
      WriteGlyph(glyph, rendered, atlas);
    }
  }

  void Kern(std::vector<SGlyph> &glyphs) {
    if (!FT_HAS_KERNING(m_face))
      return;
    for (SGlyph &left : glyphs) {
      for (const SGlyph &right : glyphs) {
        FT_Vector kerning{0, 0};
        if (FT_Get_Kerning(m_face, left.GlyphIndex, right.GlyphIndex,
                           FT_KERNING_UNFITTED, &kerning) != 0 ||
            kerning.x == 0)
          continue;
        left.SetKernedAdvance(right.GlyphIndex,
                              static_cast<float>(kerning.x) * kOneSixtyFourth +
                                  left.Advance);
      }
    }
  }

  void SetLineMetrics(CGlyphImageMetaData &meta) const {
    const FT_Size_Metrics &metrics = m_face->size->metrics;
    meta.LineHeight = static_cast<float>(metrics.height) * kOneSixtyFourth;
    meta.Ascender = static_cast<float>(metrics.ascender) * kOneSixtyFourth;
    meta.Descender = static_cast<float>(-metrics.descender) * kOneSixtyFourth;
  }

private:
  // A glyph's grey bitmap (rows top first, Width bytes apart) and metrics,
  // or why it could not be rendered.
  struct SRenderedGlyph {
    enum { kRendered, kRenderFailed, kConvertFailed } Outcome = kRendered;
    std::vector<std::uint8_t> Pixels;
    unsigned Width = 0;
    unsigned Rows = 0;
    bool Grey = false;
    unsigned GreyLevels = 0;
    FT_Glyph_Metrics Metrics{};
  };

  // Renders the glyph in the face's slot into `rendered`.
  void RenderLoadedGlyph(SRenderedGlyph &rendered) {
    if (FT_Render_Glyph(m_face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
      rendered.Outcome = SRenderedGlyph::kRenderFailed;
      return;
    }
    const FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap *bitmap = &slot->bitmap;
    // A damaged bitmap font gives a glyph its box without its rows:
    // FreeType then hands out a bitmap of that size without pixels.
    if (!bitmap->buffer && bitmap->width != 0 && bitmap->rows != 0) {
      rendered.Outcome = SRenderedGlyph::kRenderFailed;
      return;
    }
    CConvertedBitmap converted(m_library);
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
      if (FT_Bitmap_Convert(m_library, bitmap, &converted.Bitmap, 4) != 0) {
        rendered.Outcome = SRenderedGlyph::kConvertFailed;
        return;
      }
      bitmap = &converted.Bitmap;
    }
    rendered.Width = bitmap->width;
    rendered.Rows = bitmap->rows;
    rendered.Grey = bitmap->pixel_mode == FT_PIXEL_MODE_GRAY;
    rendered.GreyLevels = static_cast<unsigned>(bitmap->num_grays);
    rendered.Metrics = slot->metrics;
    if (!rendered.Grey || rendered.Width == 0 || rendered.Rows == 0)
      return;
    // FreeType keeps the rows bottom-up behind a negative pitch.
    const std::ptrdiff_t pitch = bitmap->pitch;
    const std::uint8_t *top =
        pitch >= 0 ? bitmap->buffer
                   : bitmap->buffer -
                         pitch * static_cast<std::ptrdiff_t>(rendered.Rows - 1);
    rendered.Pixels.resize(static_cast<std::size_t>(rendered.Width) *
                           rendered.Rows);
    for (unsigned row = 0; row < rendered.Rows; ++row)
      std::memcpy(rendered.Pixels.data() +
                      static_cast<std::size_t>(row) * rendered.Width,
                  top + pitch * static_cast<std::ptrdiff_t>(row),
                  rendered.Width);
  }

  // Writes the rendered bitmap into the glyph's rectangle of the atlas and
  // takes its advance and origin.
  void WriteGlyph(SGlyph &glyph, const SRenderedGlyph &rendered,
                  CImageData &atlas) {
    if (rendered.Outcome == SRenderedGlyph::kRenderFailed)
      throw CCausalException(
          m_glyphFailure,
          FormatString(true,
                       "The glyph with index %u could not be loaded or "
                       "rendered.",
                       glyph.GlyphIndex));
    if (rendered.Outcome == SRenderedGlyph::kConvertFailed)
      throw CCausalException(
          m_glyphFailure,
          FormatString(true,
                       "The bitmap for the glyph with index %u could not "
                       "be converted to greyscale mode.",
                       glyph.GlyphIndex));
    if (rendered.Width != glyph.Width || rendered.Rows != glyph.Height ||
        !rendered.Grey || rendered.GreyLevels < 2)
      throw CCausalException(
          m_glyphFailure,
          FormatString(true,
                       "The bitmap for the glyph with index %u has wrong "
                       "resolution or format. This should not have happened, "
                       "so a bug report would be welcome.",
                       glyph.GlyphIndex));
    WriteGlyphBitmap(atlas, glyph, rendered.Pixels.data(),
                     static_cast<std::int32_t>(rendered.Width),
                     rendered.GreyLevels);

    const FT_Glyph_Metrics &metrics = rendered.Metrics;
    glyph.Advance = static_cast<float>(metrics.horiAdvance) * kOneSixtyFourth;
    glyph.OriginX = static_cast<float>(metrics.horiBearingX) * -kOneSixtyFourth;
    glyph.OriginY = static_cast<float>(metrics.horiBearingY) * kOneSixtyFourth;
  }

  FT_Library m_library;
  FT_Face m_face;
  std::string m_imageFailure;
  std::string m_glyphFailure;
};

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

  // Declared in this order, they are released face first and the stream
  // lock last.
  CContextLockGuard streamLock(*streamContext);
  // The font file is read at most as far as the largest font may be.
  std::vector<FT_Byte> fontBytes;
  if (std::istream *stream = streamContext->GetStream()) {
    bool longer = false;
    fontBytes =
        ReadStreamUpTo<std::vector<FT_Byte>>(*stream, kMaxFontFileBytes, &longer);
    if (longer)
      throw CCausalException(
          imageFailure,
          "The font file " + FontFileName(*streamContext) +
              FormatString(true, " is larger than a font may be (%u MB).",
                           unsigned(kMaxFontFileBytes >> 20)));
  }

  FT_Library rawLibrary = nullptr;
  if (FT_Init_FreeType(&rawLibrary) != 0)
    throw CCausalException(imageFailure, kLibraryFailure);
  const LibraryPtr library(rawLibrary);
  FT_Face rawFace = nullptr;
  if (FT_New_Memory_Face(library.get(), fontBytes.data(),
                         static_cast<FT_Long>(fontBytes.size()),
                         static_cast<FT_Long>(image->FontFaceIndex),
                         &rawFace) != 0)
    throw CCausalException(imageFailure,
                           std::string(kFaceFailure) + " The file is " +
                               FontFileName(*streamContext) + " (" +
                               std::to_string(fontBytes.size()) + " bytes).");
  const FacePtr face(rawFace);

  CAtlasBuilder builder(*this, library.get(), face.get());
  builder.SetCharacterSize(*image);
  auto meta = std::make_shared<CGlyphImageMetaData>();
  builder.AddCharacters(*image, *meta);
  builder.Measure(meta->Glyphs, FontFileName(*streamContext), image->FontSize);
  std::unique_ptr<CImageData> atlas = builder.Pack(meta->Glyphs);
  builder.Render(meta->Glyphs, *atlas);
  builder.Kern(meta->Glyphs);
  builder.SetLineMetrics(*meta);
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

// ImageFileCheck.cpp: the header checks that run before FreeImage decodes
// an image file.
#include "image/ImageFileCheck.h"

#include "image/ImageDecodingBudget.h"

#include "foundation/TextFormat.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The bytes from the stream's position to its end; the position is kept.
std::uint64_t RemainingBytes(std::istream &stream) {
  const std::istream::pos_type start = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(stream.tellg() - start);
  stream.seekg(start);
  return size;
}

// Reads an unsigned field of 1 to 8 bytes in the given byte order; false
// at the end of the stream.
bool ReadUnsignedField(std::istream &stream, int bytes, bool bigEndian,
                       std::uint64_t &value) {
  value = 0;
  for (int i = 0; i < bytes; ++i) {
    const int c = stream.get();
    if (c == std::char_traits<char>::eof())
      return false;
    const auto byte = static_cast<std::uint64_t>(c);
    value = bigEndian ? value << 8 | byte : value | byte << (8 * i);
  }
  return true;
}

// The OpenEXR version word: the format version in the low byte, then flags.
constexpr std::uint32_t kExrTiled = 0x200;
constexpr std::uint32_t kExrLongNames = 0x400;
constexpr std::uint32_t kExrDeep = 0x800;
constexpr std::uint32_t kExrMultiPart = 0x1000;
// The largest compression number OpenEXR defines (DWAB).
constexpr std::uint8_t kExrLastCompression = 9;

// Reads little-endian values and null-terminated names from the stream.
class CExrReader {
public:
  explicit CExrReader(std::istream &stream) : m_stream(stream) {}

  bool Bytes(void *target, std::size_t count) {
    m_stream.read(static_cast<char *>(target),
                  static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(m_stream.gcount()) == count;
  }
  bool U32(std::uint32_t &value) {
    std::array<std::uint8_t, 4> b{};
    if (!Bytes(b.data(), b.size()))
      return false;
    value = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
    return true;
  }
  bool I32(std::int32_t &value) {
    std::uint32_t bits = 0;
    if (!U32(bits))
      return false;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  // A name of at most maxLength characters before its null byte.
  bool Name(std::string &name, std::size_t maxLength) {
    name.clear();
    for (;;) {
      const int c = m_stream.get();
      if (c == std::char_traits<char>::eof())
        return false;
      if (c == 0)
        return true;
      if (name.size() == maxLength)
        return false;
      name.push_back(static_cast<char>(c));
    }
  }

private:
  std::istream &m_stream;
};

// The value size that attribute types of a fixed size must have; none for
// the others (strings, channel lists, previews and unknown types).
std::optional<std::uint32_t> FixedSizeOf(const std::string &type) {
  static const std::map<std::string, std::uint32_t> sizes = {
      {"box2i", 16},   {"box2f", 16},         {"compression", 1},
      {"double", 8},   {"envmap", 1},         {"float", 4},
      {"int", 4},      {"keycode", 28},       {"lineOrder", 1},
      {"m33f", 36},    {"m33d", 72},          {"m44f", 64},
      {"m44d", 128},   {"deepImageState", 1}, {"rational", 8},
      {"tiledesc", 9}, {"timecode", 8},       {"v2i", 8},
      {"v2f", 8},      {"v2d", 16},           {"v3i", 12},
      {"v3f", 12},     {"v3d", 24},           {"chromaticities", 32}};
  const auto found = sizes.find(type);
  if (found == sizes.end())
    return std::nullopt;
  return found->second;
}

std::int32_t I32At(const std::vector<std::uint8_t> &value, std::size_t at) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i)
    bits = bits << 8 | value[at + i];
  return static_cast<std::int32_t>(bits);
}

// The reason a box2i window is refused, or "".
std::string CheckWindow(const std::string &name,
                        const std::vector<std::uint8_t> &value, bool decoded) {
  const std::int64_t xMin = I32At(value, 0), yMin = I32At(value, 4);
  const std::int64_t xMax = I32At(value, 8), yMax = I32At(value, 12);
  if (xMax < xMin || yMax < yMin)
    return "Its " + name + " is empty.";
  if (!decoded)
    return "";
  return CheckImageFileSize(static_cast<std::uint64_t>(xMax - xMin + 1),
                            static_cast<std::uint64_t>(yMax - yMin + 1));
}

// The reason a channel list is refused, or "".
std::string CheckChannels(const std::vector<std::uint8_t> &value) {
  std::size_t at = 0;
  int count = 0;
  for (;;) {
    const auto end = std::find(value.begin() + static_cast<long>(at),
                               value.end(), std::uint8_t(0));
    if (end == value.end())
      return "Its channel list is damaged.";
    const std::size_t nameLength =
        static_cast<std::size_t>(end - value.begin()) - at;
    at += nameLength + 1;
    if (nameLength == 0)
      break;
    // Pixel type, linear flag and 3 reserved bytes, x and y sampling.
    if (value.size() - at < 16)
      return "Its channel list is damaged.";
    const std::int32_t pixelType = I32At(value, at);
    const std::int32_t xSampling = I32At(value, at + 8);
    const std::int32_t ySampling = I32At(value, at + 12);
    if (pixelType < 0 || pixelType > 2 || xSampling < 1 || ySampling < 1)
      return "Its channel list is damaged.";
    at += 16;
    ++count;
  }
  if (count == 0 || at != value.size())
    return "Its channel list is damaged.";
  return "";
}

// The decoder reads values of these types by their contents, not by the
// stated size: a size that differs from what the contents take would make
// it read the next attribute from another place than this check does.
// False when the value of such a type does not take exactly its size.
bool CheckValueReadByContents(const std::string &type,
                              const std::vector<std::uint8_t> &value) {
  if (type == "chlist")
    return CheckChannels(value).empty();
  if (type == "preview") { // width, height, then 4 bytes per pixel
    if (value.size() < 8)
      return false;
    const std::uint64_t width = static_cast<std::uint32_t>(I32At(value, 0));
    const std::uint64_t height = static_cast<std::uint32_t>(I32At(value, 4));
    return width * height < (std::uint64_t{1} << 62) &&
           value.size() - 8 == width * height * 4;
  }
  if (type == "stringvector") { // strings, each after its 4-byte length
    for (std::size_t at = 0; at < value.size();) {
      if (value.size() - at < 4)
        return false;
      const std::int32_t length = I32At(value, at);
      if (length < 0 ||
          static_cast<std::uint64_t>(length) > value.size() - at - 4)
        return false;
      at += 4 + static_cast<std::size_t>(length);
    }
  }
  return true;
}

} // namespace

std::string CheckImageFileSize(std::uint64_t width, std::uint64_t height,
                               const std::string &formatName) {
  const std::string subject =
      formatName.empty() ? "It states" : "Its " + formatName + " header states";
  if (width == 0 || height == 0)
    return subject + " no pixels.";
  if (width > kMaxImageFileSide || height > kMaxImageFileSide)
    return subject + FormatString(true,
                                  " a size of %llu x %llu pixels; an image "
                                  "may have at most %u pixels in each "
                                  "direction.",
                                  static_cast<unsigned long long>(width),
                                  static_cast<unsigned long long>(height),
                                  kMaxImageFileSide);
  return "";
}

std::string CheckDecodingBudget(std::uint64_t width, std::uint64_t height,
                                FREE_IMAGE_TYPE type, unsigned bitsPerPixel,
                                const std::string &formatName) {
  if (width > UINT32_MAX || height > UINT32_MAX)
    return CheckImageFileSize(width, height, formatName);
  const std::uint64_t needed =
      ImageDecodingBudgetFor(width, height, type, bitsPerPixel, FIF_UNKNOWN, 0)
          .Bytes;
  if (needed <= kImageDecodingCeilingBytes)
    return "";
  return FormatString(
      true,
      "Its %s header states %llu x %llu pixels, which take %llu bytes "
      "decoded, converted and in the decoder, more than the %llu MB a file "
      "may cost.",
      formatName.c_str(), static_cast<unsigned long long>(width),
      static_cast<unsigned long long>(height),
      static_cast<unsigned long long>(needed),
      static_cast<unsigned long long>(kImageDecodingCeilingBytes >> 20));
}

namespace {

// The run-length coded pixels of a Photoshop file: a byte count for each
// row of each channel (2 or 4 bytes, big-endian), then the rows, each of
// which must unpack to exactly rowBytes. The decoder writes past its rows
// for runs that do not.
std::string CheckPhotoshopRunLengths(std::istream &stream,
                                     std::uint64_t available,
                                     std::uint64_t rows, int countBytes,
                                     std::uint64_t rowBytes) {
  const std::string beyond = "Its Photoshop pixel data ends after the file.";
  if (rows > available / static_cast<std::uint64_t>(countBytes))
    return beyond;
  std::vector<std::uint64_t> counts(static_cast<std::size_t>(rows));
  std::uint64_t total = rows * static_cast<std::uint64_t>(countBytes);
  for (std::uint64_t &count : counts) {
    count = 0;
    for (int i = 0; i < countBytes; ++i)
      count = count << 8 | static_cast<std::uint8_t>(stream.get());
    total += count;
  }
  if (!stream || total > available)
    return beyond;
  std::string row;
  for (const std::uint64_t count : counts) {
    row.resize(static_cast<std::size_t>(count));
    if (!stream.read(row.data(), static_cast<std::streamsize>(count)))
      return beyond;
    std::uint64_t unpacked = 0;
    for (std::size_t i = 0; i < row.size();) {
      const int header = static_cast<std::int8_t>(row[i]);
      if (header >= 0) { // header + 1 literal bytes
        i += 2 + static_cast<std::size_t>(header);
        unpacked += 1 + static_cast<std::uint64_t>(header);
      } else if (header > -128) { // the next byte 1 - header times
        i += 2;
        unpacked += 1 + static_cast<std::uint64_t>(-header);
      } else { // no operation
        i += 1;
      }
      if (i > row.size())
        return "Its Photoshop pixel data is damaged: a run goes past its "
               "row's byte count.";
    }
    if (unpacked != rowBytes)
      return FormatString(true,
                          "Its Photoshop pixel data is damaged: a row "
                          "unpacks to %llu bytes instead of %llu.",
                          static_cast<unsigned long long>(unpacked),
                          static_cast<unsigned long long>(rowBytes));
  }
  return "";
}

} // namespace

namespace {

// The fields of a Photoshop file up to the pixel data.
struct SPhotoshopLayout {
  std::uint64_t Version = 0, Channels = 0, Height = 0, Width = 0, Depth = 0;
  std::uint64_t Compression = 0;
  std::uint64_t Available = 0; // bytes after the compression word
  // The bytes of one row of one channel, unpacked.
  std::uint64_t RowBytes() const {
    return Depth == 1 ? (Width + 7) / 8 : Width * (Depth / 8);
  }
};

// Reads the header and skips the sections up to the compression word
// (the stream is read from its current position and left after that
// word). Fills the reason and returns nothing when the header is refused.
std::optional<SPhotoshopLayout> ReadPhotoshopLayout(std::istream &stream,
                                                    std::string &reason) {
  const std::uint64_t size = RemainingBytes(stream);
  // Big-endian fields.
  std::uint64_t at = 0;
  const auto read = [&](int bytes, std::uint64_t &value) {
    if (!ReadUnsignedField(stream, bytes, true, value))
      return false;
    at += static_cast<std::uint64_t>(bytes);
    return true;
  };
  const std::string damaged = "Its Photoshop header is damaged.";
  SPhotoshopLayout layout;
  std::uint64_t signature = 0, reserved = 0, mode = 0;
  if (!read(4, signature) || signature != 0x38425053 ||
      !read(2, layout.Version) ||
      (layout.Version != 1 && layout.Version != 2) || !read(4, reserved) ||
      !read(2, reserved) || !read(2, layout.Channels) ||
      !read(4, layout.Height) || !read(4, layout.Width) ||
      !read(2, layout.Depth) || !read(2, mode)) {
    reason = damaged;
    return std::nullopt;
  }
  const std::uint64_t depth = layout.Depth;
  if (layout.Channels < 1 || layout.Channels > 56 ||
      (depth != 1 && depth != 8 && depth != 16 && depth != 32) ||
      !(mode <= 4 || (mode >= 7 && mode <= 9))) {
    reason = damaged;
    return std::nullopt;
  }
  reason = CheckImageFileSize(layout.Width, layout.Height);
  if (!reason.empty())
    return std::nullopt;
  // Colour-mode data and image resources have 4-byte lengths; layers and
  // masks 4 bytes in version 1 and 8 in version 2.
  for (const int bytes : {4, 4, layout.Version == 1 ? 4 : 8}) {
    std::uint64_t length = 0;
    if (!read(bytes, length) || length > size - at) {
      reason = "Its Photoshop sections end after the file.";
      return std::nullopt;
    }
    stream.seekg(static_cast<std::streamoff>(length), std::ios::cur);
    at += length;
  }
  if (!read(2, layout.Compression) || layout.Compression > 3) {
    reason = damaged;
    return std::nullopt;
  }
  layout.Available = size - at;
  return layout;
}

} // namespace

std::string CheckPhotoshopHeader(std::istream &stream) {
  std::string reason;
  const std::optional<SPhotoshopLayout> layout =
      ReadPhotoshopLayout(stream, reason);
  if (!layout)
    return reason;
  if (layout->Compression == 1)
    return CheckPhotoshopRunLengths(
        stream, layout->Available, layout->Channels * layout->Height,
        layout->Version == 1 ? 2 : 4, layout->RowBytes());
  return "";
}

std::string CheckOpenEXRHeader(std::istream &stream) {
  CExrReader reader(stream);
  std::uint32_t magic = 0, version = 0;
  if (!reader.U32(magic) || magic != 20000630 || !reader.U32(version))
    return "Its OpenEXR header is damaged.";
  if ((version & 0xFF) != 2)
    return "It is an OpenEXR file of an unknown version.";
  if (version & (kExrDeep | kExrMultiPart))
    return "It is a deep or multi-part OpenEXR file, which cannot be read.";
  const std::size_t maxName = (version & kExrLongNames) ? 255 : 31;

  bool channels = false, compression = false, dataWindow = false,
       displayWindow = false, tiles = false;
  for (;;) {
    std::string name, type;
    if (!reader.Name(name, maxName))
      return "Its OpenEXR header is damaged.";
    if (name.empty())
      break;
    std::int32_t size = 0;
    if (!reader.Name(type, maxName) || !reader.I32(size) || size < 0)
      return "Its OpenEXR header is damaged at the attribute " +
             EscapeFileText(name) + ".";
    const std::optional<std::uint32_t> fixed = FixedSizeOf(type);
    if (fixed && *fixed != static_cast<std::uint32_t>(size))
      return "Its OpenEXR attribute " + EscapeFileText(name) +
             " has the wrong size.";
    // Read in pieces, so that a size beyond the end of the file costs no
    // more than the file holds.
    std::vector<std::uint8_t> value;
    while (value.size() < static_cast<std::size_t>(size)) {
      const std::size_t done = value.size();
      const std::size_t piece =
          std::min<std::size_t>(static_cast<std::size_t>(size) - done, 65536);
      value.resize(done + piece);
      if (!reader.Bytes(value.data() + done, piece))
        return "Its OpenEXR attribute " + EscapeFileText(name) +
               " ends after the file.";
    }
    std::string reason;
    if (type == "chlist")
      channels = channels || name == "channels";
    if (!CheckValueReadByContents(type, value))
      reason = name == "channels" ? "Its channel list is damaged."
                                  : "Its OpenEXR attribute " +
                                        EscapeFileText(name) + " is damaged.";
    else if (name == "compression" && type == "compression") {
      compression = true;
      if (value[0] > kExrLastCompression)
        reason = "It names an unknown OpenEXR compression.";
    } else if ((name == "dataWindow" || name == "displayWindow") &&
               type == "box2i") {
      // Only the data window is decoded; the display window may be any
      // size that is not empty.
      (name == "dataWindow" ? dataWindow : displayWindow) = true;
      reason = CheckWindow(name, value, name == "dataWindow");
    } else if (name == "tiles" && type == "tiledesc") {
      tiles = true;
      const std::int64_t xSize = static_cast<std::uint32_t>(I32At(value, 0));
      const std::int64_t ySize = static_cast<std::uint32_t>(I32At(value, 4));
      if (xSize < 1 || ySize < 1 || xSize > kMaxImageFileSide ||
          ySize > kMaxImageFileSide)
        reason = "Its OpenEXR tile size is out of range.";
    } else if (name == "compression" || name == "dataWindow" ||
               name == "displayWindow" || name == "tiles" ||
               (name == "channels" && type != "chlist")) {
      reason = "Its OpenEXR attribute " + EscapeFileText(name) +
               " has the wrong type.";
    }
    if (!reason.empty())
      return reason;
  }
  if (!channels || !compression || !dataWindow || !displayWindow)
    return "Its OpenEXR header lacks a required attribute.";
  if ((version & kExrTiled) && !tiles)
    return "Its OpenEXR header lacks the tile description.";
  return "";
}

namespace {

// a * b, or the largest value when that does not fit.
// a + b, or the largest value when that does not fit.
std::uint64_t SaturatedSum(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

std::uint64_t SaturatedProduct(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a)
    return UINT64_MAX;
  return a * b;
}

// Reads little-endian fields of a binary header.
struct SLittleEndianReader {
  std::istream &Stream;
  std::uint64_t At = 0;

  bool Read(int bytes, std::uint64_t &value) {
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      const int c = Stream.get();
      if (c == std::char_traits<char>::eof())
        return false;
      value |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(c))
               << (8 * i);
    }
    At += static_cast<std::uint64_t>(bytes);
    return true;
  }
};

struct SStoredPixels {
  std::uint64_t Width = 0;
  std::uint64_t Height = 0;
  std::uint64_t Needed = 0;    // bytes
  std::uint64_t Available = 0; // bytes after the header
  bool AtLeast = false;        // Needed is a lower bound
};
// Windows bitmap: the pixel data of the coding without compression (or with
// bit-field masks) follows the headers; rows are padded to 4 bytes.
std::optional<SStoredPixels> BitmapPixels(std::istream &stream,
                                          std::uint64_t size) {
  SLittleEndianReader in{stream};
  std::uint64_t signature = 0, skipped = 0, dataOffset = 0, infoSize = 0,
                width = 0, height = 0, planes = 0, bpp = 0, compression = 0,
                codedSize = 0;
  if (!in.Read(2, signature) || signature != 0x4D42 || !in.Read(4, skipped) ||
      !in.Read(4, skipped) || !in.Read(4, dataOffset) || !in.Read(4, infoSize))
    return std::nullopt;
  if (infoSize == 12) { // OS/2 core header: 16-bit sides, no compression
    if (!in.Read(2, width) || !in.Read(2, height) || !in.Read(2, planes) ||
        !in.Read(2, bpp))
      return std::nullopt;
  } else if (infoSize >= 16) {
    if (!in.Read(4, width) || !in.Read(4, height) || !in.Read(2, planes) ||
        !in.Read(2, bpp) || (infoSize >= 20 && !in.Read(4, compression)) ||
        (infoSize >= 24 && !in.Read(4, codedSize)))
      return std::nullopt;
    // Negative heights are stored top-down.
    const auto signedHeight =
        static_cast<std::int64_t>(static_cast<std::int32_t>(height));
    height = static_cast<std::uint64_t>(signedHeight < 0 ? -signedHeight
                                                         : signedHeight);
    if (static_cast<std::int32_t>(width) < 0)
      return std::nullopt;
  } else {
    return std::nullopt;
  }
  if (width == 0 || height == 0 || bpp == 0 || bpp > 64)
    return std::nullopt;
  const std::uint64_t header = 14 + infoSize;
  const std::uint64_t available = size > header ? size - header : 0;
  // 1 and 2: 8- and 4-bit run-length coding, whose longest run is two
  // bytes for 255 pixels; the coded data starts where the file header
  // says (after the palette) and the decoder reads as many bytes as the
  // info header states at once.
  if ((compression == 1 && bpp == 8) || (compression == 2 && bpp == 4))
    return SStoredPixels{
        width, height,
        std::max(codedSize, (SaturatedProduct(width, height) + 254) / 255 * 2),
        dataOffset >= header && dataOffset < size ? size - dataOffset
                                                  : available,
        true};
  // 0: none, 3 and 6: bit-field masks; the others compress.
  if (compression != 0 && compression != 3 && compression != 6)
    return std::nullopt;
  const std::uint64_t rowBits = width * bpp;
  const std::uint64_t stride = (rowBits + 31) / 32 * 4;
  return SStoredPixels{width, height,
                       SaturatedProduct(stride, height - 1) + (rowBits + 7) / 8,
                       available};
}

// Targa: image types 1 to 3 store their pixels uncompressed after the
// identification field and the colour map, types 9 to 11 run-length coded
// in packets of a header byte and one pixel (a run) or as many pixels as
// the packet holds (raw), 1 to 128 each; the packets are followed until
// they hold every pixel (the decoder reads the rest of the file at once and
// makes up the pixels of packets that are not there).
std::optional<SStoredPixels> TargaPixels(std::istream &stream,
                                         std::uint64_t size) {
  SLittleEndianReader in{stream};
  std::uint64_t idLength = 0, mapType = 0, imageType = 0, mapFirst = 0,
                mapLength = 0, mapBits = 0, origin = 0, width = 0, height = 0,
                bpp = 0, descriptor = 0;
  if (!in.Read(1, idLength) || !in.Read(1, mapType) || !in.Read(1, imageType) ||
      !in.Read(2, mapFirst) || !in.Read(2, mapLength) || !in.Read(1, mapBits) ||
      !in.Read(2, origin) || !in.Read(2, origin) || !in.Read(2, width) ||
      !in.Read(2, height) || !in.Read(1, bpp) || !in.Read(1, descriptor))
    return std::nullopt;
  const bool runLength = imageType >= 9 && imageType <= 11;
  if (!(runLength || (imageType >= 1 && imageType <= 3)) || width == 0 ||
      height == 0 || bpp == 0)
    return std::nullopt;
  const std::uint64_t header =
      18 + idLength + (mapType != 0 ? mapLength * ((mapBits + 7) / 8) : 0);
  const std::uint64_t pixelBytes = (bpp + 7) / 8;
  const std::uint64_t available = size > header ? size - header : 0;
  const std::uint64_t pixels = width * height;
  if (!runLength)
    return SStoredPixels{width, height, pixels * pixelBytes, available};
  std::uint64_t produced = 0, consumed = 0;
  if (available > 0)
    stream.seekg(static_cast<std::streamoff>(header - 18), std::ios::cur);
  while (produced < pixels && consumed < available) {
    const int packet = stream.get();
    if (packet == std::char_traits<char>::eof())
      break;
    const std::uint64_t count = (packet & 0x7F) + 1;
    const std::uint64_t bytes = packet & 0x80 ? pixelBytes : count * pixelBytes;
    consumed += 1 + bytes;
    produced += count;
    stream.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
  }
  // At least a header byte and a pixel for each 128 pixels still to come.
  const std::uint64_t missing =
      (pixels - std::min(pixels, produced) + 127) / 128 * (1 + pixelBytes);
  return SStoredPixels{width, height, SaturatedSum(consumed, missing),
                       available, true};
}

// Portable maps (P1 to P6) and float maps (PF, Pf): a text header of
// numbers, then the pixels. FreeImage skips every character that is not a
// digit before a number, and "#" up to the end of the line; it reads the
// digits and consumes the character after them. Read the same way here, so
// that the pixel data starts where the decoder's does.
std::optional<SStoredPixels> PortableMapPixels(std::istream &stream,
                                               std::uint64_t size) {
  char magic[2] = {};
  if (!stream.read(magic, 2) || magic[0] != 'P')
    return std::nullopt;
  const char kind = magic[1];
  const bool floats = kind == 'F' || kind == 'f';
  if (!floats && (kind < '1' || kind > '6'))
    return std::nullopt;
  std::uint64_t at = 2;
  const auto next = [&] {
    ++at;
    return stream.get();
  };
  const auto isDigit = [](int c) { return c >= '0' && c <= '9'; };
  const auto number = [&](std::uint64_t &value) {
    int c = next();
    while (!isDigit(c)) {
      if (c == '#')
        while (c != '\n' && c != std::char_traits<char>::eof())
          c = next();
      if (c == std::char_traits<char>::eof())
        return false;
      c = next();
    }
    value = 0;
    while (isDigit(c)) {
      value = std::min<std::uint64_t>(value * 10 + std::uint64_t(c - '0'),
                                      std::uint64_t(1) << 40);
      c = next();
    }
    return c != std::char_traits<char>::eof();
  };
  std::uint64_t width = 0, height = 0, maximum = 1;
  if (!number(width) || !number(height) || width == 0 || height == 0)
    return std::nullopt;
  if (floats) {
    // The scale factor: the rest of its line.
    int c = next();
    while (c != '\n' && c != std::char_traits<char>::eof())
      c = next();
    if (c == std::char_traits<char>::eof())
      return std::nullopt;
  } else if (kind != '1' && kind != '4' && !number(maximum)) {
    return std::nullopt;
  }
  const std::uint64_t available = size > at ? size - at : 0;
  const std::uint64_t pixels = SaturatedProduct(width, height);
  const std::uint64_t samples =
      kind == '3' || kind == '6' || kind == 'F' ? 3 : 1;
  std::uint64_t needed = 0;
  if (floats)
    needed = SaturatedProduct(pixels, samples * 4);
  else if (kind == '4')
    needed = SaturatedProduct((width + 7) / 8, height);
  else if (kind == '5' || kind == '6')
    needed = SaturatedProduct(pixels, samples * (maximum > 255 ? 2 : 1));
  else // text: at least one character per value
    needed = SaturatedProduct(pixels, samples);
  return SStoredPixels{width, height, needed, available,
                       kind >= '1' && kind <= '3'};
}

// Photoshop: raw pixel data (compression 0) holds every row of every
// channel after the compression word; run-length coded data is checked
// with the header (CheckPhotoshopHeader).
std::optional<SStoredPixels> PhotoshopPixels(std::istream &stream) {
  std::string reason;
  const std::optional<SPhotoshopLayout> layout =
      ReadPhotoshopLayout(stream, reason);
  if (!layout || layout->Compression != 0)
    return std::nullopt;
  return SStoredPixels{
      layout->Width, layout->Height,
      SaturatedProduct(SaturatedProduct(layout->Channels, layout->Height),
                       layout->RowBytes()),
      layout->Available};
}

// TIFF (classic or BigTIFF, either byte order): the first directory's
// uncompressed strips or tiles must hold every row; what a strip or tile
// holds is its byte count as far as the file goes.
std::optional<SStoredPixels> TiffPixels(std::istream &stream,
                                        std::uint64_t size) {
  char order[2] = {};
  if (!stream.read(order, 2) || order[0] != order[1] ||
      (order[0] != 'I' && order[0] != 'M'))
    return std::nullopt;
  const bool bigEndian = order[0] == 'M';
  const auto read = [&](int bytes, std::uint64_t &value) {
    return ReadUnsignedField(stream, bytes, bigEndian, value);
  };
  std::uint64_t version = 0, directory = 0, entries = 0;
  if (!read(2, version) || (version != 42 && version != 43))
    return std::nullopt;
  const bool big = version == 43;
  const int word = big ? 8 : 4; // offsets and counts of the directory
  if (big) {
    std::uint64_t skipped = 0;
    if (!read(4, skipped))
      return std::nullopt;
  }
  if (!read(word, directory) || directory >= size)
    return std::nullopt;
  stream.seekg(static_cast<std::streamoff>(directory));
  if (!read(big ? 8 : 2, entries) || entries > size / (big ? 20 : 12))
    return std::nullopt;
  // The values of the fields this check needs: a single value, or where
  // the array of several lies (its offset, its count, its element size).
  struct SField {
    std::uint64_t Value = 0, Count = 0, ElementSize = 0;
    std::streamoff At = 0; // of the values, in the entry or elsewhere
  };
  std::map<std::uint64_t, SField> fields;
  for (std::uint64_t i = 0; i < entries; ++i) {
    std::uint64_t tag = 0, type = 0, count = 0;
    if (!read(2, tag) || !read(2, type) || !read(word, count))
      return std::nullopt;
    const std::streamoff valueAt = stream.tellg();
    // SHORT, LONG and LONG8 (offsets in BigTIFF) are the types of the
    // fields read here.
    const std::uint64_t element = type == 3    ? 2
                                  : type == 4  ? 4
                                  : type == 16 ? 8
                                               : 0;
    SField field{0, count, element, valueAt};
    if (element != 0 && count != 0) {
      if (count > size / element)
        return std::nullopt;
      if (count * element > static_cast<std::uint64_t>(word)) {
        std::uint64_t offset = 0;
        if (!read(word, offset) || offset > size - count * element)
          return std::nullopt;
        field.At = static_cast<std::streamoff>(offset);
      }
      stream.seekg(field.At);
      if (!read(static_cast<int>(element), field.Value))
        return std::nullopt;
    }
    fields[tag] = field;
    stream.seekg(valueAt + word);
  }
  const auto value = [&](std::uint64_t tag, std::uint64_t fallback) {
    const auto found = fields.find(tag);
    return found == fields.end() || found->second.Count == 0
               ? fallback
               : found->second.Value;
  };
  const std::uint64_t width = value(256, 0), height = value(257, 0);
  const std::uint64_t bits = value(258, 1), samples = value(277, 1);
  if (value(259, 1) != 1 || width == 0 || height == 0 || bits == 0 ||
      samples == 0 || bits > 64 || samples > 64)
    return std::nullopt;
  const bool planar = value(284, 1) == 2;
  const bool tiled = fields.count(324) != 0;
  const std::uint64_t pixelBits = planar ? bits : bits * samples;
  const std::uint64_t planes = planar ? samples : 1;
  const auto element = [&](const SField &field, std::uint64_t index,
                           std::uint64_t &result) {
    stream.clear();
    stream.seekg(field.At +
                 static_cast<std::streamoff>(index * field.ElementSize));
    return read(static_cast<int>(field.ElementSize), result);
  };
  // Interleaved YCbCr with subsampled chroma stores, for each block of
  // h x v pixels, their h x v luma samples and one Cb and one Cr (2 x 2
  // unless the file says otherwise).
  std::uint64_t subH = 1, subV = 1;
  if (value(262, 2) == 6 && samples == 3 && !planar) {
    subH = subV = 2;
    if (const auto found = fields.find(530);
        found != fields.end() && found->second.Count == 2 &&
        found->second.ElementSize != 0 &&
        !(element(found->second, 0, subH) && element(found->second, 1, subV)))
      return std::nullopt;
    if (subH == 0 || subV == 0 || subH > 4 || subV > 4)
      return std::nullopt;
  }
  // The bytes of a piece of the given width and rows.
  const auto pieceBytes = [&](std::uint64_t columns, std::uint64_t rows) {
    if (subH == 1 && subV == 1)
      return SaturatedProduct((columns * pixelBits + 7) / 8, rows);
    const std::uint64_t blocks = SaturatedProduct((columns + subH - 1) / subH,
                                                  (rows + subV - 1) / subV);
    return SaturatedProduct(blocks, ((subH * subV + 2) * bits + 7) / 8);
  };
  std::uint64_t needed = 0;
  if (tiled) {
    const std::uint64_t tileWidth = value(322, 0), tileHeight = value(323, 0);
    if (tileWidth == 0 || tileHeight == 0)
      return std::nullopt;
    const std::uint64_t tiles =
        SaturatedProduct((width + tileWidth - 1) / tileWidth,
                         (height + tileHeight - 1) / tileHeight);
    needed = SaturatedProduct(SaturatedProduct(tiles, planes),
                              pieceBytes(tileWidth, tileHeight));
  } else {
    needed = SaturatedProduct(planes, pieceBytes(width, height));
  }
  // Each strip or tile: its offset and its byte count, both arrays of the
  // same length; without byte counts the decoder takes what follows.
  const auto offsets = fields.find(tiled ? 324 : 273);
  const auto counts = fields.find(tiled ? 325 : 279);
  if (offsets == fields.end() || offsets->second.ElementSize == 0)
    return std::nullopt;
  std::uint64_t available = 0;
  const std::uint64_t pieces = offsets->second.Count;
  const bool counted = counts != fields.end() &&
                       counts->second.ElementSize != 0 &&
                       counts->second.Count == pieces;
  for (std::uint64_t i = 0; i < pieces; ++i) {
    std::uint64_t offset = 0, count = UINT64_MAX;
    if (!element(offsets->second, i, offset) ||
        (counted && !element(counts->second, i, count)))
      return std::nullopt;
    if (offset < size)
      available += std::min(count, size - offset);
  }
  return SStoredPixels{width, height, needed, available};
}

// PCX: a 128-byte header with the window (16-bit corners), the planes and
// the bytes of each plane's row. Run-length coded data (encoding 1) is
// unpacked here as far as the file goes: the rows must all come out of it
// (a run may go on into the next row, as the decoder reads them). An 8-bit
// image of one plane keeps its palette in the 769 bytes after the rows.
std::optional<SStoredPixels> PcxPixels(std::istream &stream,
                                       std::uint64_t size) {
  std::array<std::uint8_t, 128> header{};
  if (!stream.read(reinterpret_cast<char *>(header.data()), header.size()) ||
      header[0] != 0x0A)
    return std::nullopt;
  const auto word = [&](int at) {
    return std::uint64_t{header[at]} | std::uint64_t{header[at + 1]} << 8;
  };
  if (word(8) < word(4) || word(10) < word(6))
    return std::nullopt;
  const std::uint64_t width = word(8) - word(4) + 1;
  const std::uint64_t height = word(10) - word(6) + 1;
  const std::uint64_t rows =
      SaturatedProduct(SaturatedProduct(header[65], word(66)), height);
  const std::uint64_t palette = header[3] == 8 && header[65] == 1 ? 769 : 0;
  const std::uint64_t data = size - header.size();
  if (header[2] != 1)
    return SStoredPixels{width, height, SaturatedSum(rows, palette), data};
  std::uint64_t produced = 0, consumed = 0;
  std::array<char, 1 << 16> piece{};
  bool run = false;
  while ((produced < rows || run) && consumed < data) {
    stream.read(piece.data(),
                static_cast<std::streamsize>(
                    std::min<std::uint64_t>(piece.size(), data - consumed)));
    const auto got = static_cast<std::size_t>(stream.gcount());
    if (got == 0)
      break;
    for (std::size_t i = 0; i < got && (produced < rows || run); ++i) {
      const auto byte = static_cast<std::uint8_t>(piece[i]);
      ++consumed;
      if (run) {
        run = false;
        continue; // the value of a run counted when its count was read
      }
      if ((byte & 0xC0) == 0xC0) {
        produced += byte & 0x3F;
        run = true;
      } else {
        ++produced;
      }
    }
  }
  if (produced >= rows && !run)
    return SStoredPixels{width, height, SaturatedSum(consumed, palette), data,
                         true};
  // At least a byte of value for an open run and two bytes for each 63
  // bytes of rows still to come.
  const std::uint64_t missing =
      (run ? 1 : 0) + (rows - std::min(rows, produced) + 62) / 63 * 2;
  return SStoredPixels{width, height,
                       SaturatedSum(SaturatedSum(consumed, missing), palette),
                       consumed, true};
}

} // namespace

std::string CheckStoredPixelData(FREE_IMAGE_FORMAT format,
                                 std::istream &stream) {
  const std::uint64_t size = RemainingBytes(stream);
  std::optional<SStoredPixels> pixels;
  switch (format) {
  case FIF_BMP:
    pixels = BitmapPixels(stream, size);
    break;
  case FIF_TARGA:
    pixels = TargaPixels(stream, size);
    break;
  case FIF_PSD:
    pixels = PhotoshopPixels(stream);
    break;
  case FIF_TIFF:
    pixels = TiffPixels(stream, size);
    break;
  case FIF_PCX:
    pixels = PcxPixels(stream, size);
    break;
  case FIF_PBM:
  case FIF_PGM:
  case FIF_PPM:
  case FIF_PBMRAW:
  case FIF_PGMRAW:
  case FIF_PPMRAW:
  case FIF_PFM:
    pixels = PortableMapPixels(stream, size);
    break;
  default:
    break;
  }
  if (!pixels || pixels->Available >= pixels->Needed)
    return "";
  return FormatString(true,
                      "It states %llu x %llu pixels, which take %s%llu "
                      "bytes, but it ends after %llu bytes of pixel data.",
                      static_cast<unsigned long long>(pixels->Width),
                      static_cast<unsigned long long>(pixels->Height),
                      pixels->AtLeast ? "at least " : "",
                      static_cast<unsigned long long>(pixels->Needed),
                      static_cast<unsigned long long>(pixels->Available));
}

namespace {

// The size and bits per pixel of the bitmap a header states, for the
// decoding budget (CheckDecodingBudget); no width: none stated.
struct SStatedSize {
  std::uint64_t Width = 0, Height = 0;
  unsigned Bits = 32;
  std::string Format;
  // Remembers the size and checks it against the limit.
  std::string State(std::uint64_t width, std::uint64_t height,
                    const char *format, unsigned bits = 32) {
    Width = width, Height = height, Bits = bits, Format = format;
    return CheckImageFileSize(width, height, format);
  }
};

// The most pixels LZW-coded data can unpack to per byte: a code of at
// least 2 bits stands for at most 4096 pixels.
constexpr std::uint64_t kLzwPixelsPerByte = 4 * 4096;

// GIF: the logical screen, then blocks: extensions (0x21, a label and
// sub-blocks), images (0x2C, a descriptor with the frame's size, an
// optional local colour table, the LZW code size and sub-blocks of coded
// pixels) and the trailer (0x3B). A file that ends between blocks ends
// there, as the decoder takes it.
std::string CheckGifSize(std::istream &stream) {
  SLittleEndianReader in{stream};
  std::uint64_t signature = 0, version = 0, width = 0, height = 0, flags = 0,
                skipped = 0;
  if (!in.Read(3, signature) || !in.Read(3, version) || !in.Read(2, width) ||
      !in.Read(2, height) || !in.Read(1, flags) || !in.Read(2, skipped))
    return "";
  std::string reason = CheckImageFileSize(width, height, "GIF");
  if (!reason.empty() && width != 0 && height != 0)
    return reason;
  const auto skipColourTable = [&](std::uint64_t tableFlags) {
    if (tableFlags & 0x80)
      stream.seekg(static_cast<std::streamoff>(3 << ((tableFlags & 7) + 1)),
                   std::ios::cur);
  };
  // The total length of a chain of sub-blocks; false when the file ends
  // inside it.
  const auto subBlocks = [&](std::uint64_t &total) {
    total = 0;
    for (;;) {
      const int length = stream.get();
      if (length == std::char_traits<char>::eof())
        return false;
      if (length == 0)
        return true;
      stream.seekg(length, std::ios::cur);
      total += static_cast<std::uint64_t>(length);
    }
  };
  skipColourTable(flags);
  bool firstFrame = true;
  for (;;) {
    const int block = stream.get();
    if (block == std::char_traits<char>::eof() || block == 0x3B || !stream)
      return "";
    std::uint64_t total = 0;
    if (block == 0x21) {
      stream.get();
      if (!subBlocks(total))
        return "";
      continue;
    }
    if (block != 0x2C)
      return FormatString(true, "Its GIF data holds the unknown block 0x%02X.",
                          block);
    std::uint64_t left = 0, top = 0, frameWidth = 0, frameHeight = 0,
                  frameFlags = 0, codeSize = 0;
    if (!in.Read(2, left) || !in.Read(2, top) || !in.Read(2, frameWidth) ||
        !in.Read(2, frameHeight) || !in.Read(1, frameFlags))
      return "";
    reason = CheckImageFileSize(frameWidth, frameHeight, "GIF");
    if (!reason.empty())
      return reason;
    skipColourTable(frameFlags);
    if (!in.Read(1, codeSize))
      return "";
    const bool whole = subBlocks(total);
    if (frameWidth * frameHeight > total * kLzwPixelsPerByte)
      return FormatString(
          true,
          "Its GIF header states a frame of %llu x %llu pixels, but its "
          "%llu bytes of coded pixels unpack to fewer.",
          static_cast<unsigned long long>(frameWidth),
          static_cast<unsigned long long>(frameHeight),
          static_cast<unsigned long long>(total));
    // The first frame is the one decoded, into a bitmap of its size with
    // the bits its colour table needs (the local one, else the global one,
    // else 8).
    if (firstFrame) {
      const std::uint64_t table = frameFlags & 0x80 ? frameFlags
                                  : flags & 0x80    ? flags
                                                    : 0;
      const std::uint64_t colours = table ? 2u << (table & 7) : 256;
      reason = CheckDecodingBudget(frameWidth, frameHeight, FIT_BITMAP,
                                   colours <= 2    ? 1
                                   : colours <= 16 ? 4
                                                   : 8,
                                   "GIF");
      if (!reason.empty())
        return reason;
      firstFrame = false;
    }
    if (!whole)
      return "";
  }
}

// ICO (and CUR): a directory of 16-byte entries, each pointing at a bitmap
// (its info header, with the height of colour and mask together) or a PNG
// file within the file.
std::string CheckIconSize(std::istream &stream, std::uint64_t size) {
  SLittleEndianReader in{stream};
  std::uint64_t reserved = 0, type = 0, count = 0;
  if (!in.Read(2, reserved) || !in.Read(2, type) || !in.Read(2, count))
    return "";
  if (6 + 16 * count > size)
    return FormatString(true,
                        "Its ICO directory of %llu entries ends after the "
                        "file.",
                        static_cast<unsigned long long>(count));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries; // offset, size
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t skipped = 0, bytes = 0, offset = 0;
    if (!in.Read(4, skipped) || !in.Read(4, skipped) || !in.Read(4, bytes) ||
        !in.Read(4, offset))
      return "";
    entries.emplace_back(offset, bytes);
  }
  for (const auto &[offset, bytes] : entries) {
    if (offset + 16 > size)
      return "Its ICO directory points after the file.";
    stream.clear();
    stream.seekg(static_cast<std::streamoff>(offset));
    char head[24] = {};
    if (!stream.read(head, sizeof head))
      return "Its ICO directory points after the file.";
    const auto word = [&](int at, bool bigEndian) {
      std::uint32_t value = 0;
      for (int i = 0; i < 4; ++i) {
        const auto byte = static_cast<std::uint8_t>(head[at + i]);
        value |= std::uint32_t(byte) << (8 * (bigEndian ? 3 - i : i));
      }
      return value;
    };
    std::string reason;
    if (std::memcmp(head, "\x89PNG", 4) == 0) {
      reason = CheckImageFileSize(word(16, true), word(20, true), "ICO");
    } else {
      const auto signedHeight =
          static_cast<std::int64_t>(static_cast<std::int32_t>(word(8, false)));
      const std::uint64_t width = word(4, false);
      const auto height = static_cast<std::uint64_t>(
          (signedHeight < 0 ? -signedHeight : signedHeight) / 2);
      reason = CheckImageFileSize(width, height, "ICO");
      const std::uint64_t bpp = static_cast<std::uint8_t>(head[14]) |
                                static_cast<std::uint8_t>(head[15]) << 8;
      const std::uint64_t needed =
          reason.empty() ? (width * bpp + 31) / 32 * 4 * height : 0;
      if (needed > size - offset)
        reason = FormatString(
            true,
            "Its ICO entry states %llu x %llu pixels, which take %llu bytes, "
            "but it ends after %llu bytes.",
            static_cast<unsigned long long>(width),
            static_cast<unsigned long long>(height),
            static_cast<unsigned long long>(needed),
            static_cast<unsigned long long>(size - offset));
    }
    if (!reason.empty())
      return reason;
  }
  return "";
}

// Big-endian fields of a binary header.
bool ReadBigEndian(std::istream &stream, int bytes, std::uint64_t &value) {
  value = 0;
  for (int i = 0; i < bytes; ++i) {
    const int c = stream.get();
    if (c == std::char_traits<char>::eof())
      return false;
    value = value << 8 | static_cast<std::uint64_t>(c);
  }
  return true;
}

// A JPEG 2000 codestream: the SOC marker, then the SIZ segment with the
// reference grid's size and the image's offset on it.
std::string CheckJpeg2000Codestream(std::istream &stream, SStatedSize &stated) {
  std::uint64_t soc = 0, siz = 0, length = 0, capabilities = 0, gridWidth = 0,
                gridHeight = 0, left = 0, top = 0;
  if (!ReadBigEndian(stream, 2, soc) || soc != 0xFF4F ||
      !ReadBigEndian(stream, 2, siz) || siz != 0xFF51 ||
      !ReadBigEndian(stream, 2, length) ||
      !ReadBigEndian(stream, 2, capabilities) ||
      !ReadBigEndian(stream, 4, gridWidth) ||
      !ReadBigEndian(stream, 4, gridHeight) ||
      !ReadBigEndian(stream, 4, left) || !ReadBigEndian(stream, 4, top))
    return "";
  if (left >= gridWidth || top >= gridHeight)
    return "Its JPEG 2000 header states no pixels.";
  return stated.State(gridWidth - left, gridHeight - top, "JPEG 2000");
}

// A JP2 file: boxes (a 4-byte length, or 1 and an 8-byte length after the
// type); the header box holds the image header box with the height and
// width, the codestream box the codestream.
std::string CheckJp2Boxes(std::istream &stream, SStatedSize &stated) {
  for (int boxes = 0; boxes < 256; ++boxes) {
    std::uint64_t length = 0, type = 0;
    if (!ReadBigEndian(stream, 4, length) || !ReadBigEndian(stream, 4, type))
      return "";
    std::uint64_t header = 8;
    if (length == 1) {
      if (!ReadBigEndian(stream, 8, length))
        return "";
      header = 16;
    }
    if (type == 0x6A703268) // "jp2h": its boxes follow
      continue;
    if (type == 0x69686472) { // "ihdr"
      std::uint64_t height = 0, width = 0;
      if (!ReadBigEndian(stream, 4, height) || !ReadBigEndian(stream, 4, width))
        return "";
      return stated.State(width, height, "JPEG 2000");
    }
    if (type == 0x6A703263) // "jp2c"
      return CheckJpeg2000Codestream(stream, stated);
    if (length == 0 || length < header)
      return "";
    stream.seekg(static_cast<std::streamoff>(length - header), std::ios::cur);
  }
  return "";
}

// PNG-style chunks (a 4-byte length, the type, the data, a CRC) after an
// 8-byte signature: the size is in MHDR (MNG) and each IHDR.
std::string CheckMngChunks(std::istream &stream, SStatedSize &stated) {
  stream.seekg(8, std::ios::cur);
  for (int chunks = 0; chunks < 4096; ++chunks) {
    std::uint64_t length = 0, type = 0, width = 0, height = 0;
    if (!ReadBigEndian(stream, 4, length) || !ReadBigEndian(stream, 4, type))
      return "";
    if (type == 0x4D484452 || type == 0x49484452) { // "MHDR", "IHDR"
      if (!ReadBigEndian(stream, 4, width) || !ReadBigEndian(stream, 4, height))
        return "";
      const std::string reason = stated.State(width, height, "MNG");
      if (!reason.empty() || type == 0x49484452)
        return reason;
      length -= 8;
    }
    stream.seekg(static_cast<std::streamoff>(length + 4), std::ios::cur);
  }
  return "";
}

// IFF: "FORM", its length, the form type, then chunks; BMHD holds the
// bitmap's width and height.
std::string CheckIffChunks(std::istream &stream, SStatedSize &stated) {
  stream.seekg(12, std::ios::cur);
  for (int chunks = 0; chunks < 4096; ++chunks) {
    std::uint64_t type = 0, length = 0, width = 0, height = 0;
    if (!ReadBigEndian(stream, 4, type) || !ReadBigEndian(stream, 4, length))
      return "";
    if (type == 0x424D4844) { // "BMHD": width, height, origin, planes
      std::uint64_t origin = 0, planes = 0;
      if (!ReadBigEndian(stream, 2, width) ||
          !ReadBigEndian(stream, 2, height) ||
          !ReadBigEndian(stream, 4, origin) ||
          !ReadBigEndian(stream, 1, planes))
        return "";
      return stated.State(width, height, "IFF", planes > 8 ? 24 : 8);
    }
    stream.seekg(static_cast<std::streamoff>(length + (length & 1)),
                 std::ios::cur);
  }
  return "";
}

} // namespace

namespace {

// JPEG: markers up to the first start of frame (SOF0 to SOF15 but DHT,
// JPG and DAC), which holds the height, the width and the components.
std::string CheckJpegFrame(std::istream &stream, SStatedSize &stated) {
  std::uint64_t marker = 0, length = 0;
  if (!ReadBigEndian(stream, 2, marker) || marker != 0xFFD8)
    return "";
  for (int segments = 0; segments < 4096; ++segments) {
    if (!ReadBigEndian(stream, 2, marker) || (marker >> 8) != 0xFF ||
        !ReadBigEndian(stream, 2, length) || length < 2)
      return "";
    const std::uint64_t kind = marker & 0xFF;
    if (kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 &&
        kind != 0xCC) {
      std::uint64_t precision = 0, height = 0, width = 0, components = 0;
      if (!ReadBigEndian(stream, 1, precision) ||
          !ReadBigEndian(stream, 2, height) ||
          !ReadBigEndian(stream, 2, width) ||
          !ReadBigEndian(stream, 1, components) || height == 0 || width == 0)
        return "";
      return stated.State(
          width, height, "JPEG",
          static_cast<unsigned>(components > 1 ? 8 * components : 8));
    }
    stream.seekg(static_cast<std::streamoff>(length - 2), std::ios::cur);
  }
  return "";
}

// The checks of the formats below, the stated size remembered.
std::string CheckStatedImageSizeOf(FREE_IMAGE_FORMAT format,
                                   std::istream &stream, std::uint64_t size,
                                   SStatedSize &stated) {
  SLittleEndianReader in{stream};
  std::uint64_t width = 0, height = 0, skipped = 0;
  switch (format) {
  case FIF_GIF:
    return CheckGifSize(stream);
  case FIF_ICO:
    return CheckIconSize(stream, size);
  case FIF_DDS: // "DDS ", the header's size and flags, height, width
    if (!in.Read(4, skipped) || !in.Read(4, skipped) || !in.Read(4, skipped) ||
        !in.Read(4, height) || !in.Read(4, width))
      return "";
    return stated.State(width, height, "DDS");
  case FIF_SGI: { // big-endian: magic, storage, bytes per channel,
                  // dimension, width, height
    // An image of one dimension is a single row, whatever its height says.
    unsigned char head[10] = {};
    if (!stream.read(reinterpret_cast<char *>(head), sizeof head))
      return "";
    const unsigned dimension = head[4] << 8 | head[5];
    return stated.State(head[6] << 8 | head[7],
                        dimension == 1 ? 1 : head[8] << 8 | head[9], "SGI");
  }
  case FIF_WBMP: { // type and header byte, then width and height in bytes
                   // of 7 bits, the high bit marking a further byte
    const auto multiByte = [&](std::uint64_t &value) {
      value = 0;
      for (int i = 0; i < 5; ++i) {
        const int c = stream.get();
        if (c == std::char_traits<char>::eof())
          return false;
        value = value << 7 | static_cast<std::uint64_t>(c & 0x7F);
        if (!(c & 0x80))
          return true;
      }
      return false;
    };
    std::uint64_t type = 0;
    if (!multiByte(type) || stream.get() == std::char_traits<char>::eof() ||
        !multiByte(width) || !multiByte(height))
      return "";
    return stated.State(width, height, "WBMP", 1);
  }
  case FIF_WEBP: { // "RIFF", its size, "WEBP", then the first chunk
    std::uint64_t riff = 0, webp = 0, chunk = 0, bits = 0;
    if (!in.Read(4, riff) || !in.Read(4, skipped) || !in.Read(4, webp) ||
        !in.Read(4, chunk) || !in.Read(4, skipped) || riff != 0x46464952 ||
        webp != 0x50424557)
      return "";
    if (chunk == 0x20385056) { // "VP8 ": frame tag, start code, 14-bit sides
      if (!in.Read(3, skipped) || !in.Read(3, skipped) || !in.Read(2, width) ||
          !in.Read(2, height))
        return "";
      return stated.State(width & 0x3FFF, height & 0x3FFF, "WebP");
    }
    if (chunk == 0x4C385056) { // "VP8L": signature, 14-bit sides less one
      if (!in.Read(1, skipped) || skipped != 0x2F || !in.Read(4, bits))
        return "";
      return stated.State((bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1,
                          "WebP");
    }
    if (chunk == 0x58385056) { // "VP8X": flags, 24-bit canvas sides less one
      if (!in.Read(4, skipped) || !in.Read(3, width) || !in.Read(3, height))
        return "";
      return stated.State(width + 1, height + 1, "WebP");
    }
    return "";
  }
  case FIF_J2K:
    return CheckJpeg2000Codestream(stream, stated);
  case FIF_JP2:
    return CheckJp2Boxes(stream, stated);
  case FIF_MNG:
    return CheckMngChunks(stream, stated);
  case FIF_IFF:
    return CheckIffChunks(stream, stated);
  case FIF_JPEG:
    return CheckJpegFrame(stream, stated);
  case FIF_PICT: { // a 512-byte header, the picture's size word, then its
                   // frame: top, left, bottom, right (signed, big-endian)
    std::uint64_t top = 0, left = 0, bottom = 0, right = 0;
    stream.seekg(514, std::ios::cur);
    if (!ReadBigEndian(stream, 2, top) || !ReadBigEndian(stream, 2, left) ||
        !ReadBigEndian(stream, 2, bottom) || !ReadBigEndian(stream, 2, right))
      return "";
    const auto side = [](std::uint64_t from, std::uint64_t to) {
      const int difference =
          static_cast<std::int16_t>(to) - static_cast<std::int16_t>(from);
      return static_cast<std::uint64_t>(difference > 0 ? difference : 0);
    };
    const std::uint64_t width = side(left, right), height = side(top, bottom);
    if (width == 0 || height == 0)
      return "";
    return stated.State(width, height, "PICT");
  }
  default:
    return "";
  }
}

} // namespace

std::string CheckStatedImageSize(FREE_IMAGE_FORMAT format, std::istream &stream,
                                 SStatedImage *statedImage) {
  const std::uint64_t size = RemainingBytes(stream);
  SStatedSize stated;
  const std::string reason =
      CheckStatedImageSizeOf(format, stream, size, stated);
  if (!reason.empty() || stated.Width == 0 || stated.Height == 0)
    return reason;
  if (statedImage)
    *statedImage = {stated.Width, stated.Height, stated.Bits};
  return CheckDecodingBudget(stated.Width, stated.Height, FIT_BITMAP,
                             stated.Bits, stated.Format);
}

namespace {

// pixels * numerator / denominator, at most pixels; saturates.
std::uint64_t ScaledPixels(std::uint64_t pixels, long double numerator,
                           long double denominator) {
  if (denominator <= 0 || numerator >= denominator)
    return pixels;
  return static_cast<std::uint64_t>(static_cast<long double>(pixels) *
                                    numerator / denominator);
}

// PNG: the signature, then IHDR: width, height, bit depth, colour type.
std::uint64_t PngCapacity(std::istream &stream, std::uint64_t size) {
  std::uint64_t skipped = 0, type = 0, width = 0, height = 0, depth = 0,
                colour = 0;
  if (!ReadBigEndian(stream, 8, skipped) || !ReadBigEndian(stream, 4, skipped) ||
      !ReadBigEndian(stream, 4, type) || type != 0x49484452 ||
      !ReadBigEndian(stream, 4, width) || !ReadBigEndian(stream, 4, height) ||
      !ReadBigEndian(stream, 1, depth) || !ReadBigEndian(stream, 1, colour))
    return kUnboundedPixels;
  // Samples per pixel of the colour types 0, 2, 3, 4 and 6.
  static const std::map<std::uint64_t, std::uint64_t> samples = {
      {0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}};
  const auto found = samples.find(colour);
  if (found == samples.end() || depth == 0 || depth > 16 || width == 0 ||
      height == 0)
    return kUnboundedPixels;
  constexpr long double kDeflateRatio = 1032;
  const long double rowBytes =
      1 + std::ceil(static_cast<long double>(width) * found->second * depth / 8);
  return ScaledPixels(SaturatedProduct(width, height), kDeflateRatio * (size + 1),
                      rowBytes * height);
}

// The bytes of entropy-coded data that follow the scan headers of a JPEG
// file from the stream's position (after its frame header) to its end of
// image: marker segments, fill bytes and restart markers are not counted.
std::uint64_t EntropyCodedBytes(std::istream &stream) {
  std::streambuf &in = *stream.rdbuf();
  constexpr int kEnd = std::char_traits<char>::eof();
  std::uint64_t entropy = 0;
  int c = in.sbumpc();
  while (c != kEnd) {
    if (c != 0xFF) { // stray bytes between segments
      c = in.sbumpc();
      continue;
    }
    int kind = in.sbumpc();
    while (kind == 0xFF)
      kind = in.sbumpc();
    if (kind == kEnd || kind == 0xD9)
      break;
    if ((kind >= 0xD0 && kind <= 0xD7) || kind == 0x01 || kind == 0x00) {
      c = in.sbumpc();
      continue;
    }
    const int high = in.sbumpc(), low = in.sbumpc();
    if (high == kEnd || low == kEnd)
      break;
    const int length = high << 8 | low;
    if (length < 2)
      break;
    if (in.pubseekoff(length - 2, std::ios::cur, std::ios::in) ==
        std::streambuf::pos_type(std::streambuf::off_type(-1)))
      break;
    c = in.sbumpc();
    if (kind != 0xDA)
      continue;
    // The scan's data runs to the next marker that is not a stuffed zero
    // or a restart.
    while (c != kEnd) {
      if (c == 0xFF) {
        const int next = in.sgetc();
        if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
          break;
      }
      ++entropy;
      c = in.sbumpc();
    }
  }
  return entropy;
}

// JPEG: markers up to the start of frame; only Huffman-coded DCT frames
// (SOF0 to SOF2) are bounded, by the bytes of their scans' coded data.
// Each component's sampling factors tell how many blocks cover a pixel.
std::uint64_t JpegCapacity(std::istream &stream, std::uint64_t size) {
  std::uint64_t marker = 0, length = 0;
  if (!ReadBigEndian(stream, 2, marker) || marker != 0xFFD8)
    return kUnboundedPixels;
  for (int segments = 0; segments < 4096; ++segments) {
    if (!ReadBigEndian(stream, 2, marker) || (marker >> 8) != 0xFF ||
        !ReadBigEndian(stream, 2, length) || length < 2)
      return kUnboundedPixels;
    const std::uint64_t kind = marker & 0xFF;
    if (kind < 0xC0 || kind > 0xCF || kind == 0xC4 || kind == 0xC8 ||
        kind == 0xCC) {
      stream.seekg(static_cast<std::streamoff>(length - 2), std::ios::cur);
      continue;
    }
    if (kind > 0xC2)
      return kUnboundedPixels;
    std::uint64_t precision = 0, height = 0, width = 0, components = 0;
    if (!ReadBigEndian(stream, 1, precision) ||
        !ReadBigEndian(stream, 2, height) || !ReadBigEndian(stream, 2, width) ||
        !ReadBigEndian(stream, 1, components) || components == 0)
      return kUnboundedPixels;
    std::uint64_t hMax = 1, vMax = 1, blocks = 0;
    for (std::uint64_t i = 0; i < components; ++i) {
      std::uint64_t id = 0, factors = 0, table = 0;
      if (!ReadBigEndian(stream, 1, id) || !ReadBigEndian(stream, 1, factors) ||
          !ReadBigEndian(stream, 1, table))
        return kUnboundedPixels;
      const std::uint64_t h = factors >> 4, v = factors & 15;
      if (h == 0 || v == 0)
        return kUnboundedPixels;
      hMax = std::max(hMax, h), vMax = std::max(vMax, v), blocks += h * v;
    }
    if (length < 8 + 3 * components)
      return kUnboundedPixels;
    stream.seekg(static_cast<std::streamoff>(length - 8 - 3 * components),
                 std::ios::cur);
    // A unit of hMax x vMax blocks' pixels holds `blocks` blocks, a bit
    // each at least, of the scans' entropy-coded data.
    const long double pixelsPerBit = 64.0L * hMax * vMax / blocks;
    const long double pixels =
        pixelsPerBit * 8 * std::min(size, EntropyCodedBytes(stream));
    return pixels >= 1.8e19L ? kUnboundedPixels
                             : static_cast<std::uint64_t>(pixels);
  }
  return kUnboundedPixels;
}

} // namespace

std::uint64_t CodedPixelCapacity(FREE_IMAGE_FORMAT format,
                                 std::istream &stream) {
  const std::uint64_t size = RemainingBytes(stream);
  switch (format) {
  case FIF_PNG:
    return PngCapacity(stream, size);
  case FIF_JPEG:
    return JpegCapacity(stream, size);
  case FIF_HDR: // 127 values of a component in two bytes, four components
    return SaturatedProduct(size, 127) / 8 + 127;
  default:
    return kUnboundedPixels;
  }
}

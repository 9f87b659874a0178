// ImageFileCheck.cpp: the header checks that run before FreeImage decodes
// an image file.
#include "image/ImageFileCheck.h"

#include "foundation/TextFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace {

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
      {"box2i", 16},
      {"box2f", 16},
      {"compression", 1},
      {"double", 8},
      {"envmap", 1},
      {"float", 4},
      {"int", 4},
      {"keycode", 28},
      {"lineOrder", 1},
      {"m33f", 36},
      {"m44f", 64},
      {"rational", 8},
      {"tiledesc", 9},
      {"timecode", 8},
      {"v2i", 8},
      {"v2f", 8},
      {"v3i", 12},
      {"v3f", 12},
      {"chromaticities", 32}};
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
                        const std::vector<std::uint8_t> &value) {
  const std::int64_t xMin = I32At(value, 0), yMin = I32At(value, 4);
  const std::int64_t xMax = I32At(value, 8), yMax = I32At(value, 12);
  if (xMax < xMin || yMax < yMin)
    return "Its " + name + " is empty.";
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

} // namespace

std::string CheckImageFileSize(std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0)
    return "It states no pixels.";
  if (width > kMaxImageFileSide || height > kMaxImageFileSide)
    return FormatString(true,
                        "It states a size of %llu x %llu pixels; an image "
                        "may have at most %u pixels in each direction.",
                        static_cast<unsigned long long>(width),
                        static_cast<unsigned long long>(height),
                        kMaxImageFileSide);
  return "";
}

std::string CheckPhotoshopHeader(std::istream &stream) {
  const std::istream::pos_type start = stream.tellg();
  stream.seekg(0, std::ios::end);
  const std::uint64_t size = static_cast<std::uint64_t>(stream.tellg() - start);
  stream.seekg(start);
  // Big-endian fields.
  std::uint64_t at = 0;
  const auto read = [&](int bytes, std::uint64_t &value) {
    value = 0;
    for (int i = 0; i < bytes; ++i) {
      const int c = stream.get();
      if (c == std::char_traits<char>::eof())
        return false;
      value = value << 8 | static_cast<std::uint8_t>(c);
    }
    at += static_cast<std::uint64_t>(bytes);
    return true;
  };
  const std::string damaged = "Its Photoshop header is damaged.";
  std::uint64_t signature = 0, version = 0, reserved = 0, channels = 0,
                height = 0, width = 0, depth = 0, mode = 0;
  if (!read(4, signature) || signature != 0x38425053 || !read(2, version) ||
      (version != 1 && version != 2) || !read(4, reserved) ||
      !read(2, reserved) || !read(2, channels) || !read(4, height) ||
      !read(4, width) || !read(2, depth) || !read(2, mode))
    return damaged;
  if (channels < 1 || channels > 56 ||
      (depth != 1 && depth != 8 && depth != 16 && depth != 32) ||
      !(mode <= 4 || (mode >= 7 && mode <= 9)))
    return damaged;
  const std::string sizeReason = CheckImageFileSize(width, height);
  if (!sizeReason.empty())
    return sizeReason;
  // Colour-mode data and image resources have 4-byte lengths; layers and
  // masks 4 bytes in version 1 and 8 in version 2.
  for (const int bytes : {4, 4, version == 1 ? 4 : 8}) {
    std::uint64_t length = 0;
    if (!read(bytes, length) || length > size - at)
      return "Its Photoshop sections end after the file.";
    stream.seekg(static_cast<std::streamoff>(length), std::ios::cur);
    at += length;
  }
  std::uint64_t compression = 0;
  if (!read(2, compression) || compression > 3)
    return damaged;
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
      return "Its OpenEXR header is damaged at the attribute " + name + ".";
    const std::optional<std::uint32_t> fixed = FixedSizeOf(type);
    if (fixed && *fixed != static_cast<std::uint32_t>(size))
      return "Its OpenEXR attribute " + name + " has the wrong size.";
    // Read in pieces, so that a size beyond the end of the file costs no
    // more than the file holds.
    std::vector<std::uint8_t> value;
    while (value.size() < static_cast<std::size_t>(size)) {
      const std::size_t done = value.size();
      const std::size_t piece =
          std::min<std::size_t>(static_cast<std::size_t>(size) - done, 65536);
      value.resize(done + piece);
      if (!reader.Bytes(value.data() + done, piece))
        return "Its OpenEXR attribute " + name + " ends after the file.";
    }
    std::string reason;
    if (name == "channels" && type == "chlist") {
      channels = true;
      reason = CheckChannels(value);
    } else if (name == "compression" && type == "compression") {
      compression = true;
      if (value[0] > kExrLastCompression)
        reason = "It names an unknown OpenEXR compression.";
    } else if ((name == "dataWindow" || name == "displayWindow") &&
               type == "box2i") {
      (name == "dataWindow" ? dataWindow : displayWindow) = true;
      reason = CheckWindow(name, value);
    } else if (name == "tiles" && type == "tiledesc") {
      tiles = true;
      const std::int64_t xSize = static_cast<std::uint32_t>(I32At(value, 0));
      const std::int64_t ySize = static_cast<std::uint32_t>(I32At(value, 4));
      if (xSize < 1 || ySize < 1 || xSize > kMaxImageFileSide ||
          ySize > kMaxImageFileSide)
        reason = "Its OpenEXR tile size is out of range.";
    } else if (name == "channels" || name == "compression" ||
               name == "dataWindow" || name == "displayWindow" ||
               name == "tiles") {
      reason = "Its OpenEXR attribute " + name + " has the wrong type.";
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

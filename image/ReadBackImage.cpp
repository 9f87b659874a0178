// ReadBackImage.cpp: the screen and texture images, their read-back
// compiles and their archive layouts.
#include "image/ReadBackImage.h"

#include "render/TextureContextData.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include <cstdint>
#include <cstring>
#include <memory>

template class CTypedBinding<C2DTextureBaseContext, CComponent>;

namespace {

// Reads the texture (null: the back buffer) into new image data, which the
// field receives on success; false leaves the field null.
bool ReadBackInto(CImageData *&field, CDeviceContext *device,
                  C2DTextureContextData *texture) {
  if (!device)
    return false;
  // The unique_ptr frees the image when ReadBack fails; ownership passes to the raw field only
  // after success.
  auto image = std::make_unique<CImageData>();
  if (!device->ReadBack(*image, texture))
    return false;
  field = image.release();
  return true;
}

// Sets the fourth channel of every texel to the format's 1.0: the window
// shows the back buffer without its alpha, and so does a screen image.
// Formats without a fourth channel, and plain integers, which a window does
// not show, stay as they are.
void MakeOpaque(CImageData &image) {
  const std::uint32_t type = image.Format.ScalarType;
  const std::uint32_t size = GetScalarTypeSize(type);
  if (image.Format.EntrySet != 4 || !image.Pixels || size == 0)
    return;
  // Eight bytes hold the widest scalar handled here, a double; only the first size bytes are
  // copied into each texel.
  std::uint8_t one[8] = {};
  if (IsFloatingScalarType(type)) {
    // 0x3C00 is 1.0 as an IEEE half; C++ has no built-in literal for it, hence the bit pattern.
    const std::uint16_t half = 0x3C00;
    const float single = 1.0f;
    const double twice = 1.0;
    std::memcpy(one,
                size == 2   ? static_cast<const void *>(&half)
                : size == 4 ? static_cast<const void *>(&single)
                            : static_cast<const void *>(&twice),
                size);
  } else if (IsNormalizedScalarType(type)) {
    const auto value = static_cast<std::uint64_t>(GetScalarTypeScale(type));
    // Splits the scale into bytes, lowest first: a scale of 32767 in two bytes becomes FF 7F.
    for (std::uint32_t i = 0; i < size; ++i)
      one[i] = static_cast<std::uint8_t>(value >> (8 * i));
  } else {
    return;
  }
  const std::uint32_t texel = image.Format.GetSize();
  // Starts at the fourth channel of the first texel and steps by whole texels: one-byte scalars in
  // four-byte texels give offsets 3, 7, 11 and so on.
  for (std::uint32_t offset = 3 * size; offset < image.GetByteSize();
       offset += texel)
    std::memcpy(image.Pixels.get() + offset, one, size);
}

// Nulls the caller's field as well, so that the destructor's later delete does nothing.
void DeleteImageData(CImageData *&field) {
  delete field;
  field = nullptr;
}

// An absolute path without elements still counts as a path; only an empty relative one means that
// no reference is wanted.
bool HasPath(const CComponentPath &path) {
  return !path.GetElements().empty() || path.IsAbsolute();
}

} // namespace

CScreenImage::CScreenImageTable::CScreenImageTable()
    : CBindingTable(nullptr), Device("Device", false, ORVCS_COMPILED, false) {
  AddBinding(&Device);
}

CScreenImage::CScreenImage(const std::string &name,
                           const CComponentPath &devicePath)
    : CImage(name) {
  if (HasPath(devicePath))
    AddReference("Device", devicePath);
}

CScreenImage::~CScreenImage() = default;

CScreenImage::CScreenImageTable &CScreenImage::GetStaticBindingTable() {
  static CScreenImageTable table;
  return table;
}

const CBindingTable &CScreenImage::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CScreenImage::CreateContext() { return new CScreenImageContext(); }

template <class Archive>
void CScreenImage::serialize(Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CImage>(*this));
}

GV_REGISTER_COMPONENT("ScreenImage", CScreenImage);

CTextureImage::CTextureImageTable::CTextureImageTable()
    : CBindingTable(nullptr), Texture("Texture", false, ORVCS_COMPILED, false) {
  AddBinding(&Texture);
}

CTextureImage::CTextureImage(const std::string &name,
                             const CComponentPath &texturePath)
    : CImage(name) {
  if (HasPath(texturePath))
    AddReference("Texture", texturePath);
}

CTextureImage::~CTextureImage() = default;

CTextureImage::CTextureImageTable &CTextureImage::GetStaticBindingTable() {
  static CTextureImageTable table;
  return table;
}

const CBindingTable &CTextureImage::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CTextureImage::CreateContext() { return new CTextureImageContext(); }

template <class Archive>
void CTextureImage::serialize(Archive &archive,
                              const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CImage>(*this));
}

GV_REGISTER_COMPONENT("TextureImage", CTextureImage);

// A context deleted without its decompile still frees its image.
CScreenImageContext::~CScreenImageContext() { delete m_pImageData; }

bool CScreenImageContext::DoCompile() {
  if (!ReadBackInto(m_pImageData,
                    GetBoundContextAs<CDeviceContext>(
                        this, CScreenImage::GetStaticBindingTable().Device),
                    nullptr))
    return false;
  // Reached only after a successful read-back, so the pointer is not null here.
  MakeOpaque(*m_pImageData);
  return true;
}

void CScreenImageContext::DoDecompile() { DeleteImageData(m_pImageData); }

CTextureImageContext::~CTextureImageContext() { delete m_pImageData; }

bool CTextureImageContext::DoCompile() {
  const auto *texture = GetBoundContextAs<C2DTextureBaseContext>(
      this, CTextureImage::GetStaticBindingTable().Texture);
  C2DTextureContextData *data = texture ? texture->GetContextData() : nullptr;
  // This check must stay ahead of ReadBackInto, where null data would select the back buffer
  // instead of failing. It also covers a missing texture, whose device could not be looked up
  // below.
  if (!data)
    return false;
  return ReadBackInto(
      m_pImageData,
      GetBoundContextAs<CDeviceContext>(
          texture, CTextureBase::GetStaticBindingTable().Device),
      data);
}

void CTextureImageContext::DoDecompile() { DeleteImageData(m_pImageData); }

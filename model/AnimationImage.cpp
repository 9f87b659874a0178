// AnimationImage.cpp: the bake of animation tracks into a float4 image,
// texel conversion, and the image's table and layout.
#include "model/AnimationImage.h"

#include "model/Matrix4x4Math.h"

#include "application/ContextLockGuard.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"

#include "persistence/Archive.h"
#include "persistence/Vector.h"

#include <Imath/half.h>

#include <boost/serialization/nvp.hpp>
#include <boost/serialization/utility.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// Samples animation tracks at even time steps and stores the results as float texels. DoCompile
// checks the step, locks the bound animation, looks up three tracks per transformation, settles
// the time range and the image size, and then fills two rows per transformation through
// WriteImageTexel. The track pointers are borrowed, so the lock must last until the final sample.
// The new image and range replace the old ones only at the end, so a bake that throws leaves the
// previous ones in place.
template class CTypedBinding<CAnimationContext, CComponent>;

namespace {

// The value as a 64-bit integer, truncated toward zero: NaN gives 0 and
// values beyond the range are clamped, so no conversion is undefined.
std::int64_t ToInteger(double value) {
  if (std::isnan(value))
    return 0;
  // The literal rounds to 2^63 as a double, the first value too large for the type, so the test
  // must be >= for the cast below to stay defined.
  if (value >= 9223372036854775807.0)
    return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

template <class U> void Store(std::uint8_t *at, U value) {
  std::memcpy(at, &value, sizeof(U));
}

// The low bits of the integer in the element's width.
void StoreInteger(std::uint8_t *at, std::uint32_t size, std::int64_t value) {
  // The unsigned conversion wraps modulo 2^64, so negative values keep their two's complement
  // bits: in one byte, -1 becomes 255 and 300 becomes 44.
  const auto bits = static_cast<std::uint64_t>(value);
  switch (size) {
  case 1:
    Store(at, static_cast<std::uint8_t>(bits));
    break;
  case 2:
    Store(at, static_cast<std::uint16_t>(bits));
    break;
  default:
    Store(at, static_cast<std::uint32_t>(bits));
    break;
  }
}

// The tracks of one transformation, borrowed from the animation and used only while it is locked.
// Null means that no track was found; the bake then takes scale 1 or a default rotation or
// translation.
struct STrackRecord {
  const CTypedAnimatedValue<float> *Scaling = nullptr;
  const CTypedAnimatedValue<CQuaternion> *Rotation = nullptr;
  const CTypedAnimatedValue<C3DVector> *Translation = nullptr;
};

template <class T>
const CTypedAnimatedValue<T> *Find(const CAnimationContext *animation,
                                   const std::string &name) {
  return dynamic_cast<const CTypedAnimatedValue<T> *>(
      animation->FindAnimatedValue(name, typeid(T)));
}

} // namespace

void WriteImageTexel(CImageData &image, const float *values,
                     std::uint32_t valueCount, std::uint32_t column,
                     std::uint32_t row, ORV_SCALAR_TYPE elementType) {
  const std::uint32_t channels = image.Format.EntrySet;
  const std::uint32_t size = GetScalarTypeSize(elementType);
  if (!image.Pixels || !values || size == 0 || column >= image.Size.Width ||
      row >= image.Size.Height)
    return;
  // Index of the texel's first element, widened to 64 bits before the product so that it does not
  // wrap at 32. With 4 channels and width 10, column 1 of row 2 gives (2 * 10 + 1) * 4 = 84, which
  // is byte 336 for floats.
  const std::uint64_t texel =
      (static_cast<std::uint64_t>(row) * image.Size.Width + column) * channels;
  const std::uint32_t count = std::min(valueCount, channels);
  // The element type is the caller's and may be wider than the one the pixels were allocated for,
  // so the byte size is tested as well as the column and row.
  if ((texel + count) * size > image.GetByteSize())
    return;
  for (std::uint32_t j = 0; j < count; ++j) {
    std::uint8_t *at = image.Pixels.get() + (texel + j) * size;
    const double value = values[j];
    switch (elementType) {
    case ORVST_CHAR:
    case ORVST_UNSIGNED_CHAR:
    case ORVST_UNSIGNED_INT_10BIT:
    case ORVST_SHORT:
    case ORVST_UNSIGNED_SHORT:
    case ORVST_LONG:
    case ORVST_UNSIGNED_LONG:
      StoreInteger(at, size, ToInteger(value));
      break;
    case ORVST_CHAR_NORMALIZED:
      // The product is truncated, not rounded: 1.0 stores 127, and 0.5 gives 63.5 and stores 63.
      StoreInteger(at, size, ToInteger(value * 127.0));
      break;
    case ORVST_UNSIGNED_CHAR_NORMALIZED:
      StoreInteger(at, size, ToInteger(value * 255.0));
      break;
    case ORVST_UNSIGNED_INT_10BIT_NORMALIZED:
    case ORVST_UNSIGNED_SHORT_NORMALIZED:
      StoreInteger(at, size, ToInteger(value * 65535.0));
      break;
    case ORVST_SHORT_NORMALIZED:
      StoreInteger(at, size, ToInteger(value * 32767.0));
      break;
    case ORVST_LONG_NORMALIZED:
      StoreInteger(at, size, ToInteger(value * 2147483647.0));
      break;
    case ORVST_UNSIGNED_LONG_NORMALIZED:
      StoreInteger(at, size, ToInteger(value * 4294967295.0));
      break;
    case ORVST_HALF:
      Store(at, Imath::half(values[j]).bits());
      break;
    case ORVST_FLOAT:
      Store(at, values[j]);
      break;
    case ORVST_DOUBLE:
      Store(at, value);
      break;
    default:
      return;
    }
  }
}

CAnimationImage::CAnimationImageTable::CAnimationImageTable()
    : CBindingTable(&CComponent::GetStaticBindingTable()),
      Animation("Animation", true, ORVCS_RESOLVED, true) {
  AddBinding(&Animation);
}

CAnimationImage::CAnimationImage(const std::string &name) : CImage(name) {}

CAnimationImage::~CAnimationImage() = default;

CAnimationImage::CAnimationImageTable &
CAnimationImage::GetStaticBindingTable() {
  static CAnimationImageTable table;
  return table;
}

const CBindingTable &CAnimationImage::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CAnimationImage::CreateContext() {
  return new CAnimationImageContext();
}

void CAnimationImage::AddTransformation(const std::string &name,
                                        const CMatrix4x4 &matrix) {
  m_vTransformation.emplace_back(CString(name), matrix);
  MarkChanged();
}

template <class Archive>
void CAnimationImage::serialize(Archive &archive,
                                const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CImage>(*this));
  archive &make_nvp("BeginTime", BeginTime);
  archive &make_nvp("EndTime", EndTime);
  archive &make_nvp("StepTime", StepTime);
  // Written in Boost's sequence form; read by the bounded vector reader,
  // which lets the list grow only with the entries that arrive.
  archive &make_nvp("vTransformation", m_vTransformation);
}

GV_REGISTER_COMPONENT("AnimationImage", CAnimationImage);

CAnimationImageContext::~CAnimationImageContext() = default;

bool CAnimationImageContext::DoCompile() {
  const auto *image = dynamic_cast<const CAnimationImage *>(GetComponent());
  if (!image)
    return false;
  const std::string failure =
      "Failed to compile the animation image context at " + GetPathString() +
      ".";
  const float step = image->StepTime;
  // Zero, negative, infinite and NaN steps are refused here, because the step divides the range
  // below and has to move t forward in the sampling loop.
  if (!std::isfinite(step) || !(step > 0.0f))
    throw CCausalException(failure, "The step time must be a positive number.");

  auto *animation = GetBoundContextAs<CAnimationContext>(
      this, CAnimationImage::GetStaticBindingTable().Animation);
  // Declared outside the if so that the lock lasts through the sampling; it is also released when
  // one of the throws below leaves the function.
  std::unique_ptr<CContextLockGuard> lock;
  if (animation)
    lock = std::make_unique<CContextLockGuard>(*animation);

  const auto &entries = image->GetTransformations();
  std::vector<STrackRecord> records(entries.size());
  // A context below the compiled state yields no tracks; the records then stay null and only the
  // matrices are baked.
  if (animation && animation->GetState() >= ORVCS_COMPILED)
    for (std::size_t k = 0; k < entries.size(); ++k) {
      // A transformation named Arm uses the tracks ArmTranslation, ArmRotation and ArmScaling.
      const std::string &name = entries[k].first;
      records[k].Translation = Find<C3DVector>(animation, name + "Translation");
      records[k].Rotation = Find<CQuaternion>(animation, name + "Rotation");
      records[k].Scaling = Find<float>(animation, name + "Scaling");
    }

  // A begin above end stands for an empty range: the first track with a time range replaces it and
  // later ones only widen it. Tracks over 1 to 3 and 2 to 5 give 1 to 5.
  float begin = 0.0f, end = -1.0f;
  if (image->EndTime >= image->BeginTime) {
    begin = image->BeginTime;
    end = image->EndTime;
  } else {
    auto extend = [&begin, &end](const CAnimatedValue *track) {
      float first = 0.0f, last = 0.0f;
      if (!track || !track->GetTimeRange(first, last))
        return;
      if (begin > end) {
        begin = first;
        end = last;
      } else {
        begin = std::min(begin, first);
        end = std::max(end, last);
      }
    };
    for (const STrackRecord &record : records) {
      extend(record.Scaling);
      extend(record.Rotation);
      extend(record.Translation);
    }
    if (begin > end)
      begin = end = 0.0f;
  }

  // From 0 to 10 with step 4 this is ceil(2.5) = 3 columns, at 0, 4 and 8, so the end itself need
  // not be sampled.
  const double columns = std::ceil((static_cast<double>(end) - begin) / step);
  // Negated so that NaN fails too, and tested before the cast to an integer, which is undefined
  // for values out of range.
  if (!(columns <= kMaxAnimationImageWidth))
    throw CCausalException(
        failure, "The image would be " +
                     (std::isfinite(columns)
                          ? std::to_string(static_cast<std::uint64_t>(columns))
                          : std::string("unbounded")) +
                     " columns wide, more than the " +
                     std::to_string(kMaxAnimationImageWidth) + " allowed.");
  const std::uint32_t width = std::max<std::uint32_t>(
      1, static_cast<std::uint32_t>(std::max(columns, 0.0)));
  const std::uint32_t height = static_cast<std::uint32_t>(2 * entries.size());

  auto data = std::make_unique<CImageData>();
  data->Resize(SSize{width, height}, SVectorType(ORVST_FLOAT, 4));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const STrackRecord &record = records[k];
    float restScale = 1.0f;
    CQuaternion restRotation;
    C3DVector restTranslation;
    DecomposeMatrix(entries[k].second, restScale, restRotation,
                    restTranslation);
    const auto row = static_cast<std::uint32_t>(2 * k);
    float t = begin;
    std::uint32_t written = 0;
    // The width alone does not end the loop: rounding in the repeated float addition can carry t
    // past end early.
    for (std::uint32_t i = 0; i < width && t <= end;) {
      const float s = record.Scaling ? record.Scaling->GetValueAt(t) : 1.0f;
      const CQuaternion r =
          record.Rotation ? record.Rotation->GetValueAt(t) : CQuaternion();
      const C3DVector p =
          record.Translation ? record.Translation->GetValueAt(t) : C3DVector();
      // The matrix acts first and the tracks second, so the rest offset is scaled and rotated by
      // the tracks before their translation is added. Offset (1, 0, 0), scale 2, no rotation and
      // translation (0, 3, 0) give (2, 3, 0).
      const CQuaternion q = CQuaternion::Concatenate(restRotation, r);
      const C3DVector x = p + CQuaternion::RotateVector(r, restTranslation * s);
      const float rotationTexel[4] = {q.x, q.y, q.z, q.w};
      const float translationTexel[4] = {x.x, x.y, x.z, restScale * s};
      WriteImageTexel(*data, rotationTexel, 4, i, row, ORVST_FLOAT);
      WriteImageTexel(*data, translationTexel, 4, i, row + 1, ORVST_FLOAT);
      written = ++i;
      // A step too small to change a large float would sample the same time again: 16777216 + 1
      // stays 16777216. The loop stops there and the copy below fills the remaining columns.
      const float next = t + step;
      if (!(next > t))
        break;
      t = next;
    }
    // Columns no sample reached repeat the last written one.
    for (std::uint32_t i = std::max<std::uint32_t>(written, 1); i < width; ++i)
      for (std::uint32_t r = row; r < row + 2; ++r)
        std::memcpy(data->Pixels.get() + (std::size_t(r) * width + i) * 16,
                    data->Pixels.get() +
                        (std::size_t(r) * width + (written ? written - 1 : 0)) *
                            16,
                    16);
  }
  lock.reset();

  delete m_pImageData;
  m_pImageData = data.release();
  m_fBeginTime = begin;
  m_fEndTime = end;
  return true;
}

// Nulling the pointer matters, since the next DoCompile deletes whatever it holds before storing a
// new image.
void CAnimationImageContext::DoDecompile() {
  delete m_pImageData;
  m_pImageData = nullptr;
  m_fBeginTime = 0.0f;
  m_fEndTime = -1.0f;
}

// AnimationImage.h: the image that bakes the tracks of an animation into a
// float4 texture, two rows per transformation and one column per time step.
#ifndef GV_MODEL_ANIMATIONIMAGE_H
#define GV_MODEL_ANIMATIONIMAGE_H

#include "model/Animation.h"
#include "model/Matrix4x4.h"

#include "foundation/ImageData.h"
#include "image/Image.h"

#include "framework/BindingTable.h"
#include "framework/TypedBindingDeclaration.h"

#include "foundation/ElementType.h"

#include "persistence/Serializable.h"
#include "persistence/String.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern template class CTypedBinding<CAnimationContext, CComponent>;

// The widest image a bake makes.
constexpr std::uint32_t kMaxAnimationImageWidth = 16384;

// Stores min(valueCount, channel count) values in the texel (column, row),
// converted to the element type: integers through a 64-bit integer (NaN
// gives 0, values beyond its range are clamped) keeping the low bits,
// normalised types after the product with their factor in double, half
// rounded to nearest even. A texel outside the image or another element
// type stores nothing.
void WriteImageTexel(CImageData &image, const float *values,
                     std::uint32_t valueCount, std::uint32_t column,
                     std::uint32_t row, ORV_SCALAR_TYPE elementType);

// Binds "Animation" (optional, resolved, flag 1); the bake locks it for its
// own duration. Each transformation (a name and a matrix applied before the
// animated transform of the tracks of that name) becomes two rows. Archives
// hold the CImage part as "BaseType", then "BeginTime", "EndTime",
// "StepTime" and "vTransformation" (Boost's sequence form of pairs "first"
// and "second"); loading constructs it named "AnimationImage" with the
// defaults.
class CAnimationImage : public CImage {
public:
  typedef std::vector<std::pair<CString, CMatrix4x4>> CTransformationList;

  class CAnimationImageTable : public CBindingTable {
  public:
    CAnimationImageTable();
    CTypedBinding<CAnimationContext, CComponent> Animation;
  };

  // Begin 0, end -1 (the tracks' own range), step 1, no transformations.
  explicit CAnimationImage(const std::string &name);
  ~CAnimationImage() override;

  static CAnimationImageTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CAnimationImageContext.
  CContext *CreateContext() override;

  // Appends a transformation (a repeated name is kept) and marks the
  // component changed, which bakes the image again.
  void AddTransformation(const std::string &name, const CMatrix4x4 &matrix);

  // The sampled range; EndTime below BeginTime takes the tracks' range.
  float BeginTime = 0.0f;
  float EndTime = -1.0f;
  // Time between two columns; must be a positive number.
  float StepTime = 1.0f;

  const CTransformationList &GetTransformations() const {
    return m_vTransformation;
  }

private:
  GV_DECLARE_SERIALIZE();

  CTransformationList m_vTransformation;
};

GV_EXPORT_KEY(CAnimationImage)

// Bakes the image when compiled: width = max(1, ceil((end - begin) / step))
// columns at begin, begin + step, ... (accumulated), height = 2 per
// transformation, format 0x040F. Throws CCausalException "Failed to compile
// the animation image context at <path>." for a step time that is not a
// positive number or a width above kMaxAnimationImageWidth.
class CAnimationImageContext : public CImageContext {
public:
  ~CAnimationImageContext() override;

  bool DoCompile() override;
  // Drops the image and resets the range to (0, -1).
  void DoDecompile() override;

  float GetBeginTime() const { return m_fBeginTime; }
  float GetEndTime() const { return m_fEndTime; }

private:
  float m_fBeginTime = 0.0f;
  float m_fEndTime = -1.0f;
};

#endif

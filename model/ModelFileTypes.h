// ModelFileTypes.h: the plain values that model files store in their data
// sets: versions, compressed normals, animation keys and legacy texture
// operations. Each has exactly the size and byte layout it has in a file,
// so that arrays of them are read and written as one block.
#ifndef GV_MODEL_MODELFILETYPES_H
#define GV_MODEL_MODELFILETYPES_H

#include "model/3DVector.h"
#include "model/Matrix4x4.h"
#include "model/Quaternion.h"

#include "foundation/Color128Bit.h"

#include <bit>
#include <compare>
#include <cstdint>
#include <string>
#include <type_traits>

// Model files are little-endian and their values are copied as raw bytes.
static_assert(std::endian::native == std::endian::little,
              "model files are read and written on little-endian machines");

// A file version. Versions compare over (major, minor, revision) as unsigned
// numbers, the major number first.
struct SVersion {
  std::uint32_t nMajor = 0;
  std::uint32_t nMinor = 0;
  std::uint32_t nRevision = 0;

  friend constexpr auto operator<=>(const SVersion &,
                                    const SVersion &) = default;
};

// The version with every number 4294967295: no data set excludes it.
inline constexpr SVersion kGreatestVersion{0xFFFFFFFFu, 0xFFFFFFFFu,
                                           0xFFFFFFFFu};

// "major.minor.revision", each number printed with "%d" (so 4294967295
// prints as -1).
std::string FormatVersion(const SVersion &version);

// A unit normal stored as two angles: the elevation a (scaled to about
// +-pi/2) and the azimuth b (scaled to about +-pi).
struct SCompressedNormal {
  std::int16_t a = 0;
  std::int16_t b = 0;

  // (sin(phi) cos(theta), -sin(theta), cos(phi) cos(theta)) with
  // theta = a * 4.79383625e-5 and phi = b * 9.5876725e-5, the products
  // formed in double precision and rounded to float.
  C3DVector Decode() const;

  friend bool operator==(const SCompressedNormal &,
                         const SCompressedNormal &) = default;
};

// Key times are whole numbers in the unit of the animation.
struct STranslationKey {
  std::uint32_t nTime = 0;
  C3DVector Translation;
  friend bool operator==(const STranslationKey &,
                         const STranslationKey &) = default;
};

// Scale factors along x, y and z.
struct SScalingKey {
  std::uint32_t nTime = 0;
  C3DVector Scaling;
  friend bool operator==(const SScalingKey &, const SScalingKey &) = default;
};

struct SRotationKey {
  std::uint32_t nTime = 0;
  CQuaternion Rotation;
  friend bool operator==(const SRotationKey &, const SRotationKey &) = default;
};

// The texture-stage operation codes of Direct3D 9 that material chunks
// store. A file may hold any 32-bit value; the enumeration has a fixed
// underlying type, so every value is a valid one.
enum ORV_LEGACY_TEXTURE_OPERATION : std::uint32_t {
  ORVLTO_DISABLE = 1,
  ORVLTO_SELECTARG1 = 2,
  ORVLTO_SELECTARG2 = 3,
  ORVLTO_MODULATE = 4,
  ORVLTO_MODULATE2X = 5,
  ORVLTO_MODULATE4X = 6,
  ORVLTO_ADD = 7,
  ORVLTO_ADDSIGNED = 8,
  ORVLTO_ADDSIGNED2X = 9,
  ORVLTO_SUBTRACT = 10,
  ORVLTO_ADDSMOOTH = 11,
  ORVLTO_BLENDDIFFUSEALPHA = 12,
  ORVLTO_BLENDTEXTUREALPHA = 13,
  ORVLTO_BLENDFACTORALPHA = 14,
  ORVLTO_BLENDTEXTUREALPHAPM = 15,
  ORVLTO_BLENDCURRENTALPHA = 16,
  ORVLTO_PREMODULATE = 17,
  ORVLTO_MODULATEALPHA_ADDCOLOR = 18,
  ORVLTO_MODULATECOLOR_ADDALPHA = 19,
  ORVLTO_MODULATEINVALPHA_ADDCOLOR = 20,
  ORVLTO_MODULATEINVCOLOR_ADDALPHA = 21,
  ORVLTO_BUMPENVMAP = 22,
  ORVLTO_BUMPENVMAPLUMINANCE = 23,
  ORVLTO_DOTPRODUCT3 = 24,
  ORVLTO_MULTIPLYADD = 25,
  ORVLTO_LERP = 26,
};

// The sizes the file format gives every value.
static_assert(sizeof(SVersion) == 12);
static_assert(sizeof(SColor128Bit) == 16);
static_assert(sizeof(SCompressedNormal) == 4);
static_assert(sizeof(STranslationKey) == 16);
static_assert(sizeof(SScalingKey) == 16);
static_assert(sizeof(SRotationKey) == 20);
static_assert(sizeof(ORV_LEGACY_TEXTURE_OPERATION) == 4);
static_assert(sizeof(C3DVector) == 12);
static_assert(sizeof(CQuaternion) == 16);
static_assert(sizeof(CMatrix4x4) == 64);

#endif

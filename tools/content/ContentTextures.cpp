// ContentTextures.cpp: value noise and a few patterns per material.
#include "tools/content/ContentTextures.h"

#include <FreeImage.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace {

using Colour = std::array<float, 3>;

// A hash of the lattice point, in [0, 1).
float Hash(int x, int y, int salt) {
  // Unsigned arithmetic wraps on overflow, so the large products and negative lattice coordinates
  // are well defined and give the same value on every run.
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                    static_cast<std::uint32_t>(y) * 668265263u +
                    static_cast<std::uint32_t>(salt) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  // The low 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is not
  // reached.
  return static_cast<float>(h & 0xFFFFFF) / 16777216.0f;
}

// Smooth value noise that tiles with the period (in lattice cells).
float Noise(float x, float y, int period, int salt) {
  const int x0 = static_cast<int>(std::floor(x)),
            y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0, fy = y - y0;
  // The weights have slope 0 at both ends of a cell, so neighbouring cells meet without a crease:
  // 0.25 becomes 0.15625, 0.5 stays 0.5.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  // The remainder keeps the sign of its left operand, hence the second wrap: with period 4, -1
  // gives -1, then 3, the last cell of the period.
  auto at = [&](int i, int j) {
    return Hash(((i % period) + period) % period,
                ((j % period) + period) % period, salt);
  };
  const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1),
              d = at(x0 + 1, y0 + 1);
  return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Noise of several octaves in [0, 1], tiling over the unit square.
float Fractal(float u, float v, int cells, int salt) {
  float sum = 0, weight = 0, amplitude = 1;
  for (int octave = 0; octave < 4; ++octave) {
    // The periods are whole numbers, so all octaves repeat at u = 1 and v = 1: 4 cells give
    // periods 4, 8, 16 and 32, with weights 1, 0.5, 0.25 and 0.125.
    const int period = cells << octave;
    sum += amplitude * Noise(u * period, v * period, period, salt + octave);
    weight += amplitude;
    amplitude *= 0.5f;
  }
  return sum / weight;
}

Colour Mix(const Colour &a, const Colour &b, float t) {
  // Callers may pass weights outside [0, 1]: Water's n * 1.2 - 0.1 runs from -0.1 to 1.1.
  t = std::clamp(t, 0.0f, 1.0f);
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t,
          a[2] + (b[2] - a[2]) * t};
}

Colour Scale(const Colour &c, float s) {
  return {c[0] * s, c[1] * s, c[2] * s};
}

// Bricks or tiles: the distance to the nearest joint in texels of a grid of
// rows x columns, every other row shifted by half a brick when staggered.
float Joint(float u, float v, int rows, int columns, bool staggered) {
  const float y = v * rows;
  const int row = static_cast<int>(std::floor(y));
  // An even number of rows keeps the stagger intact where the texture repeats, since the last row
  // is then odd and the first even.
  float x = u * columns + (staggered && (row & 1) ? 0.5f : 0.0f);
  const float fx = x - std::floor(x), fy = y - row;
  // Dividing by the counts turns cell fractions into fractions of the texture's side, so joints
  // are equally wide both ways. At 128 texels a limit of 0.008 takes the centres 0.5 / 128 =
  // 0.0039 away but not those at 1.5 / 128 = 0.0117: two texels per joint.
  return std::min(std::min(fx, 1 - fx) / columns, std::min(fy, 1 - fy) / rows);
}

// Chooses the pattern by exact name and falls through to a plain grey for the rest. u and v are
// texel centres in (0, 1); the result is not clamped here.
Colour Texel(const std::string &name, float u, float v) {
  const float n = Fractal(u, v, 4, 7);
  const float fine = Fractal(u, v, 16, 11);
  if (name == "Paving" || name == "Stone") {
    const bool paving = name == "Paving";
    const float joint = Joint(u, v, paving ? 4 : 8, 4, !paving);
    const Colour base =
        paving ? Colour{0.62f, 0.6f, 0.56f} : Colour{0.55f, 0.53f, 0.5f};
    return joint < 0.008f ? Colour{0.3f, 0.29f, 0.27f}
                          : Scale(base, 0.8f + 0.4f * n + 0.1f * fine);
  }
  if (name == "Concrete")
    return Scale({0.6f, 0.6f, 0.58f}, 0.85f + 0.3f * fine);
  if (name == "Panel") {
    const float edge = std::min(std::min(u, 1 - u), std::min(v, 1 - v));
    return edge < 0.03f ? Colour{0.35f, 0.37f, 0.4f}
                        : Scale({0.75f, 0.77f, 0.8f}, 0.95f + 0.1f * fine);
  }
  if (name == "Clay")
    return Scale({0.72f, 0.55f, 0.42f}, 0.85f + 0.3f * n);
  if (name == "Cloth") {
    // At the centres of 128 texels each sine is close to +1 or -1 and changes sign from texel to
    // texel, so the weave is a checkerboard of 0 and 1.
    const float weave =
        0.5f + 0.5f * std::sin(u * 128 * std::numbers::pi_v<float>) *
                   std::sin(v * 128 * std::numbers::pi_v<float>);
    return Scale({0.25f, 0.35f, 0.6f}, 0.85f + 0.2f * weave + 0.1f * n);
  }
  if (name == "Marble") {
    // Adding 1 to u or v adds 6 pi, three whole periods, so the veins tile. The eighth power keeps
    // them narrow: a vein value of 0.1 mixes in 0.43 of the dark colour, 0.5 only 0.004.
    const float vein =
        std::fabs(std::sin((u + v + 0.6f * n) * 6 * std::numbers::pi_v<float>));
    return Mix({0.92f, 0.9f, 0.86f}, {0.55f, 0.55f, 0.58f},
               std::pow(1 - vein, 8.0f));
  }
  if (name == "Metal") {
    // A band is 16 texels high and its first 8 percent hold one texel centre, so one row in 16 is
    // dark.
    const float band = std::fmod(v * 8, 1.0f) < 0.08f ? 0.7f : 1.0f;
    return Scale({0.55f, 0.6f, 0.66f}, band * (0.85f + 0.2f * fine));
  }
  if (name == "Grass")
    return Mix({0.25f, 0.45f, 0.15f}, {0.45f, 0.6f, 0.2f},
               n + 0.3f * (fine - 0.5f));
  if (name == "Bark") {
    // Eight times as many noise cells across as along stretch the noise into ridges that run along
    // v.
    const float ridge = Fractal(u * 8, v, 4, 3);
    return Scale({0.38f, 0.27f, 0.18f}, 0.6f + 0.6f * ridge);
  }
  if (name == "Rock")
    return Scale({0.5f, 0.47f, 0.43f}, 0.7f + 0.5f * n);
  if (name == "Plaster")
    return Scale({0.9f, 0.86f, 0.78f}, 0.9f + 0.15f * fine);
  if (name == "Roof") {
    const float joint = Joint(u, v, 8, 8, true);
    return joint < 0.01f ? Colour{0.35f, 0.12f, 0.08f}
                         : Scale({0.7f, 0.28f, 0.18f}, 0.85f + 0.3f * n);
  }
  if (name == "Wood") {
    const float grain =
        0.5f + 0.5f * std::sin((v * 40 + 4 * n) * std::numbers::pi_v<float>);
    const float plank = std::fmod(u * 6, 1.0f) < 0.04f ? 0.6f : 1.0f;
    return Scale({0.55f, 0.38f, 0.22f}, plank * (0.8f + 0.25f * grain));
  }
  if (name == "Water")
    return Mix({0.08f, 0.22f, 0.35f}, {0.2f, 0.4f, 0.5f}, n * 1.2f - 0.1f);
  if (name == "Scales") {
    const float joint = Joint(u, v, 16, 16, true);
    return Scale({0.3f, 0.42f, 0.2f}, joint < 0.006f ? 0.6f : 0.9f + 0.2f * n);
  }
  if (name == "Wing")
    return Scale({0.45f, 0.15f, 0.12f}, 0.8f + 0.3f * n);
  return Scale({0.7f, 0.7f, 0.7f}, 0.9f + 0.2f * n);
}

// Leaves: ellipses of alpha 1 on alpha 0, all at least 16 texels from the
// border, so that mip levels keep the cut-out.
SContentImage DrawLeaves() {
  SContentImage image;
  image.Width = image.Height = 256;
  image.Rgba.assign(256 * 256 * 4, 0);
  // Centre and half-axes in texels, the angle in radians.
  struct SLeaf {
    float X, Y, Length, Width, Angle;
  };
  const SLeaf leaves[] = {{128, 70, 50, 24, 1.4f},  {80, 120, 46, 22, 0.6f},
                          {176, 120, 46, 22, 2.5f}, {100, 180, 48, 22, 1.0f},
                          {160, 185, 48, 22, 2.1f}, {128, 130, 40, 20, 1.6f}};
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      std::uint8_t *texel = &image.Rgba[(y * 256 + x) * 4];
      const float n = Fractal(x / 256.0f, y / 256.0f, 8, 5);
      const Colour colour = Mix({0.18f, 0.38f, 0.1f}, {0.4f, 0.58f, 0.18f}, n);
      bool inside = false;
      for (const SLeaf &leaf : leaves) {
        // The offset from the leaf's centre is turned into the leaf's own axes; a sum of squares
        // up to 1 lies within the ellipse.
        const float dx = x + 0.5f - leaf.X, dy = y + 0.5f - leaf.Y;
        const float c = std::cos(leaf.Angle), s = std::sin(leaf.Angle);
        const float a = (dx * c + dy * s) / leaf.Length,
                    b = (-dx * s + dy * c) / leaf.Width;
        inside = inside || a * a + b * b <= 1.0f;
      }
      // A border of 16 in 256 texels is still one whole texel at the 16 x 16 mip level.
      if (x < 16 || y < 16 || x >= 240 || y >= 240)
        inside = false;
      // Transparent texels get the leaf colour too, so filtering across the cut-out's edge blends
      // green with green and not with black.
      for (int k = 0; k < 3; ++k)
        texel[k] = static_cast<std::uint8_t>(std::lround(colour[k] * 255));
      texel[3] = inside ? 255 : 0;
    }
  return image;
}

} // namespace

SContentImage DrawContentTexture(const std::string &material) {
  if (material == "Leaves")
    return DrawLeaves();
  SContentImage image;
  image.Width = image.Height = 128;
  image.Rgba.resize(128 * 128 * 4);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      const Colour c = Texel(material, (x + 0.5f) / 128, (y + 0.5f) / 128);
      std::uint8_t *texel = &image.Rgba[(y * 128 + x) * 4];
      // Clamped before the conversion, as a value above 255 would not fit the byte.
      for (int k = 0; k < 3; ++k)
        texel[k] = static_cast<std::uint8_t>(
            std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255));
      texel[3] = 255;
    }
  return image;
}

void WriteContentTexture(const SContentImage &image,
                         const std::filesystem::path &file) {
  bool alpha = false;
  // One texel that is not opaque is enough to make the whole file 32 bits.
  for (std::size_t i = 3; i < image.Rgba.size(); i += 4)
    alpha = alpha || image.Rgba[i] != 255;
  const int bpp = alpha ? 32 : 24;
  FIBITMAP *bitmap = FreeImage_Allocate(image.Width, image.Height, bpp);
  if (!bitmap)
    throw std::runtime_error("FreeImage cannot allocate " + file.string());
  for (int y = 0; y < image.Height; ++y) {
    // FreeImage's rows run from the bottom.
    BYTE *line = FreeImage_GetScanLine(bitmap, image.Height - 1 - y);
    for (int x = 0; x < image.Width; ++x) {
      const std::uint8_t *texel =
          &image.Rgba[(static_cast<std::size_t>(y) * image.Width + x) * 4];
      BYTE *out = line + x * (bpp / 8);
      // FreeImage's channel order depends on the platform, so its index constants place the bytes.
      out[FI_RGBA_RED] = texel[0];
      out[FI_RGBA_GREEN] = texel[1];
      out[FI_RGBA_BLUE] = texel[2];
      if (alpha)
        out[FI_RGBA_ALPHA] = texel[3];
    }
  }
  // The result is kept until the bitmap is unloaded, so that the throw below does not leak it.
  const bool saved =
      FreeImage_Save(FIF_PNG, bitmap, file.string().c_str(), PNG_DEFAULT);
  FreeImage_Unload(bitmap);
  if (!saved)
    throw std::runtime_error("FreeImage cannot write " + file.string());
}

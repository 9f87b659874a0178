// GlLimitFrames.cpp: the hand-written frames, their scene, programs and
// passes.
#include "bench/GlLimitFrames.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

namespace benchgl {

namespace {

// The entry points the frames call, looked up through EGL.
#define GV_LIMIT_GL_FUNCTIONS(X)                                               \
  X(PFNGLGETERRORPROC, glGetError)                                             \
  X(PFNGLENABLEPROC, glEnable)                                                 \
  X(PFNGLDISABLEPROC, glDisable)                                               \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                                           \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                           \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                           \
  X(PFNGLCULLFACEPROC, glCullFace)                                             \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                           \
  X(PFNGLCLIPCONTROLPROC, glClipControl)                                       \
  X(PFNGLVIEWPORTPROC, glViewport)                                             \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                   \
  X(PFNGLFINISHPROC, glFinish)                                                 \
  X(PFNGLCREATETEXTURESPROC, glCreateTextures)                                 \
  X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D)                             \
  X(PFNGLTEXTURESTORAGE2DMULTISAMPLEPROC, glTextureStorage2DMultisample)       \
  X(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D)                           \
  X(PFNGLGENERATETEXTUREMIPMAPPROC, glGenerateTextureMipmap)                   \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                 \
  X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit)                               \
  X(PFNGLGETTEXTUREIMAGEPROC, glGetTextureImage)                               \
  X(PFNGLCREATESAMPLERSPROC, glCreateSamplers)                                 \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                           \
  X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                           \
  X(PFNGLBINDSAMPLERPROC, glBindSampler)                                       \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                 \
  X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers)                         \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture)               \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERPROC, glNamedFramebufferDrawBuffer)         \
  X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus)       \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                               \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, glClearNamedFramebufferfv)               \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFIPROC, glClearNamedFramebufferfi)               \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                         \
  X(PFNGLCREATEBUFFERSPROC, glCreateBuffers)                                   \
  X(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage)                         \
  X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange)                               \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                   \
  X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays)                         \
  X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, glVertexArrayVertexBuffer)               \
  X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, glVertexArrayElementBuffer)             \
  X(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat)               \
  X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding)             \
  X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib)               \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                               \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                         \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                         \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                     \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                     \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                     \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                   \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                       \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                             \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                     \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                   \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                     \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                       \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                     \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                           \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                         \
  X(PFNGLPROGRAMUNIFORM4FVPROC, glProgramUniform4fv)                           \
  X(PFNGLPROGRAMUNIFORM2IPROC, glProgramUniform2i)                             \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                   \
  X(PFNGLNAMEDBUFFERSUBDATAPROC, glNamedBufferSubData)                         \
  X(PFNGLGENQUERIESPROC, glGenQueries)                                         \
  X(PFNGLBEGINQUERYPROC, glBeginQuery)                                         \
  X(PFNGLENDQUERYPROC, glEndQuery)                                             \
  X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v)                       \
  X(PFNGLDELETEQUERIESPROC, glDeleteQueries)

// The X-macro list is expanded twice: here into one null pointer per entry point, and in Create
// into a lookup by the same name. An entry point added to the list is therefore declared, loaded
// and checked without another edit. The pointers are null until Create fills them, which Release
// uses as its sign that nothing was made.
struct SGl {
#define GV_DECLARE(type, name) type name = nullptr;
  GV_LIMIT_GL_FUNCTIONS(GV_DECLARE)
#undef GV_DECLARE
};

constexpr GLenum kMaxAnisotropy = 0x84FE; // GL_TEXTURE_MAX_ANISOTROPY

// The size of the back target, of the scene's viewport and of the read-back. SetLoad refuses a
// load with the engine's vertices drawn at another size.
constexpr int kWidth = 1024, kHeight = 768;
// The map and texture sizes the limit draws until it is given a load.
constexpr int kOwnMapSize = 1024, kOwnTextureSize = 512, kOwnTextureLevels = 10;
// The samples of the multisampled map. kResolveFragment loops over a literal 4 and scales by 0.25,
// so the three must be changed together.
constexpr int kMomentSamples = 4;

// ---- Matrices: column-major, column vectors ----

using Mat4 = std::array<float, 16>;
using Vec3 = std::array<float, 3>;

// Returns a * b: the result applies b first, then a, so a view projection is Multiply(projection,
// view). Row r of column c lies at c * 4 + r. The sum accumulates into m, which is why m starts
// zeroed.
Mat4 Multiply(const Mat4 &a, const Mat4 &b) {
  Mat4 m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k)
        m[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
  return m;
}

Vec3 Sub(Vec3 a, Vec3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
// Right-handed: x cross y gives z. The winding of the boxes and the axes of LookAt rest on this
// order of arguments.
Vec3 Cross(Vec3 a, Vec3 b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
          a[0] * b[1] - a[1] * b[0]};
}
float Dot(Vec3 a, Vec3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The argument must not be the zero vector: its length would divide by zero and the result would
// not be finite.
Vec3 Normalize(Vec3 a) {
  const float l = std::sqrt(Dot(a, a));
  return {a[0] / l, a[1] / l, a[2] / l};
}

// A view matrix whose rows are the side, up and backward axes, written column by column, so the
// camera looks down -z and the eye maps to the origin. `up` must not be parallel to the view
// direction, or the cross product below has no length to normalise.
Mat4 LookAt(Vec3 eye, Vec3 at, Vec3 up) {
  const Vec3 f = Normalize(Sub(at, eye));
  const Vec3 s = Normalize(Cross(f, up));
  // Needs no normalising: s and f are unit vectors at right angles.
  const Vec3 u = Cross(s, f);
  return {s[0],         u[0],         -f[0],       0.0f, s[1],  u[1],
          -f[1],        0.0f,         s[2],        u[2], -f[2], 0.0f,
          -Dot(s, eye), -Dot(u, eye), Dot(f, eye), 1.0f};
}

// Takes the vertical angle in radians and maps view depth -n to -1 and -f to 1 after the division
// by w, which is -z. With n = 0.5 and f = 400 the two depth terms are about -1.0025 and -1.00125;
// at z = -0.5 that gives clip z = 0.50125 - 1.00125 = -0.5 with w = 0.5, so -1.
Mat4 Perspective(float fovY, float aspect, float n, float f) {
  const float t = 1.0f / std::tan(fovY / 2);
  return {t / aspect,
          0,
          0,
          0,
          0,
          t,
          0,
          0,
          0,
          0,
          (f + n) / (n - f),
          -1,
          0,
          0,
          2 * f * n / (n - f),
          0};
}

// A square box of +-halfWidth with the same -1 to 1 depth as Perspective. The last row is 0 0 0 1,
// so w stays 1 and depth is linear in distance: with n = 1 and f = 160, z = -1 gives 2 / 159 - 161
// / 159 = -1.
Mat4 Ortho(float halfWidth, float n, float f) {
  return {1 / halfWidth,
          0,
          0,
          0,
          0,
          1 / halfWidth,
          0,
          0,
          0,
          0,
          -2 / (f - n),
          0,
          0,
          0,
          -(f + n) / (f - n),
          1};
}

// The inverse of a matrix (cofactors), for the ray marching's view rays.
Mat4 Inverse(const Mat4 &m) {
  // Left uninitialised on purpose of speed alone would not matter here: the sixteen assignments
  // below fill each element with its transposed cofactor before the loop at the end reads any.
  // Inverting and transposing can be swapped, so the formula holds for row-major input as well, as
  // long as the result is read in the same order.
  Mat4 inv;
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] +
           m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] +
           m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] +
           m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] -
           m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] +
            m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] +
           m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] -
           m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] +
            m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] -
            m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] -
           m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] +
           m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] -
            m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] +
            m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The first row of the cofactor matrix times the first column of m, which is the determinant
  // because the whole product is the determinant times the identity.
  const float det =
      m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // There is no test for a singular matrix: a determinant of 0 gives infinities or NaN, so callers
  // must pass an invertible one.
  for (float &v : inv)
    v /= det;
  return inv;
}

// ---- The scene ----

struct SVertex {
  // Eight packed floats, 32 bytes a vertex. Make hands the three members to attribute locations 0,
  // 1 and 2 by offsetof, so a new member needs a matching attribute there and in the vertex
  // programs that read it.
  float position[3];
  float normal[3];
  float uv[2];
};

// A triangle list whose indices count from the start of `vertices`, so that all the shapes share
// one vertex and one index buffer. The Add functions append and take the current vertex count as
// their base.
struct SMesh {
  std::vector<SVertex> vertices;
  std::vector<std::uint32_t> indices;
  // Index ranges of the scene's own draws (first, count); the sky is the
  // last. A load cuts its draws from the indices in this order.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> draws;
};

// A box's six faces, outward (inward for the sky), `repeat` texture
// repeats a face.
void AddBox(SMesh &mesh, Vec3 centre, Vec3 half, bool inward, float repeat) {
  // Each face gets four vertices of its own, since a corner shared between faces would need three
  // normals. A box is thus 24 vertices, 36 indices and 12 triangles.
  static const float kFaces[6][3] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                     {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
  for (const auto &n : kFaces) {
    // Two axes across the face.
    const Vec3 normal{n[0], n[1], n[2]};
    // Picks an axis that is not parallel to the normal: x for the top and bottom, y for the four
    // sides. For the normal +x this gives a = +y and b = +z.
    const Vec3 a = std::abs(n[1]) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    const Vec3 b = Cross(normal, a);
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (int corner = 0; corner < 4; ++corner) {
      // Bit 0 of the corner picks the side along a and bit 1 the side along b: corners 0 to 3 are
      // (-,-), (+,-), (-,+) and (+,+). The index pattern of the quad relies on this order.
      const float s = (corner & 1) ? 1.0f : -1.0f;
      const float t = (corner & 2) ? 1.0f : -1.0f;
      SVertex v{};
      for (int i = 0; i < 3; ++i) {
        // The bracket is a corner of the cube from -1 to 1, scaled by the half sizes. For the face
        // +x with s = 1 and t = -1 it is (1, 1, -1).
        v.position[i] = centre[i] + half[i] * (normal[i] + s * a[i] + t * b[i]);
        // Only the normal and the winding differ for an inward box; its corners are the same.
        v.normal[i] = inward ? -normal[i] : normal[i];
      }
      v.uv[0] = (s + 1) * 0.5f * repeat;
      v.uv[1] = (t + 1) * 0.5f * repeat;
      mesh.vertices.push_back(v);
    }
    // Counter-clockwise seen from the side the normal points to.
    const std::uint32_t quad[2][3] = {{0, 1, 3}, {0, 3, 2}};
    // An inward box reads each triangle backwards, {0, 1, 3} as 3, 1, 0. That turns the winding,
    // so back-face culling keeps the faces seen from inside. The outward order is right because a
    // cross b is the normal.
    for (const auto &tri : quad)
      for (int i = 0; i < 3; ++i)
        mesh.indices.push_back(base + (inward ? tri[2 - i] : tri[i]));
  }
}

// A ground grid of cells x cells quads over [-size, size]^2 about `centre`.
void AddGround(SMesh &mesh, Vec3 centre, float size, int cells) {
  // The grid has (cells + 1)^2 vertices, shared between neighbouring quads as they all have the
  // same normal: 20 cells give 441 vertices and 800 triangles.
  const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
  for (int y = 0; y <= cells; ++y)
    for (int x = 0; x <= cells; ++x) {
      SVertex v{};
      // Maps 0..cells to -size..size. The factor 2.0f comes first so that the division is done in
      // floats: x = 5 of 20 with size 60 gives 0.5 - 1 = -0.5, so -30.
      v.position[0] = centre[0] + size * (2.0f * x / cells - 1.0f);
      v.position[1] = centre[1];
      v.position[2] = centre[2] + size * (2.0f * y / cells - 1.0f);
      v.normal[1] = 1.0f;
      // Texture coordinates count cells, so the texture repeats once a cell through the material
      // sampler's GL_REPEAT.
      v.uv[0] = float(x);
      v.uv[1] = float(y);
      mesh.vertices.push_back(v);
    }
  for (int y = 0; y < cells; ++y)
    for (int x = 0; x < cells; ++x) {
      // i is a corner of the cell and j the vertex one row further in z. The triangles i, j, i+1
      // and i+1, j, j+1 are counter-clockwise seen from above, so culling keeps the ground's upper
      // side.
      const std::uint32_t i = base + y * (cells + 1) + x;
      const std::uint32_t j = i + cells + 1;
      for (std::uint32_t k : {i, j, i + 1, i + 1, j, j + 1})
        mesh.indices.push_back(k);
    }
}

// 2,990 triangles in 23 draws, near to far as a program written for the
// view orders them: 181 boxes and three thin plates
// in 21 draws, the ground (800), the sky (12).
SMesh MakeScene(Vec3 eye) {
  // Boxes are generated first, sorted by distance, and only then written to the mesh, so the order
  // of the indices is the order of drawing. The load code cuts its draws from that same index
  // order.
  SMesh mesh;
  // Started from one fixed state: every run draws the same boxes.
  std::minstd_rand engine(12345u);
  // Every call advances the shared engine, so the boxes depend on the number and the order of the
  // calls; an extra one changes each value that follows.
  auto random = [&engine](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(engine);
  };
  // The count of indices so far is both the first index of the next draw and the end of the last
  // one; `end` turns the two into a range.
  auto begin = [&] { return static_cast<std::uint32_t>(mesh.indices.size()); };
  auto end = [&](std::uint32_t first) {
    mesh.draws.emplace_back(first, begin() - first);
  };
  constexpr int kBoxes = 181, kBoxDraws = 21;
  struct SBox {
    Vec3 centre, half;
  };
  std::vector<SBox> boxes;
  for (int b = 0; b < kBoxes; ++b) {
    // Braced lists evaluate from left to right, which fixes the order of the random numbers. The
    // same calls as function arguments would have no fixed order.
    const Vec3 half{random(0.3f, 1.6f), random(0.3f, 3.0f), random(0.3f, 1.6f)};
    // The centre's height is the half height, so each box stands on the ground at y = 0.
    boxes.push_back({{random(-26, 26), half[1], random(-4, 62)}, half});
  }
  // Squared distances of the centres sort as the distances themselves do and need no square root.
  std::sort(boxes.begin(), boxes.end(), [&](const SBox &a, const SBox &b) {
    const Vec3 da = Sub(a.centre, eye), db = Sub(b.centre, eye);
    return Dot(da, da) < Dot(db, db);
  });
  std::uint32_t first = 0;
  for (int d = 0; d < kBoxDraws; ++d) {
    first = begin();
    // The three plates join the first draw, nearest to the camera, so they add six triangles but
    // no draw.
    if (d == 0)
      for (int p = 0; p < 3; ++p) {
        // A quad of two triangles: the plates and the board, near the
        // camera.
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        for (int c = 0; c < 4; ++c) {
          SVertex v{};
          // Plates p = 0, 1, 2 are centred at x = -3, 0, 3 and y = 0.6, 1.4, 2.2, each 2.4 on a
          // side and lying flat.
          v.position[0] = -3.0f + p * 3.0f + ((c & 1) ? 1.2f : -1.2f);
          v.position[1] = 0.6f + p * 0.8f;
          v.position[2] = 4.0f + ((c & 2) ? 1.2f : -1.2f);
          v.normal[1] = 1.0f;
          v.uv[0] = float(c & 1);
          v.uv[1] = float((c >> 1) & 1);
          mesh.vertices.push_back(v);
        }
        // Both triangles are counter-clockwise from above, to match the upward normal.
        for (std::uint32_t k : {0u, 2u, 1u, 1u, 2u, 3u})
          mesh.indices.push_back(base + k);
      }
    // Integer shares of the boxes: the end of one draw is the start of the next, so none is lost
    // or drawn twice. With 181 boxes in 21 draws the first takes 0 to 7, the second 8 to 16 and
    // the last 172 to 180, eight or nine boxes each.
    const int from = d * kBoxes / kBoxDraws, to = (d + 1) * kBoxes / kBoxDraws;
    for (int b = from; b < to; ++b)
      AddBox(mesh, boxes[std::size_t(b)].centre, boxes[std::size_t(b)].half,
             false, 1.0f);
    end(first);
  }
  first = begin();
  AddGround(mesh, {0, 0, 30}, 60.0f, 20);
  end(first);
  first = begin();
  // Centred on the eye, so that it surrounds the camera. Its corners are 150 * sqrt(3), about 260,
  // away and so within the far plane of 400. It must stay the last draw: Make leaves the last one
  // out of the shadow map and draws it as emissive.
  AddBox(mesh, eye, {150, 150, 150}, true, 4.0f);
  end(first);
  return mesh;
}

// ---- Programs ----

constexpr char kFrameBlock[] = R"(
layout(std140, binding = 0) uniform Frame {
  mat4 viewProjection;
  mat4 lightViewProjection;
  mat4 projectionToWorld;
  vec4 cameraPosition;
  vec4 lightDirection; // towards the light
  vec4 lightColour;
  vec4 mapSize;        // size, 1 / size
  vec4 medium;         // extinction, scattering colour
};
)";

// Positions are already in the world, so there is no model matrix. The position in the light's
// clip space is passed undivided and divided in the fragment program.
constexpr char kSceneVertex[] = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inTexCoord;
out vec3 worldPosition;
out vec3 worldNormal;
out vec2 texCoord;
out vec4 lightPosition;
void main() {
  worldPosition = inPosition;
  worldNormal = inNormal;
  texCoord = inTexCoord;
  lightPosition = lightViewProjection * vec4(inPosition, 1.0);
  gl_Position = viewProjection * vec4(inPosition, 1.0);
}
)";

// The engine's vertices, as its vertex programs wrote them: the position
// in clip space; the normal and the first texture coordinate; the position
// in the world and the second texture coordinate.
constexpr char kEngineSceneVertex[] = R"(
layout(location = 0) in vec4 inClip;
layout(location = 1) in vec4 inNormalU;
layout(location = 2) in vec4 inWorldV;
out vec3 worldPosition;
out vec3 worldNormal;
out vec2 texCoord;
out vec4 lightPosition;
void main() {
  worldPosition = inWorldV.xyz;
  worldNormal = inNormalU.xyz;
  texCoord = vec2(inNormalU.w, inWorldV.w);
  lightPosition = lightViewProjection * vec4(inWorldV.xyz, 1.0);
  gl_Position = inClip;
}
)";

// A position already in clip space: the engine's vertices into the map
// and of its background.
constexpr char kClipVertex[] = R"(
layout(location = 0) in vec4 inClip;
void main() { gl_Position = inClip; }
)";

// Reads location 0 alone, so the map is drawn from the same vertex array as the scene, with the
// normals and texture coordinates unused.
constexpr char kShadowVertex[] = R"(
layout(location = 0) in vec3 inPosition;
void main() { gl_Position = lightViewProjection * vec4(inPosition, 1.0); }
)";

// Writes nothing: the map's targets have no colour buffer, and depth comes from rasterisation.
constexpr char kEmptyFragment[] = R"(
void main() {}
)";

// The background and the lamps: they glow with their colour, unlit.
constexpr char kEmissiveVertex[] = R"(
layout(location = 0) in vec3 inPosition;
void main() { gl_Position = viewProjection * vec4(inPosition, 1.0); }
)";

// The uniform has a fixed location, 0, so DrawScene sets it without looking up its name.
constexpr char kEmissiveFragment[] = R"(
layout(location = 0) uniform vec4 emission;
layout(location = 0) out vec4 colour;
void main() { colour = emission; }
)";

// The four moments of a depth in the optimised 16-bit form and back.
constexpr char kMomentEncoding[] = R"(
const mat4 kToOptimised = mat4(-2.07224649, 13.7948857237, 0.105877704, 9.7924062118,
                               32.23703778, -59.4683975703, -1.9077466311, -33.7652110555,
                               -68.571074599, 82.0359750338, 9.3496555107, 47.9456096605,
                               39.3703274134, -35.364903257, -6.6543490743, -23.9728048165);
const mat4 kFromOptimised = mat4(0.2227744146, 0.1549679261, 0.1451988946, 0.163127443,
                                 0.0771972861, 0.1394629426, 0.2120202157, 0.2591432266,
                                 0.7926986636, 0.7963415838, 0.7258694464, 0.6539092497,
                                 0.0319417555, -0.1722823173, -0.2758014811, -0.3376131734);
)";

// Averages the moments of the four samples and not their depths, which would lose the spread of
// depths within the texel. The constant added to the first component is the one Light subtracts
// before it applies kFromOptimised; the two must stay equal. The target has the map's size, so
// gl_FragCoord names the texel directly.
constexpr char kResolveFragment[] = R"(
layout(binding = 0) uniform sampler2DMS depthSamples;
layout(location = 0) out vec4 moments;
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 4; ++i) {
    float z = texelFetch(depthSamples, ivec2(gl_FragCoord.xy), i).r;
    float z2 = z * z;
    sum += kToOptimised * vec4(z, z2, z2 * z, z2 * z2);
  }
  moments = sum * 0.25 + vec4(0.035955884801, 0.0, 0.0, 0.0);
}
)";

// One direction of a separable blur: nine taps whose weights sum to 1 (0.2270 + 2 * 0.3865), so
// the mean of the moments is kept. `direction` is (1, 0) or (0, 1). Taps beyond the border repeat
// the edge texel, since texelFetch does not apply the sampler's wrapping.
constexpr char kGaussianFragment[] = R"(
layout(binding = 0) uniform sampler2D source;
layout(location = 0) uniform ivec2 direction;
layout(location = 0) out vec4 filtered;
const float kWeights[5] = float[](0.2270270270, 0.1945945946, 0.1216216216,
                                  0.0540540541, 0.0162162162);
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(source, 0) - 1;
  vec4 sum = texelFetch(source, at, 0) * kWeights[0];
  for (int i = 1; i < 5; ++i) {
    sum += texelFetch(source, clamp(at + i * direction, ivec2(0), last), 0) * kWeights[i];
    sum += texelFetch(source, clamp(at - i * direction, ivec2(0), last), 0) * kWeights[i];
  }
  filtered = sum;
}
)";

// Makes its corners from the vertex number alone: 0 to 3 give (-1,-1), (1,-1), (-1,1) and (1,1), a
// strip of two triangles over the whole viewport. No vertex buffer is read.
constexpr char kFullScreenVertex[] = R"(
void main() {
  gl_Position = vec4(float((gl_VertexID & 1) * 2 - 1),
                     float((gl_VertexID & 2) - 1), 0.0, 1.0);
}
)";

// The scene's material: the shadow of the family (SHADOW_*), then the
// lighting.
constexpr char kSceneFragment[] = R"(
layout(binding = 0) uniform sampler2D albedoMap;
#if SHADOW_HARD || SHADOW_MOMENTS
layout(binding = 1) uniform sampler2D shadowMap;
#else
layout(binding = 1) uniform sampler2DShadow shadowComparison;
layout(binding = 2) uniform sampler2D shadowDepths;
#endif
layout(location = 0) uniform vec4 material; // roughness, F0, emission, -
in vec3 worldPosition;
in vec3 worldNormal;
in vec2 texCoord;
in vec4 lightPosition;
layout(location = 0) out vec4 colour;
const float kPi = 3.14159265;
const float kBias = 0.0015;

#if SHADOW_PCSS
// The texels whose centres lie in the rectangle, clamped to the map; the
// texel under its centre when no centre lies in it (GetTexelRange).
void TexelRange(vec2 leftTop, vec2 rightBottom, out ivec2 first, out ivec2 last) {
  vec2 centre = floor(0.5 * (leftTop + rightBottom) * mapSize.xy);
  vec2 low = ceil(leftTop * mapSize.xy - 0.5), high = floor(rightBottom * mapSize.xy - 0.5);
  if (high.x < low.x)
    low.x = high.x = centre.x;
  if (high.y < low.y)
    low.y = high.y = centre.y;
  first = ivec2(clamp(low, vec2(0.0), mapSize.xy - 1.0));
  last = ivec2(clamp(high, vec2(0.0), mapSize.xy - 1.0));
}
// Texel i of `count` spread over the n texels from `first` (RegionTexel).
int RegionTexel(int first, int n, int count, int i) {
  return first + int(floor((float(i) + 0.5) * float(n) / float(count)));
}
#endif

#if SHADOW_PCF
float Filter(vec2 uv, float depth, vec2 slope, vec2 leftTop, vec2 spacing, int n) {
  float sum = 0.0;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      vec2 offset = leftTop + (vec2(x, y) + 0.5) * spacing;
      sum += texture(shadowComparison, vec3(uv + offset, depth + dot(slope, offset)));
    }
  return sum / float(n * n);
}
#endif

// The visible share of the light, 0 to 1.
float Light(vec3 p) {
  vec2 uv = p.xy;
  float depth = p.z - kBias;
#if SHADOW_HARD
  return step(depth, textureLod(shadowMap, uv, 0.0).r);
#elif SHADOW_MOMENTS
  vec4 b = kFromOptimised * (textureLod(shadowMap, uv, 0.0) - vec4(0.035955884801, 0.0, 0.0, 0.0));
  b = mix(b, vec4(0.0, 0.628, 0.0, 0.628), 3.0e-5);
  float z = depth;
  float L32D22 = -b.x * b.y + b.z;
  float D22 = -b.x * b.x + b.y;
  float squaredVariance = -b.y * b.y + b.w;
  float D33D22 = dot(vec2(squaredVariance, -L32D22), vec2(D22, L32D22));
  float invD22 = 1.0 / D22;
  float L32 = L32D22 * invD22;
  vec3 c = vec3(1.0, z, z * z);
  c.y -= b.x;
  c.z -= b.y + L32 * c.y;
  c.y *= invD22;
  c.z *= D22 / D33D22;
  c.y -= L32 * c.z;
  c.x -= dot(c.yz, b.xy);
  float pp = c.y / c.z, q = c.x / c.z;
  float r = sqrt(max(pp * pp * 0.25 - q, 0.0));
  float z1 = -pp * 0.5 - r, z2 = -pp * 0.5 + r;
  vec4 s = (z2 < z) ? vec4(z1, z, 1.0, 1.0) : ((z1 < z) ? vec4(z, z1, 0.0, 1.0) : vec4(0.0));
  float quotient = (s.x * z2 - b.x * (s.x + z2) + b.y) / ((z2 - s.y) * (z - z1));
  return 1.0 - clamp(s.z + s.w * quotient, 0.0, 1.0);
#elif SHADOW_PCF
  // The receiver's plane in the map, from the derivatives.
  vec3 dx = dFdx(vec3(uv, depth)), dy = dFdy(vec3(uv, depth));
  float det = dx.x * dy.y - dx.y * dy.x;
  vec2 slope = det != 0.0 ? vec2(dy.y * dx.z - dx.y * dy.z, dx.x * dy.z - dy.x * dx.z) / det : vec2(0.0);
  return Filter(uv, depth, slope, vec2(-0.5 * float(KERNEL)) * mapSize.zw, mapSize.zw, KERNEL);
#else
  // The engine's PCSS (Shadow.fx): the blocker search loads the texels
  // whose centres lie in the search rectangle, at most 8 a side spread
  // evenly over them; without blockers, or with nothing else, that is the
  // answer; otherwise 8 x 8 comparison taps on an even grid over the
  // penumbra's rectangle, at the receiver's depth.
  vec2 radius = clamp(vec2(0.02 * depth), 0.5 * mapSize.zw, vec2(0.01));
  ivec2 first, last;
  TexelRange(uv - radius, uv + radius, first, last);
  ivec2 n = last - first + 1;
  ivec2 count = min(n, ivec2(8));
  float blockerDepth = 0.0, blockers = 0.0;
  for (int y = 0; y < count.y; ++y)
    for (int x = 0; x < count.x; ++x) {
      ivec2 texel = ivec2(RegionTexel(first.x, n.x, count.x, x), RegionTexel(first.y, n.y, count.y, y));
      float d = texelFetch(shadowDepths, texel, 0).r;
      float blocker = step(d, depth);
      blockerDepth += blocker * d;
      blockers += blocker;
    }
  float search = blockers / float(count.x * count.y);
  if (search <= 0.0 || search >= 1.0)
    return 1.0 - clamp(search, 0.0, 1.0);
  float blocker = blockerDepth / blockers;
  vec2 kernel = clamp(vec2(0.05 * (depth - blocker) / max(blocker, 1.0e-3)), 0.5 * mapSize.zw, vec2(0.01));
  vec2 leftTop = uv - kernel, spacing = 2.0 * kernel / 8.0;
  float sum = 0.0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      sum += texture(shadowComparison, vec3(leftTop + (vec2(x, y) + 0.5) * spacing, depth));
  return sum / 64.0;
#endif
}

void main() {
  vec4 albedo = texture(albedoMap, texCoord);
#if !NO_ALPHA_TEST
  if (albedo.a < 0.5)
    discard;
#endif
  vec3 n = normalize(worldNormal);
  vec3 toCamera = cameraPosition.xyz - worldPosition;
  float distance = length(toCamera);
  vec3 v = toCamera / distance;
  vec3 l = lightDirection.xyz;
  vec3 h = normalize(l + v);
  float nl = max(dot(n, l), 0.0), nv = max(dot(n, v), 1.0e-4);
  float nh = max(dot(n, h), 1.0e-4), vh = max(dot(v, h), 0.0);
  // Torrance-Sparrow: Beckmann's distribution, Schlick's Fresnel term and
  // the Smith-Schlick visibility term; Lambert's diffuse term.
  float m2 = material.x * material.x;
  float nh2 = nh * nh;
  float d = exp((nh2 - 1.0) / (m2 * nh2)) / (kPi * m2 * nh2 * nh2);
  float f = material.y + (1.0 - material.y) * pow(1.0 - vh, 5.0);
  float k = material.x * 0.5;
  float visibility = 0.25 / ((nl * (1.0 - k) + k) * (nv * (1.0 - k) + k));
  vec3 p = lightPosition.xyz / lightPosition.w * 0.5 + 0.5;
  float lit = nl > 0.0 ? Light(p) : 0.0;
  vec3 radiance = (albedo.rgb / kPi + d * f * visibility) * lightColour.rgb * nl * lit;
  // What the medium absorbs on the way to the camera.
  float transmittance = exp(-medium.x * distance);
  colour = vec4((radiance + material.z * albedo.rgb) * transmittance, albedo.a);
}
)";

// 64 segments of the view ray, each lit or shadowed by one load of the map
// at its middle, added onto the frame.
constexpr char kRayMarchFragment[] = R"(
layout(binding = 0) uniform sampler2D sceneDepth;
layout(binding = 1) uniform sampler2D shadowDepths;
layout(location = 0) out vec4 colour;
void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  float depth = texelFetch(sceneDepth, pixel, 0).r;
  vec2 ndc = (gl_FragCoord.xy / vec2(textureSize(sceneDepth, 0))) * 2.0 - 1.0;
  vec4 end = projectionToWorld * vec4(ndc, depth * 2.0 - 1.0, 1.0);
  vec3 worldEnd = end.xyz / end.w;
  vec3 worldStart = cameraPosition.xyz;
  vec4 start = lightViewProjection * vec4(worldStart, 1.0);
  vec4 stop = lightViewProjection * vec4(worldEnd, 1.0);
  float segment = length(worldEnd - worldStart) / 64.0;
  float segmentTransmittance = exp(-medium.x * segment);
  float segmentIntegral = (1.0 - segmentTransmittance) / max(medium.x, 1.0e-6);
  vec2 size = mapSize.xy;
  float transmittance = 1.0, integral = 0.0;
  for (int i = 0; i < 64; ++i) {
    vec4 projection = mix(start, stop, (float(i) + 0.5) / 64.0);
    vec3 p = projection.xyz / projection.w * 0.5 + 0.5;
    bool lit = any(lessThan(p.xy, vec2(0.0))) || any(greaterThan(p.xy, vec2(1.0)));
    if (!lit) {
      ivec2 texel = ivec2(clamp(floor(p.xy * size), vec2(0.0), size - 1.0));
      lit = min(p.z, 1.0) <= texelFetch(shadowDepths, texel, 0).r;
    }
    integral += lit ? transmittance * segmentIntegral : 0.0;
    transmittance *= segmentTransmittance;
  }
  colour = vec4(medium.yzw * integral, 0.0);
}
)";

// Compiles one stage and attaches it to `program`. On failure the compiler's log goes to *error,
// nothing is attached, and the program remains the caller's to delete.
bool Compile(const SGl &gl, GLenum stage, const std::string &source,
             GLuint program, std::string *error) {
  const GLuint shader = gl.glCreateShader(stage);
  const char *text = source.c_str();
  gl.glShaderSource(shader, 1, &text, nullptr);
  gl.glCompileShader(shader);
  GLint ok = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zeroed so that the text is terminated even when no log is written; longer logs are cut to
    // fit.
    char log[2048] = {};
    gl.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    *error = std::string("a limit shader does not compile: ") + log;
  } else {
    gl.glAttachShader(program, shader);
  }
  // Right in both cases: a shader that failed is freed at once, while an attached one is only
  // marked and lives until its program is deleted.
  gl.glDeleteShader(shader);
  return ok != 0;
}

// Links a vertex and a fragment program under a common head and returns 0 with the reason on
// failure. The version line must come first, and the defines must precede the source that tests
// them. The head also gives every program the same Frame block, so one buffer at binding 0 serves
// them all.
GLuint Program(const SGl &gl, const std::string &defines, const char *vertex,
               const char *fragment, std::string *error) {
  const std::string head =
      "#version 450\n" + defines + kFrameBlock + kMomentEncoding;
  const GLuint program = gl.glCreateProgram();
  if (!Compile(gl, GL_VERTEX_SHADER, head + vertex, program, error) ||
      !Compile(gl, GL_FRAGMENT_SHADER, head + fragment, program, error)) {
    // Also frees the vertex shader that may already be attached, as it was marked for deletion.
    gl.glDeleteProgram(program);
    return 0;
  }
  // Here the outputs of the vertex program are matched by name with the inputs of the fragment
  // program, so the two scene vertex programs must offer the same four.
  gl.glLinkProgram(program);
  GLint ok = 0;
  gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl.glGetProgramInfoLog(program, sizeof log, nullptr, log);
    *error = std::string("a limit program does not link: ") + log;
    gl.glDeleteProgram(program);
    return 0;
  }
  return program;
}

// A framebuffer with a colour and a depth texture of the given formats (0
// leaves one out), multisampled with `samples` (0: one sample); the
// textures go to texture[0] and texture[1]. True when it is complete.
bool MakeTarget(const SGl &g, GLuint *texture, GLuint *framebuffer,
                GLenum colour, GLenum depth, int w, int h, int samples) {
  *framebuffer = 0;
  // The names are handed out before completeness is known. After a false return the caller still
  // holds every object made and must delete them.
  g.glCreateFramebuffers(1, framebuffer);
  // Starts at 0, so a format left out gives a texture name of 0, which the deleting loops skip.
  GLuint made[2] = {};
  const GLenum formats[2] = {colour, depth};
  for (int i = 0; i < 2; ++i) {
    if (!formats[i])
      continue;
    g.glCreateTextures(samples ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, 1,
                       &made[i]);
    // Multisampled storage has no mip levels, hence the separate call; the depth is later read
    // sample by sample with texelFetch.
    if (samples)
      g.glTextureStorage2DMultisample(made[i], samples, formats[i], w, h,
                                      GL_TRUE);
    else
      g.glTextureStorage2D(made[i], 1, formats[i], w, h);
    // A combined format goes to the depth-stencil attachment and a pure depth format to the depth
    // attachment alone.
    g.glNamedFramebufferTexture(*framebuffer,
                                i ? (depth == GL_DEPTH24_STENCIL8
                                         ? GL_DEPTH_STENCIL_ATTACHMENT
                                         : GL_DEPTH_ATTACHMENT)
                                  : GL_COLOR_ATTACHMENT0,
                                made[i], 0);
  }
  // A target without colour must name no draw buffer, or it would refer to an attachment that does
  // not exist.
  g.glNamedFramebufferDrawBuffer(*framebuffer,
                                 colour ? GL_COLOR_ATTACHMENT0 : GL_NONE);
  // Both elements are overwritten by each call, so a caller that reuses the pair must take its
  // names out before the next one.
  texture[0] = made[0];
  texture[1] = made[1];
  return g.glCheckNamedFramebufferStatus(*framebuffer, GL_DRAW_FRAMEBUFFER) ==
         GL_FRAMEBUFFER_COMPLETE;
}

// Mirrors the Frame block in std140 layout, member for member: three matrices of 64 bytes and five
// vectors of 16, 272 bytes without padding. mapSize lies at byte 240. Updates are split there:
// UseVertices writes the bytes before it and MakeSized the map size itself, so a reordering breaks
// both the programs and the partial writes.
struct SFrameConstants {
  Mat4 viewProjection;
  Mat4 lightViewProjection;
  Mat4 projectionToWorld;
  float cameraPosition[4];
  float lightDirection[4];
  float lightColour[4];
  float mapSize[4];
  float medium[4];
};

} // namespace

// The name is used in error texts. A value outside the enumeration gives an empty string, not
// null.
const char *LimitFamilyName(ELimitFamily family) {
  switch (family) {
  case ELimitFamily::Hard:
    return "Hard";
  case ELimitFamily::Pcf5x5:
    return "Pcf5x5";
  case ELimitFamily::Default:
    return "Default";
  case ELimitFamily::Pcss:
    return "Pcss";
  case ELimitFamily::RayMarching:
    return "RayMarching";
  }
  return "";
}

// Holds the context and all that lives in it. Its methods that call GL need this context current,
// which the public methods arrange with Current and Restore. A name of 0 means that the object has
// not been made.
struct CGlLimitFrames::SState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  SGl gl;
  SMesh mesh;
  GLuint vertexBuffer = 0, indexBuffer = 0, constants = 0, vao = 0,
         emptyVao = 0;
  GLuint albedo = 0;
  GLuint linearSampler = 0, pointSampler = 0, comparisonSampler = 0,
         materialSampler = 0;
  // Targets.
  GLuint backColour = 0, backDepth = 0, backFramebuffer = 0;
  // This group and the two below are sized by the map and remade together by MakeSized. The
  // single-sampled depth serves all families but Default, which uses the multisampled one and the
  // two moment textures.
  GLuint shadowDepth = 0, shadowFramebuffer = 0;
  GLuint msDepth = 0, msFramebuffer = 0;
  GLuint moments = 0, momentsFramebuffer = 0;
  GLuint blurred = 0, blurredFramebuffer = 0;
  // Programs.
  GLuint shadowProgram = 0, resolveProgram = 0, gaussianProgram = 0,
         rayMarchProgram = 0, emissiveProgram = 0;
  // One query object is enough for all draws, since each result is read before the next query
  // begins.
  GLuint samplesQuery = 0;
  // Indexed by the number of the family, as are the three arrays like it. The list of defines in
  // Make must therefore stand in the order of the enumeration.
  GLuint sceneProgram[5] = {};
  // The same without the alpha test, for the fastest frames.
  GLuint fastSceneProgram[5] = {};
  // The same for the engine's vertices, and the pass-through programs of
  // its draws into the map and of its emissive draws.
  GLuint engineSceneProgram[5] = {}, engineFastSceneProgram[5] = {};
  GLuint clipShadowProgram = 0, clipEmissiveProgram = 0;
  // The engine's vertices: a buffer of the map's draws' (4 floats a
  // vertex) and the scene's (12), and the first vertex of each draw.
  GLuint engineMapBuffer = 0, engineSceneBuffer = 0, engineMapVao = 0,
         engineSceneVao = 0;
  // Parallel to the load's DepthDraws and SceneDraws, counted in vertices. They are filled only
  // for a load with the engine's vertices and rebuilt by each UseVertices.
  std::vector<GLint> depthFirsts, sceneFirsts;
  // The limit's own views, written again when a load without the engine's
  // vertices follows one with them.
  SFrameConstants ownConstants{};
  // Chooses the programs without the alpha test and leaves blending off for the lit draws.
  bool fastest = false;
  // The seconds of each pass of the last frame drawn with timePasses.
  bool timePasses = false;
  // The end of the last timed pass, which is the start of the next.
  std::chrono::steady_clock::time_point passStart;
  SPassSeconds passSeconds;
  // The last frame's pixels, four bytes each, 1024 * 768 * 4 = 3,145,728 in all. Frame computes
  // the brightness from them.
  std::vector<std::uint8_t> presented;
  // The load drawn, and the sizes the map and texture are made with.
  SLimitLoad load;
  // What the objects were made with, as against what the load asks for; MakeSized rebuilds where
  // the two differ. The zeros make its first call build everything.
  int mapSize = 0, textureSize = 0, textureLevels = 0;
  // What the last frame of each family drew, by class; whether its
  // samples are counted (in the first frame after the load changed).
  unsigned counting = 0;
  // The class that DrawTriangles and DrawVertices count under. It must be set before they are
  // called; DrawFullScreen ignores it and uses its own class.
  ELoadClass drawing = kDepthDraws;
  std::array<SLoadCounts, std::size(kLimitFamilies)> counts{};
  // A false entry makes the family's next frame wrap each draw in a query and wait for the result.
  // Draw sets it at the end of the frame and SetLoad clears them all, so later frames run without
  // those waits.
  std::array<bool, std::size(kLimitFamilies)> samplesCounted{};

  // Stores what the calling thread had current, then makes the limit's context current. The
  // outputs are written even when it returns false. The parameters hide the members of the same
  // names, hence `this->` below. A successful call is followed by Restore.
  bool Current(EGLDisplay *display, EGLSurface *draw, EGLSurface *read,
               EGLContext *context) {
    *display = eglGetCurrentDisplay();
    *draw = eglGetCurrentSurface(EGL_DRAW);
    *read = eglGetCurrentSurface(EGL_READ);
    *context = eglGetCurrentContext();
    // No surfaces are needed, as each draw goes to a framebuffer object.
    return eglMakeCurrent(this->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                          this->context) == EGL_TRUE;
  }
  static void Restore(EGLDisplay display, EGLSurface draw, EGLSurface read,
                      EGLContext context) {
    // With no context current before, there is nothing to return to and the limit's context stays
    // current; the destructor therefore releases it explicitly first.
    if (context != EGL_NO_CONTEXT)
      eglMakeCurrent(display, draw, read, context);
  }

  // Called once, with the context current. When it returns false, whatever was made so far stays
  // in the state for Release to delete.
  bool Make(std::string *error);
  // (Re)makes the albedo texture and the map targets in the load's sizes.
  bool MakeSized(std::string *error);
  // The triangles of the limit's scene, every draw's.
  unsigned SceneTriangles() const {
    // Includes the sky. It is the largest draw SetLoad accepts for a load without the engine's
    // vertices.
    return static_cast<unsigned>(mesh.indices.size() / 3);
  }
  void Draw(ELimitFamily family);
  // The draws go through these, which count them and their triangles into
  // the figures of the family drawn.
  void DrawTriangles(GLsizei vertices, std::uint32_t firstIndex);
  // A draw of the engine's vertices from `first`, with its states.
  void DrawVertices(GLint first, const SLimitLoad::SDraw &draw);
  // The depth a target is cleared to before draws with `draws`' tests.
  static float ClearDepth(const std::vector<SLimitLoad::SDraw> &draws) {
    // The first draw that tests depth decides: 0 for a test that passes greater depths, 1 for the
    // others, so that the cleared value is the farthest. With no such draw it is 1. A pass is thus
    // taken to test in one direction throughout.
    for (const SLimitLoad::SDraw &d : draws)
      if (d.States.DepthTest)
        return d.States.DepthFunc == GL_GREATER ||
                       d.States.DepthFunc == GL_GEQUAL
                   ? 0.0f
                   : 1.0f;
    return 1.0f;
  }
  // Uploads the engine's vertices of the load and sets the views and the
  // clip space from it (or the limit's own again).
  bool UseVertices(std::string *error);
  void DrawFullScreen();
  void DrawScene(GLuint program);
  void DrawShadowMap(GLuint framebuffer, int size);
  // Needs the context current and runs once, as it does not reset the names it deletes.
  void Release();
  // Ends the pass timed into `seconds` when passes are timed: finishes the
  // GL work so far.
  void EndPass(double *seconds) {
    // Returns before glFinish, so that frames which are not timed by pass are not held up by extra
    // waits.
    if (!timePasses)
      return;
    // Without this wait the clock would measure the issuing of the calls, and their work would
    // fall into a later pass.
    gl.glFinish();
    const auto now = std::chrono::steady_clock::now();
    *seconds = std::chrono::duration<double>(now - passStart).count();
    // The next pass begins at the instant this one ended, so the passes leave no gap between them.
    passStart = now;
  }
};

// The order matters: the mesh before its buffers and the load cut from it, the constants buffer
// before MakeSized, which writes the map's size into it, and the load before MakeSized, which
// reads its sizes.
bool CGlLimitFrames::SState::Make(std::string *error) {
  const SGl &g = gl;
  const Vec3 eye{0.0f, 7.0f, -18.0f};
  mesh = MakeScene(eye);
  g.glCreateBuffers(1, &vertexBuffer);
  // Immutable storage with no flags: the scene is uploaded here and cannot be written by the
  // program afterwards.
  g.glNamedBufferStorage(vertexBuffer,
                         GLsizeiptr(mesh.vertices.size() * sizeof(SVertex)),
                         mesh.vertices.data(), 0);
  g.glCreateBuffers(1, &indexBuffer);
  g.glNamedBufferStorage(
      indexBuffer, GLsizeiptr(mesh.indices.size() * sizeof(std::uint32_t)),
      mesh.indices.data(), 0);
  g.glCreateVertexArrays(1, &vao);
  g.glVertexArrayVertexBuffer(vao, 0, vertexBuffer, 0, sizeof(SVertex));
  // The index buffer is part of the vertex array's state, so binding the array is enough for
  // glDrawElements.
  g.glVertexArrayElementBuffer(vao, indexBuffer);
  const GLuint offsets[3] = {offsetof(SVertex, position),
                             offsetof(SVertex, normal), offsetof(SVertex, uv)};
  const GLint sizes[3] = {3, 3, 2};
  for (GLuint a = 0; a < 3; ++a) {
    // The three attributes share binding 0 and differ in their offset within the vertex: 0, 12 and
    // 24 bytes.
    g.glVertexArrayAttribFormat(vao, a, sizes[a], GL_FLOAT, GL_FALSE,
                                offsets[a]);
    g.glVertexArrayAttribBinding(vao, a, 0);
    g.glEnableVertexArrayAttrib(vao, a);
  }
  // A core context draws nothing without a vertex array bound, even when the program reads no
  // attributes. The full-screen passes bind this one.
  g.glCreateVertexArrays(1, &emptyVao);

  // Sampler objects override the parameters of the texture in their unit. So no texture here sets
  // its own filter, and the same depth texture can be read in two ways at once.
  g.glCreateSamplers(1, &materialSampler);
  g.glSamplerParameteri(materialSampler, GL_TEXTURE_MIN_FILTER,
                        GL_LINEAR_MIPMAP_LINEAR);
  g.glSamplerParameteri(materialSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glSamplerParameteri(materialSampler, GL_TEXTURE_WRAP_S, GL_REPEAT);
  g.glSamplerParameteri(materialSampler, GL_TEXTURE_WRAP_T, GL_REPEAT);
  g.glSamplerParameterf(materialSampler, kMaxAnisotropy, 4.0f);
  g.glCreateSamplers(1, &linearSampler);
  g.glSamplerParameteri(linearSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g.glSamplerParameteri(linearSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glSamplerParameteri(linearSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glSamplerParameteri(linearSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g.glCreateSamplers(1, &pointSampler);
  g.glSamplerParameteri(pointSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g.glSamplerParameteri(pointSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g.glCreateSamplers(1, &comparisonSampler);
  g.glSamplerParameteri(comparisonSampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g.glSamplerParameteri(comparisonSampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g.glSamplerParameteri(comparisonSampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g.glSamplerParameteri(comparisonSampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Turns a lookup into a test: the result is 1 where the reference is at most the stored depth,
  // that is, lit. With linear filtering the results of neighbouring texels are blended, not their
  // depths.
  g.glSamplerParameteri(comparisonSampler, GL_TEXTURE_COMPARE_MODE,
                        GL_COMPARE_REF_TO_TEXTURE);
  g.glSamplerParameteri(comparisonSampler, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);

  GLuint pair[2] = {};
  bool complete = MakeTarget(g, pair, &backFramebuffer, GL_RGBA8,
                             GL_DEPTH24_STENCIL8, kWidth, kHeight, 0);
  // Taken over before the check, so that Release also deletes the parts of a target that is not
  // complete.
  backColour = pair[0];
  backDepth = pair[1];
  if (!complete) {
    *error = "a framebuffer of the limit is not complete";
    return false;
  }

  // The views: the start view over the scene, the light from above at a
  // slant, its orthographic map around the scene.
  const Mat4 view = LookAt(eye, {0.0f, 1.0f, 20.0f}, {0, 1, 0});
  const Mat4 projection =
      Perspective(1.0f, float(kWidth) / float(kHeight), 0.5f, 400.0f);
  // Points from the scene to the light, the direction the fragment program expects in
  // lightDirection.
  const Vec3 toLight = Normalize({0.45f, 0.8f, -0.4f});
  const Vec3 centre{0.0f, 0.0f, 29.0f};
  // The light's eye is 80 units from the centre along that direction. With the map's depth range
  // of 1 to 160 the scene's centre then lies near the middle of the range.
  const Vec3 lightEye{centre[0] + 80 * toLight[0], centre[1] + 80 * toLight[1],
                      centre[2] + 80 * toLight[2]};
  // Zeroed, so that the unused fourth components are defined. mapSize stays 0 here and is written
  // to the buffer by MakeSized.
  SFrameConstants c{};
  c.viewProjection = Multiply(projection, view);
  c.lightViewProjection =
      Multiply(Ortho(46.0f, 1.0f, 160.0f), LookAt(lightEye, centre, {0, 1, 0}));
  c.projectionToWorld = Inverse(c.viewProjection);
  // Copies three floats; the fourth stays 0, and the programs read only xyz.
  std::memcpy(c.cameraPosition, eye.data(), sizeof eye);
  std::memcpy(c.lightDirection, toLight.data(), sizeof toLight);
  const float colour[4] = {3.0f, 2.8f, 2.5f, 0.0f};
  std::memcpy(c.lightColour, colour, sizeof colour);
  // Extinction first, then the scattering colour. An extinction of 0.01 leaves exp(-1), about 37
  // percent, over 100 units.
  const float medium[4] = {0.01f, 0.02f, 0.018f, 0.015f};
  std::memcpy(c.medium, medium, sizeof medium);
  // The constants are written once: the views stand still, as the
  // demonstration's start view does; a frame binds them.
  g.glCreateBuffers(1, &constants);
  // The flag permits the later glNamedBufferSubData calls of MakeSized and UseVertices; immutable
  // storage refuses them without it.
  g.glNamedBufferStorage(constants, sizeof c, &c, GL_DYNAMIC_STORAGE_BIT);
  ownConstants = c;

  // Failures are not tested one by one: a failed program is 0, and the tests after the last one
  // find it. *error then holds the message of the last failure.
  shadowProgram = Program(g, "", kShadowVertex, kEmptyFragment, error);
  resolveProgram = Program(g, "", kFullScreenVertex, kResolveFragment, error);
  gaussianProgram = Program(g, "", kFullScreenVertex, kGaussianFragment, error);
  rayMarchProgram = Program(g, "", kFullScreenVertex, kRayMarchFragment, error);
  emissiveProgram = Program(g, "", kEmissiveVertex, kEmissiveFragment, error);
  // In the order of the families' numbers. The last two PCF variants differ only in their kernel,
  // so that 5 gives 25 taps a pixel and 9 gives 81.
  const char *const defines[5] = {
      "#define SHADOW_HARD 1\n",
      "#define SHADOW_PCF 1\n#define KERNEL 5\n",
      "#define SHADOW_MOMENTS 1\n",
      "#define SHADOW_PCSS 1\n",
      "#define SHADOW_PCF 1\n#define KERNEL 9\n",
  };
  for (int i = 0; i < 5; ++i) {
    sceneProgram[i] =
        Program(g, defines[i], kSceneVertex, kSceneFragment, error);
    fastSceneProgram[i] =
        Program(g, std::string(defines[i]) + "#define NO_ALPHA_TEST 1\n",
                kSceneVertex, kSceneFragment, error);
  }
  for (int i = 0; i < 5; ++i) {
    // The same fragment program and defines behind the other vertex program, so shading costs the
    // same whichever source the vertices have.
    engineSceneProgram[i] =
        Program(g, defines[i], kEngineSceneVertex, kSceneFragment, error);
    engineFastSceneProgram[i] =
        Program(g, std::string(defines[i]) + "#define NO_ALPHA_TEST 1\n",
                kEngineSceneVertex, kSceneFragment, error);
  }
  clipShadowProgram = Program(g, "", kClipVertex, kEmptyFragment, error);
  clipEmissiveProgram = Program(g, "", kClipVertex, kEmissiveFragment, error);
  // One missing program fails the whole set-up, so Draw can pick any of them without a test.
  for (int i = 0; i < 5; ++i)
    if (!sceneProgram[i] || !fastSceneProgram[i] || !engineSceneProgram[i] ||
        !engineFastSceneProgram[i])
      return false;
  if (!clipShadowProgram || !clipEmissiveProgram)
    return false;
  if (!shadowProgram || !resolveProgram || !gaussianProgram ||
      !rayMarchProgram || !emissiveProgram)
    return false;
  g.glGenQueries(1, &samplesQuery);
  // Its own load: the shadow map in two halves of all but the sky, the
  // scene's draws, the sky emissive.
  const std::uint32_t casters = mesh.draws.back().first / 3;
  load.DepthDraws.resize(2);
  load.DepthDraws[0].Triangles = casters / 2;
  // The remainder and not a second half, so that an odd count loses no triangle.
  load.DepthDraws[1].Triangles = casters - casters / 2;
  // Each draw repeats the size of the mesh's own range. As NextTriangles hands the triangles out
  // in order, the draws then fall exactly on those ranges.
  for (std::size_t d = 0; d < mesh.draws.size(); ++d) {
    SLimitLoad::SDraw draw;
    draw.Triangles = mesh.draws[d].second / 3;
    draw.Emissive = d + 1 == mesh.draws.size();
    load.SceneDraws.push_back(draw);
  }
  load.MapSize = kOwnMapSize;
  load.TextureSize = kOwnTextureSize;
  // A full chain for the own texture: 512 texels a side halve to 1 in ten levels.
  load.TextureLevels = kOwnTextureLevels;
  if (!MakeSized(error))
    return false;
  presented.resize(std::size_t(kWidth) * kHeight * 4);
  // Binding 0 is the Frame block of all programs. The binding is state of the context and Draw
  // does not change it, so it is set once; later writes to the buffer need no new binding.
  g.glBindBufferRange(GL_UNIFORM_BUFFER, 0, constants, 0,
                      sizeof(SFrameConstants));
  // On an error the comma expression stores the text and yields false. The same form ends
  // MakeSized and UseVertices.
  return g.glGetError() == GL_NO_ERROR ||
         (*error = "GL reported an error setting up the limit", false);
}

// Replaces what the previous load left behind. The buffers are immutable, so a load of another
// size needs new ones, and the old are deleted first even when the new load has no vertices of its
// own.
bool CGlLimitFrames::SState::UseVertices(std::string *error) {
  const SGl &g = gl;
  for (GLuint *b : {&engineMapBuffer, &engineSceneBuffer})
    if (*b) {
      g.glDeleteBuffers(1, b);
      *b = 0;
    }
  for (GLuint *v : {&engineMapVao, &engineSceneVao})
    if (*v) {
      g.glDeleteVertexArrays(1, v);
      *v = 0;
    }
  depthFirsts.clear();
  sceneFirsts.clear();
  // Starts from the limit's own views, so that a load without vertices restores them, and whatever
  // the engine's matrices do not determine keeps its value.
  SFrameConstants c = ownConstants;
  if (!load.EngineVertices) {
    // The limit's own matrices map depth to -1..1. Clip control is state of the context, so it
    // must be set back after a load that changed it.
    g.glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  } else {
    // The vertices of each pass in one buffer, each draw from its first.
    auto upload = [&g](const std::vector<SLimitLoad::SDraw> &draws, int floats,
                       std::vector<GLint> *firsts, GLuint *buffer,
                       GLuint *array) {
      std::vector<float> all;
      for (const SLimitLoad::SDraw &d : draws) {
        // A vertex number, not an offset in floats. With 12 floats a vertex, a first draw of two
        // triangles adds 72 floats and the second draw starts at vertex 6.
        firsts->push_back(GLint(all.size() / std::size_t(floats)));
        all.insert(all.end(), d.Vertices.begin(), d.Vertices.end());
      }
      g.glCreateVertexArrays(1, array);
      // GL refuses storage of size 0, so a pass without draws keeps a vertex array with no buffer.
      if (all.empty())
        return;
      g.glCreateBuffers(1, buffer);
      g.glNamedBufferStorage(*buffer, GLsizeiptr(all.size() * sizeof(float)),
                             all.data(), 0);
      g.glVertexArrayVertexBuffer(*array, 0, *buffer, 0,
                                  GLsizei(floats * sizeof(float)));
      // One attribute of four floats for each four: 4 floats give the clip position alone, 12 give
      // the three inputs of kEngineSceneVertex.
      for (GLuint a = 0; a < GLuint(floats / 4); ++a) {
        g.glVertexArrayAttribFormat(*array, a, 4, GL_FLOAT, GL_FALSE,
                                    a * 4 * sizeof(float));
        g.glVertexArrayAttribBinding(*array, a, 0);
        g.glEnableVertexArrayAttrib(*array, a);
      }
    };
    upload(load.DepthDraws, 4, &depthFirsts, &engineMapBuffer, &engineMapVao);
    upload(load.SceneDraws, 12, &sceneFirsts, &engineSceneBuffer,
           &engineSceneVao);
    g.glClipControl(GL_LOWER_LEFT, load.ZeroToOneDepth
                                       ? GL_ZERO_TO_ONE
                                       : GL_NEGATIVE_ONE_TO_ONE);
    // The engine's views in the limit's terms: clip space with depth from
    // -1 to 1, column-major.
    auto limitClip = [&](const std::array<float, 16> &rows) {
      // Turns rows into columns: element (r, k) moves from r * 4 + k to k * 4 + r.
      Mat4 m;
      for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
          float v = rows[std::size_t(r * 4 + k)];
          // Depth from 0 to w becomes -w to w by z' = 2z - w, that is, twice the third row minus
          // the fourth. The programs undo it with * 0.5 + 0.5, so they need no case for the
          // engine's convention.
          if (r == 2 && load.ZeroToOneDepth)
            v = 2.0f * v - rows[std::size_t(12 + k)];
          m[std::size_t(k * 4 + r)] = v;
        }
      return m;
    };
    c.viewProjection = limitClip(load.ViewProjection);
    c.lightViewProjection = limitClip(load.LightViewProjection);
    c.projectionToWorld = Inverse(c.viewProjection);
    // The camera: the point whose clip x, y and w are 0 (Cramer's rule).
    const auto &v = load.ViewProjection;
    // Three equations in x, y and z: the rows for clip x, y and w, each with its constant moved to
    // the right-hand side as the fourth column. The depth row is left out, as depth is not 0 at
    // the camera.
    const float a[3][4] = {{v[0], v[1], v[2], -v[3]},
                           {v[4], v[5], v[6], -v[7]},
                           {v[12], v[13], v[14], -v[15]}};
    // The determinant of three chosen columns. Naming column 3 in place of an unknown's own gives
    // the numerator for that unknown.
    auto det = [&a](int x, int y, int z) {
      return a[0][x] * (a[1][y] * a[2][z] - a[1][z] * a[2][y]) -
             a[0][y] * (a[1][x] * a[2][z] - a[1][z] * a[2][x]) +
             a[0][z] * (a[1][x] * a[2][y] - a[1][y] * a[2][x]);
    };
    const float d = det(0, 1, 2);
    // The three planes meet in no single point when the view is orthographic, as its w row has no
    // x, y or z. The own camera position is kept then.
    if (d != 0.0f) {
      c.cameraPosition[0] = det(3, 1, 2) / d;
      c.cameraPosition[1] = det(0, 3, 2) / d;
      c.cameraPosition[2] = det(0, 1, 3) / d;
    }
    // A light of parallel rays: its depth grows away from it.
    const auto &l = load.LightViewProjection;
    // With no x, y or z in the w row, w is the same everywhere and the rays are parallel. The
    // depth row is then the direction in which depth grows, and its negative points to the light.
    // For other lights the own direction stays.
    if (l[12] == 0.0f && l[13] == 0.0f && l[14] == 0.0f) {
      const Vec3 toLight = Normalize({-l[8], -l[9], -l[10]});
      std::memcpy(c.lightDirection, toLight.data(), sizeof toLight);
    }
  }
  // Stops before mapSize: c holds zeros there, while the buffer already has the size that
  // MakeSized wrote. The medium behind it is left as Make set it.
  g.glNamedBufferSubData(constants, 0, offsetof(SFrameConstants, mapSize), &c);
  return g.glGetError() == GL_NO_ERROR ||
         (*error = "GL reported an error taking the engine's vertices", false);
}

// Rebuilds only what the load's sizes change, the texture and the map targets separately, so loads
// of equal sizes keep their objects.
bool CGlLimitFrames::SState::MakeSized(std::string *error) {
  const SGl &g = gl;
  if (load.TextureSize != textureSize || load.TextureLevels != textureLevels) {
    // The albedo texture with its mips: bricks.
    if (albedo)
      g.glDeleteTextures(1, &albedo);
    const int size = load.TextureSize;
    std::vector<std::uint8_t> texels(std::size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        std::uint8_t *p = &texels[std::size_t(y * size + x) * 4];
        // Mortar lines two texels wide: one every 32 rows, and one every 64 columns shifted by 16
        // for each course. At y = 40, in course 1, x = 48 gives (48 + 16) % 64 = 0 and lies on a
        // line.
        const bool line = (y % 32) < 2 || ((x + (y / 32) * 16) % 64) < 2;
        // A repeatable pattern from 0 to 31, so the largest channel is 150 + 31 = 181 and fits a
        // byte.
        const int grain = ((x * 7 + y * 13) ^ (x * y)) & 31;
        p[0] = std::uint8_t(line ? 90 : 150 + grain);
        p[1] = std::uint8_t(line ? 90 : 100 + grain);
        p[2] = std::uint8_t(line ? 90 : 80);
        // Opaque: no texel fails the alpha test, and blending gives the source's colour.
        p[3] = 255;
      }
    g.glCreateTextures(GL_TEXTURE_2D, 1, &albedo);
    // The level count must not exceed the full chain of the size, ten for 512. Too many is a GL
    // error, which the glGetError at the end of this function reports.
    g.glTextureStorage2D(albedo, load.TextureLevels, GL_RGBA8, size, size);
    g.glTextureSubImage2D(albedo, 0, 0, 0, size, size, GL_RGBA,
                          GL_UNSIGNED_BYTE, texels.data());
    // Fills the levels below from level 0, so it must follow the upload.
    g.glGenerateTextureMipmap(albedo);
    textureSize = load.TextureSize;
    textureLevels = load.TextureLevels;
  }
  // The map's size is unchanged, so its targets and the mapSize constant are still right.
  if (load.MapSize == mapSize)
    return g.glGetError() == GL_NO_ERROR ||
           (*error = "GL reported an error making the limit's texture", false);
  for (GLuint t : {shadowDepth, msDepth, moments, blurred})
    if (t)
      g.glDeleteTextures(1, &t);
  for (GLuint f : {shadowFramebuffer, msFramebuffer, momentsFramebuffer,
                   blurredFramebuffer})
    if (f)
      g.glDeleteFramebuffers(1, &f);
  const int side = load.MapSize;
  GLuint pair[2] = {};
  bool complete = true;
  // The call stands to the left of `complete`, so each target is made even after one has failed,
  // and the new names replace the deleted ones.
  complete = MakeTarget(g, pair, &shadowFramebuffer, 0, GL_DEPTH_COMPONENT32F,
                        side, side, 0) &&
             complete;
  shadowDepth = pair[1];
  complete = MakeTarget(g, pair, &msFramebuffer, 0, GL_DEPTH_COMPONENT32F, side,
                        side, kMomentSamples) &&
             complete;
  msDepth = pair[1];
  // The moments are stored in 16-bit normalised channels, which hold 0 to 1; kToOptimised and its
  // offset bring them into that range.
  complete =
      MakeTarget(g, pair, &momentsFramebuffer, GL_RGBA16, 0, side, side, 0) &&
      complete;
  moments = pair[0];
  complete =
      MakeTarget(g, pair, &blurredFramebuffer, GL_RGBA16, 0, side, side, 0) &&
      complete;
  blurred = pair[0];
  if (!complete) {
    *error = "a map target of the limit is not complete";
    return false;
  }
  // Size and texel size as the programs read them, .xy and .zw: for 1024 that is 1024, 1024, 1 /
  // 1024, 1 / 1024.
  const float size[4] = {float(side), float(side), 1.0f / side, 1.0f / side};
  g.glNamedBufferSubData(constants, offsetof(SFrameConstants, mapSize),
                         sizeof size, size);
  mapSize = load.MapSize;
  return g.glGetError() == GL_NO_ERROR ||
         (*error = "GL reported an error making the limit's map", false);
}

// Draws a range of the scene's index buffer. `vertices` counts indices, three a triangle. The
// caller has bound the program, the vertex array and the target and has set `drawing`.
void CGlLimitFrames::SState::DrawTriangles(GLsizei vertices,
                                           std::uint32_t firstIndex) {
  SLoadCounts &c = counts[counting];
  const bool sampled = !samplesCounted[counting];
  if (sampled)
    gl.glBeginQuery(GL_SAMPLES_PASSED, samplesQuery);
  // The last argument is an offset in bytes into the bound index buffer: the index times the 4
  // bytes of a 32-bit index.
  gl.glDrawElements(
      GL_TRIANGLES, vertices, GL_UNSIGNED_INT,
      reinterpret_cast<const void *>(std::uintptr_t(firstIndex) * 4));
  if (sampled) {
    gl.glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    // Waits until the GPU has finished the draw, which is why samples are counted in one frame of
    // a family and not in each.
    gl.glGetQueryObjectui64v(samplesQuery, GL_QUERY_RESULT, &samples);
    c.Samples[drawing] += static_cast<std::size_t>(samples);
  }
  ++c.Draws[drawing];
  c.Triangles[drawing] += static_cast<std::size_t>(vertices / 3);
}

// Sets each of the states on every call, on or off, so a draw does not depend on the one before
// it. What the last draw leaves set, the callers put back.
void CGlLimitFrames::SState::DrawVertices(GLint first,
                                          const SLimitLoad::SDraw &draw) {
  const SGl &g = gl;
  const SLimitLoad::SStates &states = draw.States;
  if (states.DepthTest)
    g.glEnable(GL_DEPTH_TEST);
  else
    g.glDisable(GL_DEPTH_TEST);
  g.glDepthFunc(states.DepthFunc);
  // May leave the mask closed after the last draw; both passes open it again before they clear.
  g.glDepthMask(states.DepthWrite ? GL_TRUE : GL_FALSE);
  if (states.Cull)
    g.glEnable(GL_CULL_FACE);
  else
    g.glDisable(GL_CULL_FACE);
  g.glCullFace(states.CullFace);
  g.glFrontFace(states.FrontFace);
  if (states.PolygonOffset) {
    g.glEnable(GL_POLYGON_OFFSET_FILL);
    g.glPolygonOffset(states.OffsetFactor, states.OffsetUnits);
  } else {
    g.glDisable(GL_POLYGON_OFFSET_FILL);
  }
  SLoadCounts &c = counts[counting];
  const bool sampled = !samplesCounted[counting];
  if (sampled)
    gl.glBeginQuery(GL_SAMPLES_PASSED, samplesQuery);
  // SetLoad has checked that the draw brought exactly this many vertices, so the range stays
  // within the buffer.
  g.glDrawArrays(GL_TRIANGLES, first, GLsizei(draw.Triangles * 3));
  if (sampled) {
    gl.glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    gl.glGetQueryObjectui64v(samplesQuery, GL_QUERY_RESULT, &samples);
    c.Samples[drawing] += static_cast<std::size_t>(samples);
  }
  ++c.Draws[drawing];
  c.Triangles[drawing] += draw.Triangles;
}

// Expects the empty vertex array, a program and a target to be bound. It counts under the
// full-screen class and leaves `drawing` alone.
void CGlLimitFrames::SState::DrawFullScreen() {
  SLoadCounts &c = counts[counting];
  const bool sampled = !samplesCounted[counting];
  if (sampled)
    gl.glBeginQuery(GL_SAMPLES_PASSED, samplesQuery);
  gl.glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  if (sampled) {
    gl.glEndQuery(GL_SAMPLES_PASSED);
    GLuint64 samples = 0;
    gl.glGetQueryObjectui64v(samplesQuery, GL_QUERY_RESULT, &samples);
    c.Samples[kFullScreenDraws] += static_cast<std::size_t>(samples);
  }
  ++c.Draws[kFullScreenDraws];
  c.Triangles[kFullScreenDraws] += 2;
}

// The first index of a draw of `triangles` triangles of the scene, taken
// in order from `*next` and from the start again where the scene ends.
std::uint32_t NextTriangles(std::uint32_t *next, unsigned triangles,
                            unsigned sceneTriangles) {
  // A draw must be one contiguous range, so when the rest is too short it is skipped and the draw
  // starts at 0. Of 2,990 triangles with next = 2,900, a draw of 90 starts at index 8,700, while
  // one of 200 starts at 0 and leaves next = 200. `triangles` must not exceed the scene, which
  // SetLoad ensures.
  if (*next + triangles > sceneTriangles)
    *next = 0;
  const std::uint32_t first = *next * 3;
  *next += triangles;
  return first;
}

// Fills the depth of the given target, single-sampled or multisampled, from the load's DepthDraws.
// It leaves blending off, which the moment passes after it rely on.
void CGlLimitFrames::SState::DrawShadowMap(GLuint framebuffer, int size) {
  const SGl &g = gl;
  g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  g.glViewport(0, 0, size, size);
  // Clears obey the depth mask: open it first.
  g.glEnable(GL_DEPTH_TEST);
  g.glDepthFunc(GL_LESS);
  g.glDepthMask(GL_TRUE);
  // Taken from the draws' own test, as a cleared depth of 1 would reject everything under a test
  // for greater.
  const float clear = ClearDepth(load.DepthDraws);
  g.glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &clear);
  g.glDisable(GL_BLEND);
  g.glEnable(GL_CULL_FACE);
  g.glCullFace(GL_BACK);
  drawing = kDepthDraws;
  if (load.EngineVertices) {
    // The engine's draws of the map, its vertices with its states.
    g.glUseProgram(clipShadowProgram);
    g.glBindVertexArray(engineMapVao);
    for (std::size_t d = 0; d < load.DepthDraws.size(); ++d)
      DrawVertices(depthFirsts[d], load.DepthDraws[d]);
    // Puts back what DrawVertices may have changed. The passes that follow do not set the offset
    // or the front face themselves.
    g.glDisable(GL_POLYGON_OFFSET_FILL);
    g.glFrontFace(GL_CCW);
    return;
  }
  g.glUseProgram(shadowProgram);
  g.glBindVertexArray(vao);
  // The engine's draws of the map, cut from the scene in order.
  std::uint32_t next = 0;
  for (const SLimitLoad::SDraw &d : load.DepthDraws)
    DrawTriangles(GLsizei(d.Triangles * 3),
                  NextTriangles(&next, d.Triangles, SceneTriangles()));
}

// Clears the back target and draws the load's SceneDraws into it. The caller has bound the shadow
// map to units 1 and 2; the albedo texture in unit 0 is bound here, since the passes before use
// that unit for their own source.
void CGlLimitFrames::SState::DrawScene(GLuint program) {
  const SGl &g = gl;
  g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, backFramebuffer);
  g.glViewport(0, 0, kWidth, kHeight);
  g.glEnable(GL_DEPTH_TEST);
  g.glDepthFunc(GL_LESS);
  // Needed before the clear below: the ray marching of an earlier frame leaves the mask closed,
  // and a closed mask keeps the old depth.
  g.glDepthMask(GL_TRUE);
  const float background[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  g.glClearNamedFramebufferfv(backFramebuffer, GL_COLOR, 0, background);
  g.glClearNamedFramebufferfi(backFramebuffer, GL_DEPTH_STENCIL, 0,
                              ClearDepth(load.SceneDraws), 0);
  g.glEnable(GL_CULL_FACE);
  // The fastest frames leave blending off: the texture is opaque, so the
  // blend gives the source's colour. The emissive draws are never blended,
  // as the engine draws them.
  g.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Called only where the program changes, as the class and with it the blending changes at the
  // same places.
  const auto blend = [&](bool emissive) {
    if (fastest || emissive)
      g.glDisable(GL_BLEND);
    else
      g.glEnable(GL_BLEND);
  };
  g.glBindVertexArray(vao);
  g.glBindSampler(0, materialSampler);
  g.glBindTextureUnit(0, albedo);
  // Roughness, F0, emission of the lit draws; the colour of the emissive
  // ones.
  const float material[4] = {0.35f, 0.04f, 0.0f, 0.0f};
  // Sets the uniform on the program object, so the program need not be in use yet.
  g.glProgramUniform4fv(program, 0, 1, material);
  const float emission[4] = {0.35f, 0.45f, 0.6f, 1.0f};
  g.glProgramUniform4fv(emissiveProgram, 0, 1, emission);
  // No program has the name 0, so the first draw sets both the program and the blending. After
  // that they change only between classes: twice in the limit's own frame, for the lit draws and
  // the sky.
  GLuint current = 0;
  if (load.EngineVertices) {
    // The engine's draws of the scene, its vertices with its states, each
    // with the program of its class.
    g.glProgramUniform4fv(clipEmissiveProgram, 0, 1, emission);
    g.glBindVertexArray(engineSceneVao);
    for (std::size_t k = 0; k < load.SceneDraws.size(); ++k) {
      const SLimitLoad::SDraw &d = load.SceneDraws[k];
      const GLuint use = d.Emissive ? clipEmissiveProgram : program;
      if (use != current) {
        g.glUseProgram(current = use);
        blend(d.Emissive);
      }
      drawing = d.Emissive ? kEmissiveDraws : kLitDraws;
      DrawVertices(sceneFirsts[k], d);
    }
    // As in the map pass: the full-screen passes and the limit's own scene expect no offset and
    // counter-clockwise front faces.
    g.glDisable(GL_POLYGON_OFFSET_FILL);
    g.glFrontFace(GL_CCW);
    return;
  }
  // The engine's draws of the scene, cut from the scene in order, each
  // with the program of its class.
  std::uint32_t next = 0;
  for (const SLimitLoad::SDraw &d : load.SceneDraws) {
    const GLuint use = d.Emissive ? emissiveProgram : program;
    if (use != current) {
      g.glUseProgram(current = use);
      blend(d.Emissive);
    }
    drawing = d.Emissive ? kEmissiveDraws : kLitDraws;
    DrawTriangles(GLsizei(d.Triangles * 3),
                  NextTriangles(&next, d.Triangles, SceneTriangles()));
  }
}

// One whole frame: the map, for Default also its moments and blur, then the scene, the ray
// marching where the family has it, and the read-back. The counts of the family are gathered on
// the way. The context must be current; errors of GL are left for Frame to read.
void CGlLimitFrames::SState::Draw(ELimitFamily family) {
  const SGl &g = gl;
  counting = static_cast<unsigned>(family);
  const bool sampled = !samplesCounted[counting];
  SLoadCounts &c = counts[counting];
  // Draws and triangles are counted anew in each frame. The samples are cleared only in a frame
  // that counts them, so that the others keep the last figures.
  c.Draws = {};
  c.Triangles = {};
  if (sampled)
    c.Samples = {};
  c.MapSize = mapSize;
  c.TextureSize = textureSize;
  c.TextureLevels = textureLevels;
  passSeconds = {};
  // Finishes the work of earlier calls first, or it would be charged to the map's pass.
  if (timePasses) {
    g.glFinish();
    passStart = std::chrono::steady_clock::now();
  }
  if (family == ELimitFamily::Default) {
    // Four samples, resolved to moments, blurred across and down.
    DrawShadowMap(msFramebuffer, mapSize);
    // Full-screen passes must neither be tested against depth nor culled. Blending is still off
    // from the map's pass, so they overwrite their targets, which are not cleared.
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthMask(GL_FALSE);
    g.glDisable(GL_CULL_FACE);
    g.glBindVertexArray(emptyVao);
    g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, momentsFramebuffer);
    g.glUseProgram(resolveProgram);
    g.glBindTextureUnit(0, msDepth);
    g.glBindSampler(0, pointSampler);
    DrawFullScreen();
    g.glUseProgram(gaussianProgram);
    // The first pass reads the moments and writes the blurred texture, the second goes back. So
    // neither reads the texture it writes, and the result ends in `moments`, which the scene
    // samples.
    const GLuint from[2] = {moments, blurred};
    const GLuint to[2] = {blurredFramebuffer, momentsFramebuffer};
    for (int pass = 0; pass < 2; ++pass) {
      g.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to[pass]);
      g.glBindTextureUnit(0, from[pass]);
      g.glProgramUniform2i(gaussianProgram, 0, pass == 0 ? 1 : 0,
                           pass == 0 ? 0 : 1);
      DrawFullScreen();
    }
  } else {
    DrawShadowMap(shadowFramebuffer, mapSize);
  }
  EndPass(&passSeconds.Map);
  const int index = static_cast<int>(family);
  if (family == ELimitFamily::Default) {
    g.glBindTextureUnit(1, moments);
    g.glBindSampler(1, linearSampler);
  } else {
    // The same depth texture goes to two units: unit 1 compares through its sampler, or gives raw
    // depths for hard shadows, and unit 2 gives the raw depths for the blocker search of PCSS.
    g.glBindTextureUnit(1, shadowDepth);
    // Hard shadows point-sample the map, as the engine's sampler does.
    g.glBindSampler(1, family == ELimitFamily::Hard ? pointSampler
                                                    : comparisonSampler);
    g.glBindTextureUnit(2, shadowDepth);
    g.glBindSampler(2, pointSampler);
  }
  // The family's number picks the shadow filter, `fastest` the variant without the alpha test, and
  // the load the vertex program that fits its vertices.
  DrawScene(load.EngineVertices
                ? (fastest ? engineFastSceneProgram[index]
                           : engineSceneProgram[index])
                : (fastest ? fastSceneProgram[index] : sceneProgram[index]));
  EndPass(&passSeconds.Scene);
  if (family == ELimitFamily::RayMarching) {
    // The scattered light is added to the finished scene: GL_ONE, GL_ONE keeps what is there.
    // DrawScene sets its own blend function again in the next frame.
    g.glEnable(GL_BLEND);
    g.glDisable(GL_DEPTH_TEST);
    g.glDepthMask(GL_FALSE);
    g.glDisable(GL_CULL_FACE);
    g.glBlendFunc(GL_ONE, GL_ONE);
    // The scene's depth is read, not bound: a framebuffer of colour alone.
    g.glNamedFramebufferTexture(backFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, 0,
                                0);
    g.glUseProgram(rayMarchProgram);
    g.glBindVertexArray(emptyVao);
    // The scene's depth gives the end of each view ray. It must be detached above, since sampling
    // a texture that is attached to the bound framebuffer has no defined result.
    g.glBindTextureUnit(0, backDepth);
    g.glBindSampler(0, pointSampler);
    g.glBindTextureUnit(1, shadowDepth);
    g.glBindSampler(1, pointSampler);
    DrawFullScreen();
    // Attached again for the next frame, whose scene pass clears and tests it.
    g.glNamedFramebufferTexture(backFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT,
                                backDepth, 0);
  }
  // The present: the frame read into main memory.
  g.glGetTextureImage(backColour, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      GLsizei(presented.size()), presented.data());
  // Covers the ray marching and the read-back; for the other families it is the read-back alone.
  EndPass(&passSeconds.After);
  // Set only here, after the last draw, as each of the draw functions consults it during the
  // frame.
  samplesCounted[counting] = true;
}

void CGlLimitFrames::SState::Release() {
  const SGl &g = gl;
  // The entry points were not loaded, so no object can have been made and no delete function may
  // be called.
  if (!g.glDeleteTextures)
    return;
  const GLuint textures[] = {albedo,  backColour, backDepth, shadowDepth,
                             msDepth, moments,    blurred};
  for (GLuint t : textures)
    if (t)
      g.glDeleteTextures(1, &t);
  for (GLuint f : {backFramebuffer, shadowFramebuffer, msFramebuffer,
                   momentsFramebuffer, blurredFramebuffer})
    if (f)
      g.glDeleteFramebuffers(1, &f);
  for (GLuint s :
       {linearSampler, pointSampler, comparisonSampler, materialSampler})
    if (s)
      g.glDeleteSamplers(1, &s);
  for (GLuint b : {vertexBuffer, indexBuffer, constants, engineMapBuffer,
                   engineSceneBuffer})
    if (b)
      g.glDeleteBuffers(1, &b);
  if (samplesQuery)
    g.glDeleteQueries(1, &samplesQuery);
  for (GLuint v : {vao, emptyVao, engineMapVao, engineSceneVao})
    if (v)
      g.glDeleteVertexArrays(1, &v);
  for (GLuint p :
       {shadowProgram, resolveProgram, gaussianProgram, rayMarchProgram,
        emissiveProgram, sceneProgram[0], sceneProgram[1], sceneProgram[2],
        sceneProgram[3], sceneProgram[4], fastSceneProgram[0],
        fastSceneProgram[1], fastSceneProgram[2], fastSceneProgram[3],
        fastSceneProgram[4], clipShadowProgram, clipEmissiveProgram})
    if (p)
      g.glDeleteProgram(p);
  for (int i = 0; i < 5; ++i)
    for (GLuint p : {engineSceneProgram[i], engineFastSceneProgram[i]})
      if (p)
        g.glDeleteProgram(p);
}

CGlLimitFrames::CGlLimitFrames(std::unique_ptr<SState> state)
    : m_state(std::move(state)) {}

CGlLimitFrames::~CGlLimitFrames() {
  if (!m_state)
    return;
  EGLDisplay display;
  EGLSurface draw, read;
  EGLContext previous;
  // When the context cannot be made current its objects are not deleted one by one; they go with
  // the context, which nothing else shares.
  if (m_state->Current(&display, &draw, &read, &previous))
    m_state->Release();
  // A context that is still current is only marked by eglDestroyContext, so it is released before
  // the caller's own is restored.
  eglMakeCurrent(m_state->display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                 EGL_NO_CONTEXT);
  SState::Restore(display, draw, read, previous);
  // The display stays initialised: EGL hands the same one to others in the process, and
  // terminating it would invalidate their contexts too.
  eglDestroyContext(m_state->display, m_state->context);
}

// Builds the context, loads the entry points and makes the objects, then restores what the caller
// had current. It returns null with the reason when a step fails.
std::unique_ptr<CGlLimitFrames> CGlLimitFrames::Create(std::string *error) {
  auto state = std::make_unique<SState>();
  // An extension's function, which the EGL library need not export, so it is looked up at run
  // time.
  auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getDisplay) {
    *error = "EGL has no eglGetPlatformDisplayEXT";
    return nullptr;
  }
  state->display =
      getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  // The steps run in this order and stop at the first failure. eglBindAPI must precede the
  // creation of the context: the default API is OpenGL ES.
  if (state->display == EGL_NO_DISPLAY ||
      !eglInitialize(state->display, &major, &minor) ||
      !eglBindAPI(EGL_OPENGL_API)) {
    *error = "no surfaceless EGL display";
    return nullptr;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                               4,
                               EGL_CONTEXT_MINOR_VERSION,
                               5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK,
                               EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                               EGL_NONE};
  // Made without a config, as it never gets a surface, and without sharing, so its objects and
  // states stay apart from the engine's.
  state->context = eglCreateContext(state->display, EGL_NO_CONFIG_KHR,
                                    EGL_NO_CONTEXT, attributes);
  if (state->context == EGL_NO_CONTEXT) {
    *error = "no OpenGL 4.5 core context for the limit";
    return nullptr;
  }
// Stops at the first function that is missing and names it. Nothing has been made in the context
// yet, so destroying it is all the clean-up needed.
#define GV_LOAD(type, name)                                                    \
  state->gl.name = reinterpret_cast<type>(eglGetProcAddress(#name));           \
  if (!state->gl.name) {                                                       \
    *error = "no " #name;                                                      \
    eglDestroyContext(state->display, state->context);                         \
    return nullptr;                                                            \
  }
  GV_LIMIT_GL_FUNCTIONS(GV_LOAD)
#undef GV_LOAD
  EGLDisplay display;
  EGLSurface draw, read;
  EGLContext previous;
  if (!state->Current(&display, &draw, &read, &previous)) {
    *error = "the limit's context cannot be made current";
    eglDestroyContext(state->display, state->context);
    return nullptr;
  }
  const bool made = state->Make(error);
  SState::Restore(display, draw, read, previous);
  // Built even when Make failed: its destructor then releases the objects made so far and the
  // context.
  std::unique_ptr<CGlLimitFrames> frames(new CGlLimitFrames(std::move(state)));
  if (!made)
    return nullptr;
  return frames;
}

// Draws one frame in the limit's own context and gives the thread its previous one back, on a GL
// error as well. On success m_brightness holds the mean of the picture.
bool CGlLimitFrames::Frame(ELimitFamily family, std::string *error) {
  EGLDisplay display;
  EGLSurface draw, read;
  EGLContext previous;
  if (!m_state->Current(&display, &draw, &read, &previous)) {
    *error = "the limit's context cannot be made current";
    return false;
  }
  m_state->Draw(family);
  // Read before Restore, since glGetError speaks for the context that is current.
  const GLenum code = m_state->gl.glGetError();
  SState::Restore(display, draw, read, previous);
  if (code != GL_NO_ERROR) {
    *error = std::string("GL error in the limit of ") +
             LimitFamilyName(family) + ": " + std::to_string(code);
    return false;
  }
  // The mean of red, green and blue over all pixels, 0 to 255, with alpha left out: a picture of
  // pure red gives 255 / 3 = 85.
  double sum = 0.0;
  const std::vector<std::uint8_t> &p = m_state->presented;
  for (std::size_t i = 0; i < p.size(); i += 4)
    sum += p[i] + p[i + 1] + p[i + 2];
  m_brightness = sum / (3.0 * double(p.size() / 4));
  return true;
}

double CGlLimitFrames::SecondsPerFrame(ELimitFamily family, int least,
                                       double seconds, std::string *error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  int frames = 0;
  double elapsed = 0.0;
  // Runs until both limits are met. With least = 10 and seconds = 0.5, frames of 20 ms run 25
  // times and frames of 100 ms run 10 times. One of the two must be positive, or no frame runs and
  // the division has nothing to divide by.
  while (frames < least || elapsed < seconds) {
    if (!Frame(family, error))
      return -1.0;
    ++frames;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return elapsed / frames;
}

// Sums all classes of the family's last frame, its full-screen passes included; 0 before the first
// frame.
unsigned CGlLimitFrames::Draws(ELimitFamily family) const {
  const SLoadCounts &c = m_state->counts[static_cast<std::size_t>(family)];
  return static_cast<unsigned>(
      std::accumulate(c.Draws.begin(), c.Draws.end(), std::size_t(0)));
}

unsigned CGlLimitFrames::Triangles(ELimitFamily family) const {
  const SLoadCounts &c = m_state->counts[static_cast<std::size_t>(family)];
  return static_cast<unsigned>(
      std::accumulate(c.Triangles.begin(), c.Triangles.end(), std::size_t(0)));
}

// Makes no GL call and needs no context: the next frame reads the flag when it picks its programs
// and its blending.
void CGlLimitFrames::SetFastest(bool fastest) { m_state->fastest = fastest; }

// Times one frame with a glFinish after each pass, so the sum can exceed that of an ordinary
// frame, whose work may overlap. The flag is cleared on failure too. *seconds is written in either
// case and means something only when the result is true.
bool CGlLimitFrames::PassSecondsFrame(ELimitFamily family,
                                      SPassSeconds *seconds,
                                      std::string *error) {
  m_state->timePasses = true;
  const bool drawn = Frame(family, error);
  m_state->timePasses = false;
  *seconds = m_state->passSeconds;
  return drawn;
}

// A copy, so it does not change with later frames. Its samples come from the frame that last
// counted them.
SLoadCounts CGlLimitFrames::Counts(ELimitFamily family) const {
  return m_state->counts[static_cast<std::size_t>(family)];
}

// Everything is checked before anything is changed, so a load refused by the checks leaves the
// previous one in force. After that the sizes are made first and the vertices and views second.
bool CGlLimitFrames::SetLoad(const SLimitLoad &load, std::string *error) {
  const unsigned scene = m_state->SceneTriangles();
  // With vertices, their number must fit the triangles exactly: 4 floats each in the map, so 24
  // floats for two triangles. Without them, a draw must fit into the limit's scene in one piece,
  // as NextTriangles requires.
  for (const SLimitLoad::SDraw &d : load.DepthDraws)
    if (load.EngineVertices ? d.Vertices.size() != d.Triangles * 3 * 4
                            : d.Triangles > scene)
      return *error = load.EngineVertices
                          ? "a draw of the engine's map has other vertices "
                            "than its triangles"
                          : "a draw of the engine's map has more triangles "
                            "than the limit's scene",
             false;
  // The same check with 12 floats a vertex: 72 floats for two triangles.
  for (const SLimitLoad::SDraw &d : load.SceneDraws)
    if (load.EngineVertices ? d.Vertices.size() != d.Triangles * 3 * 12
                            : d.Triangles > scene)
      return *error = load.EngineVertices
                          ? "a draw of the engine's scene has other vertices "
                            "than its triangles"
                          : "a draw of the engine's scene has more triangles "
                            "than the limit's scene",
             false;
  if (load.EngineVertices && (load.Width != kWidth || load.Height != kHeight))
    return *error = "the engine's scene is not the limit's size (" +
                    std::to_string(kWidth) + " x " + std::to_string(kHeight) +
                    ")",
           false;
  // Storage needs a positive size and at least one level, so a load without a map or a texture
  // with mips cannot be drawn.
  if (load.MapSize <= 0 || load.TextureSize <= 0 || load.TextureLevels <= 0)
    return *error = "the engine's frame has no shadow map or no texture with "
                    "mips",
           false;
  EGLDisplay display;
  EGLSurface draw, read;
  EGLContext previous;
  if (!m_state->Current(&display, &draw, &read, &previous)) {
    *error = "the limit's context cannot be made current";
    return false;
  }
  // The state keeps its own copy, vertices included; the two functions called next and each later
  // frame read it from there.
  m_state->load = load;
  const bool made = m_state->MakeSized(error) && m_state->UseVertices(error);
  SState::Restore(display, draw, read, previous);
  // What a draw covers depends on the load, so each family counts its samples again in its next
  // frame.
  m_state->samplesCounted = {};
  return made;
}

} // namespace benchgl

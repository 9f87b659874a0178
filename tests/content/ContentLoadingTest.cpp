// ContentLoadingTest.cpp: the prepared models through the model loader:
// no warning, every texture loads, every vertex inside its scene's box,
// and the creature's skeleton, animation image and loop.
#include "tests/content/PreparedContent.h"

#include "tools/content/ContentScenes.h"
#include "tools/modelwriter/ModelText.h"

#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"
#include "tests/support/VertexMembers.h"

#include "library/ModelDefinition.h"
#include "library/ModelLoader.h"

#include "model/AnimatedValue.h"
#include "model/Animation.h"
#include "model/AnimationImage.h"
#include "model/Quaternion.h"

#include "framework/DefinitionParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <FreeImage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace contenttest {
namespace {

using testsupport::MemberFloats;

// Each test calls Load for a model, then inspects the tree through `definition` and the captured
// log through Reports. One tree exists at a time: a further Load in the same test replaces it, so
// pointers into the earlier tree must not be kept across the call.
class ContentLoading : public testsupport::LogCaptureTest {
protected:
  void TearDown() override {
    {
      // The tree is destroyed inside an update scope, and that scope closes before the base
      // class's teardown runs, so the log capture outlasts the components.
      CUpdateScope scope;
      root.reset();
    }
    LogCaptureTest::TearDown();
  }

  // Loads "models/<name>.orv" of the prepared folder into a definition
  // below a fresh root, with the mesh and texture folders of the
  // demonstration (relative to the test's working folder).
  bool Load(const std::string &name) {
    // Opened before `root` is assigned, because that assignment destroys the tree of an earlier
    // Load. As the first local it is also the last destroyed, so it spans the whole load.
    CUpdateScope scope;
    // Inside a definition folder, as in the demonstration's "/Definition".
    root = std::make_unique<CRoot>("Root");
    auto folder = std::make_unique<CDefinitionParentComponent>("Definition");
    auto owned = std::make_unique<CModelDefinition>(name);
    // Taken before the move below, which leaves `owned` empty; from then on the tree owns the
    // definition.
    definition = owned.get();
    folder->AddChild(std::move(owned));
    root->AddChild(std::move(folder));
    std::ifstream stream(PreparedFolder() / "models" / (name + ".orv"),
                         std::ios::binary);
    // An EXPECT, since the ASSERT macros return without a value and cannot be used in a function
    // returning bool.
    EXPECT_TRUE(stream) << name;
    // Widens character by character, which is right for plain ASCII names only.
    const std::wstring wide(name.begin(), name.end());
    return LoadModelFile(*definition, stream, L"models/" + wide,
                         L"Textures/" + wide);
  }

  // The warnings and errors logged (their first lines); plain messages of
  // level 0 are not counted.
  std::vector<std::string> Reports() {
    std::vector<std::string> reports;
    // `rfind` with position 0 can match only at the start of the line, so a "*" further inside a
    // message does not count.
    for (const std::string &line : Log().Messages())
      if (line.rfind("*", 0) == 0)
        reports.push_back(line);
    return reports;
  }

  std::unique_ptr<CRoot> root;
  // Not owned: it points into the tree under `root` and is null until the first Load.
  CModelDefinition *definition = nullptr;
};

// The texture file names of the model file, from the writer's dump.
std::vector<std::string> TextureFiles(const std::string &name) {
  // Keeps one entry per matching line in the dump's order, repeats included; the comparison with
  // the number of texture stages relies on that.
  const std::string text =
      DumpModelAsText(ReadBytes(PreparedFolder() / "models" / (name + ".orv")));
  std::vector<std::string> files;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("texture 0 ", 0) != 0)
      continue;
    // The name lies between the first and the last quote. For `texture 0 "Stone.png"` they are at
    // 10 and 20, so 9 characters from 11 are taken. A line with a single quote gives equal
    // positions and is skipped.
    const std::size_t open = line.find('"'), close = line.rfind('"');
    if (open != std::string::npos && close > open)
      files.push_back(line.substr(open + 1, close - open - 1));
  }
  return files;
}

TEST_F(ContentLoading, EveryModelLoadsWithoutAWarningAndItsTextures) {
  for (const std::string &name : ModelNames()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(Load(name));
    EXPECT_EQ(Reports(), std::vector<std::string>{});
    const std::vector<std::string> files = TextureFiles(name);
    EXPECT_FALSE(files.empty());
    for (const std::string &file : files) {
      const fs::path path = PreparedFolder() / "Textures" / name / file;
      // FreeImage judges the type by the file's leading bytes, so another format under a .png name
      // fails here.
      EXPECT_EQ(FreeImage_GetFileType(path.string().c_str(), 0), FIF_PNG)
          << file;
      FIBITMAP *bitmap = FreeImage_Load(FIF_PNG, path.string().c_str(), 0);
      ASSERT_NE(bitmap, nullptr) << file;
      const unsigned width = FreeImage_GetWidth(bitmap),
                     height = FreeImage_GetHeight(bitmap);
      // A power of two shares no bit with its predecessor: 512 & 511 is 0, while 384 & 383 is 256
      // and fails.
      EXPECT_TRUE(width <= 512 && height <= 512 && (width & (width - 1)) == 0 &&
                  (height & (height - 1)) == 0)
          << file << " " << width << "x" << height;
      FreeImage_Unload(bitmap);
    }
    // Every material's texture stage, in the loaded definition.
    std::size_t stages = 0;
    const auto *materials =
        dynamic_cast<const CParentComponent *>(ResolveComponentPath(
            definition, CComponentPath("Model/Material/Material")));
    ASSERT_NE(materials, nullptr);
    // The comparison adds 1 for a material that has a first texture stage and 0 for one without.
    for (const std::string &child : testsupport::ChildNames(*materials))
      stages += ResolveComponentPath(
                    definition,
                    CComponentPath("Model/Material/Material/" + child +
                                   "/TexturePipeline/Texture0")) != nullptr;
    // Holds only if each texture line of the file became a stage: a dropped texture makes the
    // count too small, even when the load logged nothing.
    EXPECT_EQ(stages, files.size());
  }
}

TEST_F(ContentLoading, EveryVertexLiesInsideItsSceneAndFillsIt) {
  for (const SContentExtents &scene : ContentScenes()) {
    SCOPED_TRACE(scene.Name);
    ASSERT_TRUE(Load(scene.Name));
    const CVertexArray array = ReadVertexFile(fs::path("models") / scene.Name /
                                              "Part0/LOD0/Frame0/VertexData");
    ASSERT_GT(array.GetVertexCount(), 0u);
    const V3 min = scene.Min, max = scene.Max();
    // Starts inverted, far beyond any scene, so that the first vertex sets both bounds on each
    // axis.
    V3 low(1e30f), high(-1e30f);
    for (std::uint32_t k = 0; k < array.GetVertexCount(); ++k) {
      const std::vector<float> p = MemberFloats(array, k, "MeshSpacePosition");
      ASSERT_EQ(p.size(), 3u);
      for (int axis = 0; axis < 3; ++axis) {
        ASSERT_TRUE(min[axis] <= p[axis] && p[axis] <= max[axis])
            << "vertex " << k << " axis " << axis << ": " << p[axis];
        low[axis] = std::min(low[axis], p[axis]);
        high[axis] = std::max(high[axis], p[axis]);
      }
    }
    // The check above would also pass for a model shrunk to a point. This one asks for 80% of the
    // box: on an axis of size 10, the vertices must span at least 8.
    for (int axis = 0; axis < 3; ++axis)
      EXPECT_GE(high[axis] - low[axis], 0.8f * scene.Size[axis])
          << "axis " << axis;
  }
}

// The bone transformations of one column of the animation image: a point
// x goes to scale * rotation(x) + translation.
struct SBonePose {
  CQuaternion Rotation;
  C3DVector Translation;
  float Scale;
};

// A bone takes two rows, its rotation above its translation and scale, and a pixel is four floats,
// 16 bytes. With a width of 10, bone 2 in column 3 has its rotation at pixel 4 * 10 + 3 = 43, byte
// 688, and its translation at pixel 53, byte 848. The caller keeps `column` below the width.
std::vector<SBonePose> Column(const CImageData &image, std::uint32_t column) {
  std::vector<SBonePose> poses;
  // Written as `row + 1 < Height` because the height is unsigned: `Height - 1` would wrap around
  // for an empty image.
  for (std::uint32_t row = 0; row + 1 < image.Size.Height; row += 2) {
    float q[4], t[4];
    std::memcpy(q, image.Pixels.get() + (row * image.Size.Width + column) * 16,
                16);
    std::memcpy(
        t, image.Pixels.get() + ((row + 1) * image.Size.Width + column) * 16,
        16);
    poses.push_back({CQuaternion(q[0], q[1], q[2], q[3]),
                     C3DVector(t[0], t[1], t[2]), t[3]});
  }
  return poses;
}

TEST_F(ContentLoading, CreatureLoopsInsideTheHarbourAndInView) {
  ASSERT_TRUE(Load("AnimatedModel"));
  EXPECT_EQ(Reports(), std::vector<std::string>{});
  const CContentModel creature = BuildContentCreature();
  const std::size_t bones = creature.Bones().size();
  EXPECT_GE(bones, 16u);
  EXPECT_LE(bones, 40u);

  // The loop: every bone has each kind of key, keyed at whole numbers from
  // 0 to the loop's end, and the last key's pose is the first one's.
  const auto *animation =
      dynamic_cast<const CPlainAnimation *>(ResolveComponentPath(
          definition, CComponentPath("Definition/Skeleton/Animation")));
  ASSERT_NE(animation, nullptr);
  // Three tracks per bone: rotation, translation and scale.
  EXPECT_EQ(animation->GetAnimatedValueMap().size(), 3 * bones);
  const float end = static_cast<float>(kCreatureLoopKeys);
  for (const auto &[name, track] : animation->GetAnimatedValueMap()) {
    // Neither start value is a valid result, so a range left unset fails the comparisons below.
    float first = -1, last = -1;
    ASSERT_TRUE(track->GetTimeRange(first, last)) << name;
    EXPECT_EQ(first, 0.0f) << name;
    EXPECT_EQ(last, end) << name;
    if (const auto *s =
            dynamic_cast<const CTypedAnimatedValue<float> *>(track.get()))
      EXPECT_EQ(s->GetValueAt(0), s->GetValueAt(end)) << name;
    else if (const auto *r =
                 dynamic_cast<const CTypedAnimatedValue<CQuaternion> *>(
                     track.get())) {
      // Compared by component, which is stricter than comparing rotations: q and -q turn a point
      // alike but would fail here.
      const CQuaternion a = r->GetValueAt(0), b = r->GetValueAt(end);
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) << name;
    } else if (const auto *t =
                   dynamic_cast<const CTypedAnimatedValue<C3DVector> *>(
                       track.get()))
      EXPECT_EQ(t->GetValueAt(0), t->GetValueAt(end)) << name;
    else
      ADD_FAILURE() << name << " has an unexpected type";
  }

  // The image: two rows per bone, one column per key time of the loop.
  auto *context =
      dynamic_cast<CAnimationImageContext *>(testsupport::FindContextAt(
          *root,
          "/Definition/AnimatedModel/Definition/Skeleton/AnimationImage"));
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(testsupport::LockFailure(context), "");
  // The image is read only between this call and the Unlock at the end of the test.
  context->Lock();
  const CImageData *image = context->GetImageData();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Size.Height, 2 * bones);
  // One column fewer than there are key times, as the end repeats time 0: a loop ending at 4 has
  // keys 0 to 4 but columns 0 to 3.
  EXPECT_EQ(image->Size.Width, kCreatureLoopKeys);
  EXPECT_EQ(context->GetBeginTime(), 0.0f);
  EXPECT_EQ(context->GetEndTime(), end);

  // Skinned at every key time (the last one is the first) and placed with
  // the scale 0.2, every vertex stays inside the Harbour's box.
  const CVertexArray array =
      ReadVertexFile("models/AnimatedModel/Part0/LOD0/Frame0/VertexData");
  const SContentExtents &harbour = FindContentScene("Harbour");
  const SContentCamera camera;
  ASSERT_GT(array.GetVertexCount(), 0u);
  for (std::uint32_t column = 0; column < image->Size.Width; ++column) {
    const std::vector<SBonePose> poses = Column(*image, column);
    for (std::uint32_t k = 0; k < array.GetVertexCount(); ++k) {
      const std::vector<float> p = MemberFloats(array, k, "MeshSpacePosition");
      const std::vector<float> w = MemberFloats(array, k, "SkinWeights");
      const auto &structure = array.GetVertexStructure();
      const auto member = structure.FindMember("SkinIndices");
      ASSERT_NE(member, structure.GetMembers().end());
      std::uint8_t indices[4];
      // The indices are copied as raw bytes from the vertex's own record: `k` strides into the
      // data, plus the member's offset.
      std::memcpy(indices,
                  array.GetVertexData() + k * structure.GetStride() +
                      member->Offset,
                  4);
      ASSERT_FALSE(w.empty());
      float weights[4] = {0, 0, 0, 0}, sum = 0;
      for (std::size_t i = 0; i < std::min<std::size_t>(w.size(), 4); ++i)
        weights[i] = w[i], sum += w[i];
      // With fewer than four stored weights, the next one is the remainder to 1: stored 0.5 and
      // 0.3 give a third of 0.2, and the fourth stays 0.
      if (w.size() < 4)
        weights[w.size()] = 1.0f - sum;
      C3DVector skinned(0, 0, 0);
      for (int i = 0; i < 4; ++i) {
        // An unused influence is skipped before its index is checked, so that index may hold
        // anything.
        if (weights[i] == 0.0f)
          continue;
        ASSERT_LT(indices[i], poses.size());
        const SBonePose &pose = poses[indices[i]];
        const C3DVector r = CQuaternion::RotateVector(
            pose.Rotation, C3DVector(p[0], p[1], p[2]));
        // Blends the point as moved by each bone: with weights 0.25 and 0.75, results of 0 and 4
        // on an axis give 3.
        skinned.x += weights[i] * (pose.Scale * r.x + pose.Translation.x);
        skinned.y += weights[i] * (pose.Scale * r.y + pose.Translation.y);
        skinned.z += weights[i] * (pose.Scale * r.z + pose.Translation.z);
      }
      // Ties the image to the mesh: a wrong row order, index or weight would already shift
      // vertices here, where the expected result is known.
      if (column == 0) {
        // Time 0 is the resting pose: skinning keeps the mesh.
        EXPECT_NEAR(skinned.x, p[0], 1e-3f) << "vertex " << k;
        EXPECT_NEAR(skinned.y, p[1], 1e-3f) << "vertex " << k;
        EXPECT_NEAR(skinned.z, p[2], 1e-3f) << "vertex " << k;
      }
      // Scaled about the origin with no offset, so the animation itself must carry the creature to
      // its place in the scene.
      const float placed[3] = {skinned.x * kCreatureScale,
                               skinned.y * kCreatureScale,
                               skinned.z * kCreatureScale};
      for (int axis = 0; axis < 3; ++axis)
        ASSERT_TRUE(harbour.Min[axis] <= placed[axis] &&
                    placed[axis] <= harbour.Max()[axis])
            << "time " << column << " vertex " << k;
      // In view of the start camera.
      float x, y, depth;
      // The box alone would admit a creature behind the camera or beside the picture, so each
      // vertex must also project into the frame, between the near and far planes.
      ProjectToStartView(V3(placed[0], placed[1], placed[2]), x, y, depth);
      ASSERT_TRUE(depth > camera.Near && depth < camera.Far && x >= 0 &&
                  x <= camera.Width && y >= 0 && y <= camera.Height)
          << "time " << column << " vertex " << k << " at " << x << ", " << y;
    }
  }
  context->Unlock();
  // Asked again because the image was locked and read since the first check, and that must not
  // have logged a report either.
  EXPECT_EQ(Reports(), std::vector<std::string>{});
}

} // namespace
} // namespace contenttest

// ModelSkeleton.cpp: a model's skeleton, its bones with their key tracks
// and the animation image that bakes them, from the model's bone chunks.
#include "library/ModelLoader.h"

#include "library/TransformationLibrary.h"

#include "model/AnimatedValue.h"
#include "model/Animation.h"
#include "model/AnimationImage.h"
#include "model/AnimationImageTimeRange.h"
#include "model/Bone.h"
#include "model/Matrix4x4Math.h"
#include "model/ORVBone.h"
#include "model/SkeletalAnimation.h"

#include "image/2DTexture.h"
#include "image/Sampler.h"
#include "image/TextureSize.h"

#include "framework/NamedCollection.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/UpdateManager.h"

#include "foundation/ElementFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

// The sort key of a bone list entry: the parent index, roots last.
std::uint64_t ParentKey(const CORVBone &bone) {
  const std::uint32_t parent = bone.ParentIndex.Get();
  // The key is 64 bits wide so that the root value lies above each 32-bit parent index and can't
  // be mistaken for one.
  return IsModelRootBoneParent(parent)
             ? std::numeric_limits<std::uint64_t>::max()
             : parent;
}

// Orders bone indices by their bones' parent keys.
struct SByParent {
  // Held by reference, so the bone list must outlive the comparer.
  const std::vector<std::unique_ptr<CORVBone>> &Bones;

  // An index out of range or a null bone gets the key of a root. No 32-bit bone index equals that
  // key, so such entries never turn up as somebody's child.
  std::uint64_t Key(std::uint32_t index) const {
    return index < Bones.size() && Bones[index]
               ? ParentKey(*Bones[index])
               : std::numeric_limits<std::uint64_t>::max();
  }
  // std::equal_range compares element with key and key with element, which is why both argument
  // orders exist.
  bool operator()(std::uint32_t a, std::uint64_t key) const {
    return Key(a) < key;
  }
  bool operator()(std::uint64_t key, std::uint32_t a) const {
    return key < Key(a);
  }
};

// The first key's value in the track, a later key of the same time
// replacing it.
template <class T>
void SetKey(CTypedAnimatedValue<T> &track, float time, const T &value) {
  auto [position, inserted] = track.InsertKey(time, value);
  if (!inserted)
    position->second = value;
}

// (p, 1) x M.
C3DVector TransformPoint(const C3DVector &p, const CMatrix4x4 &m) {
  // Points are row vectors, so row 3 holds the offset. The fourth column is ignored, which limits
  // this to affine matrices.
  return C3DVector(
      p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
      p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
      p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

// Adds the bone's scaling, rotation and translation tracks under its name;
// true when one of them was new. The rest transform's inverse I carries
// the keys from the bone's file space into the space of the bone tree.
bool AddBoneTracks(CPlainAnimation &animation, const CORVBone &bone,
                   const std::string &name, const CMatrix4x4 &inverseRest) {
  // Only the scale and rotation parts are needed on their own; translation keys go through the
  // whole matrix further down.
  float scale = 1.0f;
  CQuaternion rotation;
  C3DVector translation;
  DecomposeMatrix(inverseRest, scale, rotation, translation);

  // The sign of the scale and the half turn that makes up for a mirrored
  // pair of axes come from the first scaling key.
  bool positive = true;
  CQuaternion correction;
  const std::vector<SScalingKey> &scalings = bone.ScalingKeys.Get();
  if (!scalings.empty()) {
    const C3DVector &s = scalings.front().Scaling;
    // A track holds one float per key, so mirroring has to be split into a sign and a half turn. A
    // first key (1, 1, -1) has a negative product, so m is -1 and m * s is (-1, -1, 1): x and y
    // are the negative pair, the half turn is about z, and the negated scale restores (1, 1, -1).
    // For (-1, -1, -1), m * s is all positive and the sign alone is enough.
    positive = s.y * s.x * s.z > 0.0f;
    const float m = positive ? 1.0f : -1.0f;
    if (m * s.x < 0.0f && m * s.y < 0.0f)
      correction = CQuaternion(0.0f, 0.0f, 1.0f, 0.0f);
    else if (m * s.x < 0.0f && m * s.z < 0.0f)
      correction = CQuaternion(0.0f, 1.0f, 0.0f, 0.0f);
    else if (m * s.y < 0.0f && m * s.z < 0.0f)
      correction = CQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  }

  auto scaling = std::make_unique<CTypedAnimatedValue<float>>();
  for (const SScalingKey &key : scalings) {
    const C3DVector &k = key.Scaling;
    // The three axes are averaged into one uniform scale: (1, 2, 3) with a rest scale of 0.5 gives
    // 1. The absolute values drop each key's own signs, so the first key's sign holds for the
    // whole track.
    float value =
        (std::fabs(k.x) + std::fabs(k.y) + std::fabs(k.z)) / 3.0f * scale;
    SetKey(*scaling, float(key.nTime), positive ? value : -value);
  }
  auto rotations = std::make_unique<CTypedAnimatedValue<CQuaternion>>();
  // The order matters: the correction belongs to the scaling and so comes before the key's
  // rotation, and the rest rotation comes last.
  for (const SRotationKey &key : bone.RotationKeys.Get())
    SetKey(*rotations, float(key.nTime),
           CQuaternion::Concatenate(
               CQuaternion::Concatenate(correction, key.Rotation), rotation));
  auto translations = std::make_unique<CTypedAnimatedValue<C3DVector>>();
  for (const STranslationKey &key : bone.TranslationKeys.Get())
    SetKey(*translations, float(key.nTime),
           TransformPoint(key.Translation, inverseRest));

  // Tracks are handed over even when the bone has no keys of that kind.
  bool added = animation.AddAnimatedValue(name + "Scaling", std::move(scaling));
  // The call stands left of the || so that it runs even when an earlier track was already new;
  // swapped, short-circuiting would drop this track.
  added = animation.AddAnimatedValue(name + "Rotation", std::move(rotations)) ||
          added;
  added = animation.AddAnimatedValue(name + "Translation",
                                     std::move(translations)) ||
          added;
  return added;
}

} // namespace

bool BuildModelSkeleton(CModelDefinition &definition) {
  // The three lookups come before any change, so a false return leaves the definition as it was. A
  // missing component and one of the wrong class both end up as null here.
  auto *transformation =
      dynamic_cast<CTransformationLibrary *>(ResolveComponentPath(
          &definition, CComponentPath("Model/BaseShader/Transformation")));
  auto *folder =
      dynamic_cast<CParentComponent *>(FindChild(&definition, "Definition"));
  auto *model =
      dynamic_cast<CParentComponent *>(FindChild(&definition, "Model"));
  if (!transformation || !folder || !model)
    return false;
  CUpdateScope scope;

  auto skeleton = std::make_unique<CPlainParentComponent>("Skeleton");
  skeleton->AddChild(std::make_unique<CBone>("RootBone"));
  skeleton->AddChild(std::make_unique<CPlainAnimation>("Animation"));
  // The paths inside the skeleton go through "Parent" to siblings, so they depend on the names
  // given here. The texture reads the image, the image reads the skeletal animation, and that
  // reads the root bone and the key tracks.
  skeleton->AddChild(std::make_unique<CSkeletalAnimation>(
      "SkeletalAnimation", "Parent/RootBone", "Parent/Animation", 1.0f));
  auto image = std::make_unique<CAnimationImage>("AnimationImage");
  image->AddReferenceString("Animation", "Parent/SkeletalAnimation");
  image->AddChild(
      std::make_unique<CAnimationImageTimeRange>("AnimationImageTimeRange"));
  skeleton->AddChild(std::move(image));
  auto texture = std::make_unique<C2DTexture>("AnimationTexture");
  texture->AddReferenceString("Device", "/Engine/Device");
  texture->AddReferenceString("Image", "Parent/AnimationImage");
  texture->AddChild(std::make_unique<C2DTextureSize>("Size"));
  skeleton->AddChild(std::move(texture));
  skeleton->AddChild(std::make_unique<CSampler>(
      "AnimationSampler", CComponentPath("Parent/AnimationTexture"),
      SVectorType::FromWord(0x0003)));
  folder->AddChild(std::move(skeleton));

  // Seen from Model/Skeleton, the path climbs to Model, then to the model definition, and down to
  // the skeleton just added to its Definition folder.
  model->AddChild(std::make_unique<CPathInstantiator>(
      "Skeleton", CComponentPath("Parent/Parent/Definition/Skeleton")));

  // These paths start at Model/BaseShader/Transformation, so two steps up is Model. They therefore
  // reach the skeleton instance made above, not the one in the Definition folder.
  transformation->AddReferenceString(
      "AnimationTextureTimeRange",
      "Parent/Parent/Skeleton/AnimationImage/AnimationImageTimeRange");
  transformation->AddReferenceString(
      "AnimationTextureSize", "Parent/Parent/Skeleton/AnimationTexture/Size");
  transformation->AddReferenceString(
      "AnimationTextureSampler",
      "Parent/Parent/Skeleton/AnimationSampler/SamplerData");
  transformation->AddReferenceString("ObjectToWorldSpace", "ModelToWorldSpace");
  return true;
}

// The result runs parallel to the bone list, null bones included, so a bone index also finds its
// name. Bone names prefix the track names in one shared animation, so a duplicate would make two
// bones' tracks collide.
std::vector<std::string>
MakeModelBoneNames(const std::vector<std::unique_ptr<CORVBone>> &bones) {
  std::vector<std::string> names(bones.size());
  std::set<std::string> taken;
  for (std::size_t i = 0; i < bones.size(); ++i) {
    std::string name =
        bones[i] ? MakeValidComponentName(bones[i]->Name.Get()) : std::string();
    // With "Arm" at indices 0 and 4, the second becomes "Arm_4"; were that taken as well, another
    // pass would make it "Arm_4_4".
    while (!IsValidComponentName(name) || IsNumberedName(name, "Child") ||
           taken.count(name))
      name += "_" + std::to_string(i);
    taken.insert(name);
    names[i] = std::move(name);
  }
  return names;
}

// Returns the number of bones attached, which is 0 when the animation is missing, the index is out
// of range or the names don't match the bones in number. The children list must already be ordered
// by parent key with roots last, because it is searched by bisection.
std::uint32_t
BuildModelSkeletonAnimation(CModelDefinition &definition, CBone &parent,
                            std::uint32_t boneIndex,
                            const std::vector<std::unique_ptr<CORVBone>> &bones,
                            const std::vector<std::uint32_t> &children,
                            const std::vector<std::string> &names) {
  auto *animation = dynamic_cast<CPlainAnimation *>(ResolveComponentPath(
      &definition, CComponentPath("Definition/Skeleton/Animation")));
  if (!animation || boneIndex >= bones.size() || names.size() != bones.size())
    return 0;
  CUpdateScope scope;

  // Top down, without recursion: each bone joins its parent before its
  // children are made.
  struct SStep {
    CBone *Parent;
    std::uint32_t Bone;
  };
  std::vector<SStep> pending{{&parent, boneIndex}};
  std::uint32_t built = 0;
  bool changed = false;
  while (!pending.empty()) {
    const SStep step = pending.back();
    pending.pop_back();
    const CORVBone *chunk =
        step.Bone < bones.size() ? bones[step.Bone].get() : nullptr;
    // Skipping a bone here, or at a later continue, drops its whole subtree, since children are
    // queued only after their parent was attached.
    if (!chunk || chunk->MeshToBoneMatrices.Get().empty())
      continue;
    // R = inverse(M_B) x M_C, or inverse(M_B) for a root.
    CMatrix4x4 rest = chunk->MeshToBoneMatrices.Get().front();
    if (!InvertAffineMatrix(rest))
      continue;
    const std::uint32_t parentIndex = chunk->ParentIndex.Get();
    // With pure translations, M_B moving by -5 and the parent's M_C by -3, the inverse moves by 5
    // and the product by 2, the bone's offset from its parent. A parent without a matrix leaves
    // the bone treated like a root.
    if (!IsModelRootBoneParent(parentIndex) && parentIndex < bones.size() &&
        bones[parentIndex] &&
        !bones[parentIndex]->MeshToBoneMatrices.Get().empty())
      rest = CMatrix4x4::Multiply(
          rest, bones[parentIndex]->MeshToBoneMatrices.Get().front());
    CMatrix4x4 inverseRest = rest;
    InvertAffineMatrix(inverseRest);

    const std::string &name = names[step.Bone];
    auto bone = std::make_unique<CBone>(name, rest);
    // Taken before the move, because the children need the bone after the unique_ptr has given it
    // up. It is used only once the parent has accepted the bone.
    CBone &created = *bone;
    if (!step.Parent->AddChildBone(std::move(bone)))
      continue;
    ++built;
    changed = AddBoneTracks(*animation, *chunk, name, inverseRest) || changed;

    // The children: the bones whose parent index is this bone's index.
    const auto range =
        std::equal_range(children.begin(), children.end(),
                         std::uint64_t{step.Bone}, SByParent{bones});
    // Pushed from last to first, since the stack pops the newest entry: children 4 and 7 are
    // pushed as 7, 4 and built as 4, 7.
    for (auto child = range.second; child != range.first;)
      pending.push_back({&created, *--child});
  }
  // Marked once after the whole subtree, and only when some track was new, not once per bone.
  if (changed)
    animation->MarkChanged();
  return built;
}

// AnimationCopyTest.cpp: the registration of the animation classes and deep
// copies of the animation components through binary archives.
#include "model/AnimatedValue.h"
#include "model/Animation.h"
#include "model/AnimationImage.h"
#include "model/AnimationImageTimeRange.h"
#include "model/Bone.h"
#include "model/SkeletalAnimation.h"

#include "framework/UpdateManager.h"

#include "persistence/DeepCopy.h"

#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <typeindex>

namespace {

// Sends animation components through CopyThroughBinaryArchive and compares the copies with their
// sources, and also checks the type registry and the element names in the XML archive. Copy hands
// each object over as a CComponent pointer, so the concrete type has to come back out of the
// archive, and a dynamic_cast then confirms it. A null result means that nothing, or another type,
// was loaded, which is why the tests assert on the pointer before they read a field.
template <class T> std::unique_ptr<T> Copy(const T &object) {
  const CComponent *pointer = &object;
  std::unique_ptr<CComponent> copy(CopyThroughBinaryArchive(pointer));
  auto *typed = dynamic_cast<T *>(copy.get());
  // Ownership passes to the returned pointer only when the cast succeeds. Otherwise `copy` still
  // owns the object and destroys it, and the caller gets null.
  if (typed)
    copy.release();
  return std::unique_ptr<T>(typed);
}

TEST(AnimationRegistry, HoldsTheEightClassesOnce) {
  const std::vector<std::type_index> classes = {
      typeid(CTypedAnimatedValue<float>),
      typeid(CTypedAnimatedValue<C3DVector>),
      typeid(CTypedAnimatedValue<CQuaternion>),
      typeid(CPlainAnimation),
      typeid(CSkeletalAnimation),
      typeid(CAnimationImage),
      typeid(CAnimationImageTimeRange),
      typeid(CBone)};
  for (const std::type_index &type : classes) {
    int count = 0;
    // Each comparison adds 0 or 1, so a class that was never registered gives 0 and one registered
    // twice gives 2. Both fail the check for exactly 1.
    for (const CRegisteredTypeBase *entry : CRegisteredTypeBase::GetRegistry())
      count += std::type_index(entry->GetRegisteredType()) == type;
    EXPECT_EQ(count, 1) << type.name();
  }
}

TEST(AnimationCopies, KeepTheirFields) {
  CUpdateScope scope;
  const CSkeletalAnimation skeletal("Walk", "Parent/RootBone",
                                    "Parent/Animation", 0.25f);
  auto skeletalCopy = Copy(skeletal);
  ASSERT_NE(skeletalCopy, nullptr);
  EXPECT_EQ(skeletalCopy->GetName(), "Walk");
  EXPECT_EQ(skeletalCopy->GetMaxTranslationKeyDistance(), 0.25f);

  CPlainAnimation plain("Animation");
  auto track = std::make_unique<CTypedAnimatedValue<float>>();
  track->InsertKey(1.0f, 2.0f);
  plain.AddAnimatedValue("AScaling", std::move(track));
  auto plainCopy = Copy(plain);
  ASSERT_NE(plainCopy, nullptr);
  ASSERT_EQ(plainCopy->GetAnimatedValueMap().size(), 1u);
  float first = 0, last = 0;
  EXPECT_TRUE(plainCopy->GetAnimatedValueMap().begin()->second->GetTimeRange(
      first, last));
  // The track holds the single key (time 1, value 2), so its range has to start at 1. A copy that
  // lost the key could not report that time.
  EXPECT_EQ(first, 1.0f);

  CAnimationImage image("Image");
  image.BeginTime = 0.5f;
  image.EndTime = 2.0f;
  image.StepTime = 0.25f;
  CMatrix4x4 matrix;
  // Row 3 holds the translation. Setting x to 4 makes "Arm" differ from the default matrix of
  // "Leg", so a copy that swapped or reset the matrices fails the list comparison below.
  matrix.m[3][0] = 4.0f;
  image.AddTransformation("Arm", matrix);
  image.AddTransformation("Leg", CMatrix4x4());
  auto imageCopy = Copy(image);
  ASSERT_NE(imageCopy, nullptr);
  EXPECT_EQ(imageCopy->BeginTime, 0.5f);
  EXPECT_EQ(imageCopy->EndTime, 2.0f);
  EXPECT_EQ(imageCopy->StepTime, 0.25f);
  EXPECT_EQ(imageCopy->GetTransformations(), image.GetTransformations());

  const CAnimationImageTimeRange range("Range");
  auto rangeCopy = Copy(range);
  ASSERT_NE(rangeCopy, nullptr);
  EXPECT_EQ(rangeCopy->GetName(), "Range");

  CBone bone("Arm", matrix);
  // The child is owned by the bone and has to travel with it: the copy must list one element named
  // "Hand".
  bone.AddChildBone(std::make_unique<CBone>("Hand"));
  auto boneCopy = Copy(bone);
  ASSERT_NE(boneCopy, nullptr);
  EXPECT_EQ(boneCopy->GetRestingBoneToParentSpace(), matrix);
  EXPECT_EQ(boneCopy->GetElementCount(), 1u);
  EXPECT_EQ(boneCopy->GetChildName(0), "Hand");
}

TEST(AnimationImageArchive, NamesTheTransformationPairs) {
  CUpdateScope scope;
  CAnimationImage image("AnimationImage");
  image.AddTransformation("Arm", CMatrix4x4());
  std::ostringstream stream;
  {
    // The archive lives in its own block because its destructor writes the closing XML tags. The
    // stream is complete only after that.
    boost::archive::polymorphic_xml_oarchive archive(stream);
    const CAnimationImage &object = image;
    // XML archives need a name for each value, hence the name-value pair.
    archive << boost::serialization::make_nvp("Image", object);
  }
  const std::string xml = stream.str();
  // Several names are searched without the closing bracket, because Boost may put attributes such
  // as a class id inside the tag. "<count>1<" pins the list to the one pair added above.
  for (const char *name :
       {"<BeginTime>", "<EndTime>", "<StepTime>", "<vTransformation",
        "<count>1<", "<item", "<first", "<second", "<_44>"})
    EXPECT_NE(xml.find(name), std::string::npos) << name;
}

} // namespace

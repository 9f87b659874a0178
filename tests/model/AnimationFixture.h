// AnimationFixture.h: the skeleton tree of the bone and animation tests and
// the rotations and transforms their expectations are built from.
#ifndef GV_TESTS_MODEL_ANIMATIONFIXTURE_H
#define GV_TESTS_MODEL_ANIMATIONFIXTURE_H

#include "model/3DVector.h"
#include "model/Animation.h"
#include "model/Matrix4x4.h"
#include "model/Quaternion.h"

#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include "tests/support/LogCapture.h"

#include <memory>
#include <string>

namespace animationtest {

// The rotation by `angle` radians about the unit axis (ax, ay, az).
CQuaternion AxisAngle(float ax, float ay, float az, float angle);

// Scale s, then the rotation q, then the translation t, for row vectors.
CMatrix4x4 MakeTransform(float s, const CQuaternion &q, const C3DVector &t);

// The point p transformed by m (a row vector times m).
C3DVector TransformPoint(const C3DVector &p, const CMatrix4x4 &m);

// The component written through the polymorphic text archive and read back
// through the engine's text input archive (null when nothing was read).
std::unique_ptr<CComponent> TextRoundTrip(const CComponent &component);

// A root with the folder "/Skeleton"; Populate adds the fixture's own
// children in the same update.
class SkeletonTest : public testsupport::LogCaptureTest {
protected:
  void SetUp() override;
  void TearDown() override;
  virtual void Populate() {}
  CContext *ContextAt(const std::string &path);

  std::unique_ptr<CRoot> root;
  CPlainParentComponent *skeleton = nullptr;
};

// The skeleton with the plain animation "/Skeleton/Animation".
class AnimatedSkeletonTest : public SkeletonTest {
protected:
  void Populate() override;

  CPlainAnimation *animation = nullptr;
};

} // namespace animationtest

#endif

// AnimationFixture.cpp: the skeleton tree and the transforms of the bone and
// animation tests.
#include "tests/model/AnimationFixture.h"

#include "framework/UpdateManager.h"

#include "persistence/Archive.h"
#include "persistence/ArchiveBounds.h"

#include "tests/support/ContextTree.h"

#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <cmath>
#include <sstream>

namespace animationtest {

// Builds the rotations, matrices and component tree that the bone and animation tests share. The
// math helpers follow the row-vector convention, with the translation in row 3, so MakeTransform
// and TransformPoint can be used together. SetUp creates the root and the skeleton folder and then
// calls the virtual Populate, where a derived fixture adds its own children. The raw pointers kept
// by the fixtures refer to components owned by the tree under `root`.
CQuaternion AxisAngle(float ax, float ay, float az, float angle) {
  const float s = std::sin(angle / 2.0f);
  return CQuaternion(ax * s, ay * s, az * s, std::cos(angle / 2.0f));
}

CMatrix4x4 MakeTransform(float s, const CQuaternion &q, const C3DVector &t) {
  CMatrix4x4 m;
  // Each row is the image of one scaled unit axis. With s = 2 and no rotation the rows are (2, 0,
  // 0), (0, 2, 0) and (0, 0, 2). The fourth column keeps what the default constructor put there.
  const C3DVector rows[3] = {CQuaternion::RotateVector(q, C3DVector(s, 0, 0)),
                             CQuaternion::RotateVector(q, C3DVector(0, s, 0)),
                             CQuaternion::RotateVector(q, C3DVector(0, 0, s))};
  m.m[0][0] = rows[0].x, m.m[0][1] = rows[0].y, m.m[0][2] = rows[0].z;
  m.m[1][0] = rows[1].x, m.m[1][1] = rows[1].y, m.m[1][2] = rows[1].z;
  m.m[2][0] = rows[2].x, m.m[2][1] = rows[2].y, m.m[2][2] = rows[2].z;
  m.m[3][0] = t.x, m.m[3][1] = t.y, m.m[3][2] = t.z;
  return m;
}

C3DVector TransformPoint(const C3DVector &p, const CMatrix4x4 &m) {
  // The point counts as having w = 1, so row 3 is added in full. The fourth column is ignored and
  // nothing is divided by w.
  return C3DVector(
      p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
      p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
      p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
}

std::unique_ptr<CComponent> TextRoundTrip(const CComponent &component) {
  std::stringstream stream;
  {
    boost::archive::polymorphic_text_oarchive archive(stream);
    // Both archives register the types before the pointer passes through. Boost numbers classes in
    // the order of registration, so the writing and the reading side have to register alike.
    RegisterAllTypes(archive);
    const CComponent *pointer = &component;
    archive << pointer;
  }
  CComponent *loaded = nullptr;
  {
    CTextInputArchive archive(stream);
    RegisterAllTypes(archive);
    archive >> loaded;
  }
  return std::unique_ptr<CComponent>(loaded);
}

void SkeletonTest::SetUp() {
  LogCaptureTest::SetUp();
  root = std::make_unique<CRoot>("Root");
  CUpdateScope scope;
  skeleton = testsupport::AddChildTo(
      *root, std::make_unique<CPlainParentComponent>("Skeleton"));
  // Populate runs while `scope` is still open and after `skeleton` is set, so overrides may add
  // children to it.
  Populate();
}

void SkeletonTest::TearDown() {
  // The tree goes first, while the log capture of the base class is still set up. `skeleton` and
  // any child pointers dangle from here on.
  root.reset();
  LogCaptureTest::TearDown();
}

CContext *SkeletonTest::ContextAt(const std::string &path) {
  return testsupport::FindContextAt(*root, path);
}

void AnimatedSkeletonTest::Populate() {
  animation = testsupport::AddChildTo(
      *skeleton, std::make_unique<CPlainAnimation>("Animation"));
}

} // namespace animationtest

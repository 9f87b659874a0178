// LibraryArchiveTest.cpp: deep copies and archives of the library classes.
#include "tests/library/support/TreeDump.h"
#include "tests/support/ComponentArchives.h"

#include "library/Camera.h"
#include "library/CameraDefinition.h"
#include "library/LightLibrary.h"
#include "library/ScatteringIntegrator.h"
#include "library/TransformationLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

// Each row pairs a class name with a factory. The factory makes a new instance on each call, owned
// by the caller, so no row shares state with another.
std::vector<librarytest::SArchiveRow> LibraryRows() {
  return {
      {"TransformationLibrary",
       [] {
         return std::make_unique<CTransformationLibrary>("Transformation");
       }},
      {"LightLibrary", [] { return std::make_unique<CLightLibrary>("Light"); }},
      {"CameraDefinition",
       [] { return std::make_unique<CCameraDefinition>("Base"); }},
      {"Camera",
       [] {
         CMatrix4x4 position;
         // Row 3 of the matrix holds the translation. A nonzero entry makes the camera's matrix
         // differ from a default one.
         position.m[3][0] = 4.0f;
         return std::make_unique<CCamera>("Camera", position, 1.0f, 1.5f, 1.0f,
                                          100.0f);
       }},
      {"ScatteringIntegrator",
       [] {
         auto integrator = std::make_unique<CScatteringIntegrator>(
             "DirectionalLightScatteringIntegrator");
         SetupScatteringIntegrator(
             *integrator, CComponentPath("/World/DefaultRoom/DirectionalLight"),
             ORVSIT_PREFILTERED_CONVOLUTION_8, ORVSSMBD_10_BIT, SSize{64, 32},
             false, false, 4);
         // Added by hand on top of what the setup call creates, so the row also covers a reference
         // given by the user.
         integrator->AddReferenceString("MomentBias",
                                        "/Engine/ScatteringMomentBias");
         return integrator;
       }},
  };
}

} // namespace

TEST(LibraryArchives, DeepCopiesAndRoundTripsKeepClassAndChildren) {
  librarytest::ExpectRowsCopyAndRoundTrip(LibraryRows());
}

TEST(LibraryArchives, FixedPathClassesStoreNoPath) {
  const CTransformationLibrary transformation("Transformation");
  const CLightLibrary light("Light");
  // The casts give both list elements the same pointer type, without which the loop's list could
  // not be deduced.
  for (const CComponent *component :
       {static_cast<const CComponent *>(&transformation),
        static_cast<const CComponent *>(&light)}) {
    // These classes take only a name here and supply their path themselves, so neither the path
    // nor its tag may appear in the XML.
    const std::string xml = testsupport::WriteXml(component);
    EXPECT_EQ(xml.find("ShaderLibrary"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("<Path"), std::string::npos) << xml;
  }
  const CCamera camera("Camera", CMatrix4x4(), 1.0f, 1.0f, 1.0f, 10.0f);
  // The counterpart: a camera does write the path of its definition.
  EXPECT_NE(testsupport::WriteXml(&camera).find("/Definition/Camera/Base"),
            std::string::npos);
}

// CompilingCamera.cpp: a camera on identity matrices.
#include "tests/demo/support/CompilingCamera.h"

#include "library/CameraDefinition.h"

#include "render/ConstantManager.h"

#include "framework/Constant.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <memory>

namespace demotest {

// Builds a folder holding the camera, its constant manager and one identity constant, then hangs
// the finished folder under the root. The references are absolute path strings, so they may be
// added before the components they name exist. The root takes ownership of everything.
void AddCompilingCamera(CRoot &root) {
  CUpdateScope scope;
  auto folder = std::make_unique<CPlainParentComponent>("CompilingCamera");
  auto camera = std::make_unique<CCameraDefinition>();
  camera->SetName("Camera");
  camera->AddReferenceString("ConstantManager",
                             "/CompilingCamera/ConstantManager");
  for (const char *matrix :
       {"ViewToWorldSpace", "ViewToProjectionSpace", "WorldToViewSpace",
        "WorldToProjectionSpace", "WorldSpaceCameraPosition"})
    camera->AddReferenceString(matrix, "/CompilingCamera/Identity");
  folder->AddChild(std::move(camera));
  folder->AddChild(std::make_unique<CConstantManager>("ConstantManager"));
  CMatrixValue<4, 4, 4> identity;
  // Only the diagonal is written; the other twelve elements stay as the matrix's default
  // constructor leaves them.
  for (std::uint32_t i = 0; i != 4; ++i)
    identity.At(i, i) = 1.0f;
  folder->AddChild(
      std::make_unique<CConstant<CMatrixValue<4, 4, 4>>>("Identity", identity));
  root.AddChild(std::move(folder));
}

} // namespace demotest

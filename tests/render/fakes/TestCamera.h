// TestCamera.h: a camera definition's stand-in for the renderer tests and
// benchmarks: its context is the camera context, its bindings those the
// camera context reads.
#ifndef GV_TESTS_RENDER_FAKES_TESTCAMERA_H
#define GV_TESTS_RENDER_FAKES_TESTCAMERA_H

#include "render/ConstantManagerContext.h"
#include "render/Renderer.h"

#include "framework/DataSourceContext.h"
#include "framework/PlainParentComponent.h"

#include <string>

// Binds "ConstantManager" (a reference to "/Engine/ConstantManager") and
// the children "ViewToWorldSpace" and "ViewToProjectionSpace". Not
// archived.
class CTestCamera : public CPlainParentComponent {
public:
  class CTestCameraTable : public CBindingTable {
  public:
    CTestCameraTable()
        : CBindingTable(&CComponent::GetStaticBindingTable()),
          ConstantManager("ConstantManager", false, ORVCS_DEFINED, false),
          ViewToWorldSpace("ViewToWorldSpace", false, ORVCS_COMPILED, false),
          ViewToProjectionSpace("ViewToProjectionSpace", false, ORVCS_COMPILED,
                                false) {
      AddBinding(&ConstantManager);
      AddBinding(&ViewToWorldSpace);
      AddBinding(&ViewToProjectionSpace);
    }
    CTypedBinding<CConstantManagerContext, CComponent> ConstantManager;
    CTypedBinding<CDataSourceContext, CComponent> ViewToWorldSpace;
    CTypedBinding<CDataSourceContext, CComponent> ViewToProjectionSpace;
  };

  explicit CTestCamera(const std::string &name) : CPlainParentComponent(name) {
    AddReferenceString("ConstantManager", "/Engine/ConstantManager");
  }
  const CBindingTable &GetBindingTable() const override {
    static CTestCameraTable table;
    return table;
  }
  // A new CCameraContext.
  CContext *CreateContext() override { return new CCameraContext(); }
};

#endif

// StandardShaderAndWorld.cpp: the shadow definitions and the
// participating-media definitions of the default engine tree, with the
// world's participating medium.
#include "library/ApplicationData.h"

#include "library/ParticipatingMedia.h"

#include "framework/Define.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"

#include "foundation/VectorValue.h"

#include <memory>
#include <string>

namespace {

CParentComponent &Branch(CRoot &root, const std::string &name) {
  return *static_cast<CParentComponent *>(FindChild(&root, name));
}

} // namespace

void CApplicationData::BuildShaderDefinitions() {
  Branch(*pRoot, "Definition")
      .AddChild(std::make_unique<CPlainParentComponent>("Shadow"));

  // The thread-group sizes of the prefix-sum compute passes.
  CParentComponent &engine = Branch(*pRoot, "Engine");
  engine.AddChild(std::make_unique<CDefine<CVectorValue<3, 2>>>(
      "PrefixSumThreadGroupSizeHorizontal", CVectorValue<3, 2>{1u, 32u, 1u}));
  engine.AddChild(std::make_unique<CDefine<CVectorValue<3, 2>>>(
      "PrefixSumThreadGroupSizeVertical", CVectorValue<3, 2>{32u, 1u, 1u}));
}

void CApplicationData::BuildViewAndWorld() {
  auto *media = new CPlainParentComponent("ParticipatingMedia");
  Branch(*pRoot, "Definition").AddChild(std::unique_ptr<CComponent>(media));
  media->AddChild(BuildParticipatingMediaDefinition());

  Branch(*pRoot, "World")
      .AddChild(std::make_unique<CParticipatingMedia>("ParticipatingMedia"));
}

// 2DShaderDefinition.cpp: building the 2D sprite shader.
#include "library/2DShaderDefinition.h"

#include "library/2DLibrary.h"
#include "library/ShaderLibraryBuilding.h"

#include "render/ShaderOutput.h"

#include "function/FunctionDefinition.h"

#include "framework/Constant.h"
#include "framework/PathInstantiator.h"

// Assembles the sprite shader as a tree of components that refer to one another by name. Position
// comes out of the library instance, while "FragmentColor", which is not set here, feeds the alpha
// function. Position, colour and discard flag meet in the "Default" output at the end, so renaming
// a reference string on one side breaks the link.
std::unique_ptr<CShaderPack> Build2DShader() {
  auto shader = std::make_unique<CShaderPack>("_2DShader");
  CShaderPack &s = *shader;

  s.AddChild(std::make_unique<CConstant<CVectorValue<4, 4>>>(
      "SpriteSpacePositionTransformation",
      CVectorValue<4, 4>{1.0f, 1.0f, 0.0f, 0.0f}));
  s.AddChild(std::make_unique<CConstant<CVectorValue<2, 4>>>(
      "SpriteSpaceCenter", CVectorValue<2, 4>{0.0f, 0.0f}));
  s.AddChild(std::make_unique<CConstant<CScalarValue<4>>>(
      "SpriteRotation", CScalarValue<4>(0.0f)));
  // The library finds the names it leaves open in this shader.
  auto library = std::make_unique<C2DLibrary>();
  // Must precede the move into the shader, which leaves this pointer empty.
  library->AddParentBaseReference(0);
  s.AddChild(std::move(library));
  // Lifts the library's result to shader level, where the output names it without the library's
  // path.
  s.AddReferenceString("ProjectionSpacePosition",
                       "_2DLibrary/ProjectionSpacePosition");

  // The function's input is called "Color", so this reference ties it to the shader's
  // "FragmentColor".
  AddFunction(s, "GetAlpha", "/Definition/Function/Colors/GetAlpha")
      .AddReferenceString("Color", "FragmentColor");
  s.AddReferenceString("Alpha", "GetAlpha/OutAlpha");
  AddStageSetting(AddFunction(s, "DiscardTransparentPixel",
                              "/Definition/Function/Colors/"
                              "DiscardTransparentPixel"),
                  "Fragment");
  s.AddReferenceString("DiscardPixel",
                       "DiscardTransparentPixel/OutDiscardPixel");

  auto outputs = std::make_unique<CPathInstantiator>(
      "ShaderOutputCollection",
      CComponentPath("/Definition/ShaderOutputCollection/TNLOutput"));
  // "Parent/Parent" climbs from "Default" through "ShaderOutputCollection" to the shader, which
  // holds "ProjectionSpacePosition" and "DiscardPixel".
  outputs->AddChild(std::make_unique<CShaderOutput>(
      "Default", CComponentPath("Parent/Parent"),
      CComponentPath("ProjectionSpacePosition"),
      CComponentPath("FragmentColor"), CComponentPath("DiscardPixel"),
      CComponentPath("ShaderPack/Pipeline")));
  s.AddChild(std::move(outputs));
  return shader;
}

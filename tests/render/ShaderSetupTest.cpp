// ShaderSetupTest.cpp: a shader setup keeps its GPU shader and copies of
// the value and function lists it was given.
#include "render/ShaderSetup.h"

#include "tests/render/fakes/FakeFactoryContexts.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ShaderSetup, KeepsTheShaderAndCopiesTheLists) {
  CFakeGPUShader shader;
  int values[3] = {};
  int functions[2] = {};
  std::vector<const CValue *> valueList = {
      reinterpret_cast<const CValue *>(&values[0]), nullptr,
      reinterpret_cast<const CValue *>(&values[2])};
  std::vector<CFunctionContext *> functionList = {
      reinterpret_cast<CFunctionContext *>(&functions[0]),
      reinterpret_cast<CFunctionContext *>(&functions[1])};
  CShaderSetup setup(&shader, valueList, functionList);
  const std::vector<const CValue *> expectedValues = valueList;
  const std::vector<CFunctionContext *> expectedFunctions = functionList;
  valueList.clear();
  functionList.pop_back();
  EXPECT_EQ(setup.GetGPUShader(), &shader);
  EXPECT_EQ(setup.GetValues(), expectedValues);
  EXPECT_EQ(setup.GetFunctionContexts(), expectedFunctions);
}

} // namespace

// StandardShaderCheck.h: the check that the standard shaders of the
// default engine tree compile on either back end from a given set
// of HLSL function libraries, and that one frame draws them without a
// validation problem.
#ifndef GV_TESTS_LIBRARY_SUPPORT_STANDARDSHADERCHECK_H
#define GV_TESTS_LIBRARY_SUPPORT_STANDARDSHADERCHECK_H

#include "library/ApplicationData.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class CBatch;
class CPlainParentComponent;

namespace testsupport {
class LogCapture;
}

namespace librarytest {

// The shader outputs the check compiles, as absolute paths.
extern const char *const kStandardShaderOutputs[7];

// A mesh of the default model layout: position, normal and texture
// coordinates, eight floats a vertex; 16-bit indices of a triangle list.
struct SCheckModelMesh {
  std::vector<float> Vertices;
  std::vector<std::uint16_t> Indices;
};

// Writes the mesh into the files <fileStem>.vtx and <fileStem>.idx of the
// working directory and returns the model-like subtree of that name that
// draws it: "BaseShader" (instance of /Definition/Model/BaseShader with its
// "Transformation"), "VertexFormat", "Mesh" (the files through
// "/Resource/WorkingDirectory", one index set of every index) and
// "Material/Material0/Shader" (instance of /Definition/Model/MaterialShader
// with the constant "CosineLobePower" 16).
std::unique_ptr<CPlainParentComponent>
BuildCheckModel(const std::string &name, const SCheckModelMesh &mesh,
                const std::string &fileStem);

// The batch of that name drawing the model subtree at the absolute path
// with the shader at the absolute path; its superset is its parent.
std::unique_ptr<CBatch> BuildCheckBatch(const std::string &name,
                                        const std::string &model,
                                        const std::string &shader);

// Adds to the data object's tree, inside the caller's update scope, what
// draws the standard shaders:
//   /World/Model            a model-like subtree: "BaseShader" (instance of
//                           /Definition/Model/BaseShader), "VertexFormat"
//                           (MeshSpacePosition, MeshSpaceNormal, TexCoord0
//                           from the file "ShaderCheckModel.vtx"), "Mesh"
//                           and "Material/Material0/Shader" (instance of
//                           /Definition/Model/MaterialShader)
//   /View/BatchSet/Scene    "MaterialBatch" and "BaseBatch" drawing them
//   /World/Text             a CTextBlock, /World/Plot a CPlot with a CGraph
//   /World/SceneTarget      the scene renderer's colour target
//   /World/Effect           a CPostProcessingEffect reading the scene
//                           renderer's colour and depth
// and points "/View/Renderer/WorkloadBeforeHUD" at the effect's workload;
// a "/Engine/RenderTargetManager" (AddProgramComponents) then lists the
// scene renderer, the effect and the HUD.
// Writes the model's vertex and index files into the working directory.
void AddStandardShaderInstances(CRoot &root);

// In a working directory made current by the caller: fills it from the
// library directory (PrepareWorkingDirectory), builds the data object's
// default tree with the program's components and the instances above in one
// update scope, and then expects, through GoogleTest, that nothing was
// logged as a warning or error, that every output of kStandardShaderOutputs
// reaches ORVCS_COMPILED with nothing logged, and that one frame records a
// draw for each of the seven batches, each without a validation problem.
// The tree is the data object's: on the Direct3D 9 device when its
// Direct3D 11 flag is cleared, whose own record of draws is checked then.
// The tree stays in the data object.
void CheckStandardShaders(CApplicationData &data,
                          const std::filesystem::path &libraryDirectory,
                          const testsupport::LogCapture &log);

} // namespace librarytest

#endif

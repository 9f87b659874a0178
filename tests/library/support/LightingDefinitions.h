// LightingDefinitions.h: the lighting definitions at their standard paths
// in the host tree of the shader library tests.
#ifndef GV_TESTS_LIBRARY_SUPPORT_LIGHTINGDEFINITIONS_H
#define GV_TESTS_LIBRARY_SUPPORT_LIGHTINGDEFINITIONS_H

namespace librarytest {

class CLibraryHost;

// Adds, in one update scope, as the default engine tree places them:
//   /Definition/BRDF/Diffuse, CosineLobe, TorranceSparrow
//   /Engine/IdealSupportedBRDF
//   /Definition/LightSource/IdealLight, PointLightBase, DirectionalLight,
//     PointLight, SpotLight, CombinedLight/CombinedLight0..7
//   /Definition/ShaderLibrary/RadianceCombiner/RadianceCombiner0..4
//   /Definition/Shader/TNLShader, lit by "/World/DefaultRoom/LightSource"
//   /Definition/ParticipatingMedia/ParticipatingMedia
// The shader needs the host's shader libraries (AddShaderLibraries).
void AddLightingDefinitions(CLibraryHost &host);

} // namespace librarytest

#endif

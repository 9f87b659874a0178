// TNLShader.h: the transform-and-lighting shader, the standard shader of
// every lit, textured surface, and its fixed-path instance.
#ifndef GV_LIBRARY_TNLSHADER_H
#define GV_LIBRARY_TNLSHADER_H

#include "shader/ShaderPack.h"

#include "framework/PathInstantiator.h"

#include <memory>
#include <string>

// A new CShaderPack "TNLShader" lit by the light source (a combined light)
// at the path. It transforms the mesh through its "Transformation"
// (a CTransformationLibrary), lights it through "Light" (a CLightLibrary
// holding the light source as "LightSource"), weights the light's diffuse
// radiance with "DiffuseAlbedo", the output of "TexturePipeline", applies
// the absorption of the world's participating medium
// ("/World/ParticipatingMedia/ExtinctionCoefficient") and offers
// "ProjectionSpacePosition", "FragmentColor" and "DiscardPixel" to a shader
// output, and "Alpha", "DiffuseAlbedo", "OutgoingRadiance",
// "ReceivedRadiance" and "ViewRayLength" by name. An instance supplies the
// inputs of the transformation library and the texture stages. Components
// only; the caller owns the result and adds it below "/Definition/Shader".
std::unique_ptr<CShaderPack> BuildTNLShader(const CComponentPath &lightSource);

// An instance of "/Definition/Shader/TNLShader": the shader of models and
// their materials. No fields of its own; archives hold the
// CPathInstantiator part as "BaseType".
class CTNLShader : public CPathInstantiator {
public:
  explicit CTNLShader(const std::string &name = "TNLShader");
  ~CTNLShader() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CTNLShader)

#endif

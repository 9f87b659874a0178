// PostEffectDefinitions.h: the templates of the full-screen image passes:
// a renderer drawing one screen quad through a pixel shader, and a compute
// workload writing a read-write render target. Both read what a preceding
// workload rendered.
#ifndef GV_LIBRARY_POSTEFFECTDEFINITIONS_H
#define GV_LIBRARY_POSTEFFECTDEFINITIONS_H

#include "framework/PlainParentComponent.h"

class CShaderOutput;

#include <memory>

// A new "PostProcessingEffect": "Workload" (a CRenderer whose batch set
// draws the element "Default" of "/Definition/ShaderOutputCollection/
// _2DOutput"), "WorkloadDependency" on "SourceWorkload", "Batch" with its
// "BatchSetup" (blending off), "Shader" (the quad of
// "/Resource/VertexFormat/PlanarShape" in projection space and the colour
// "FragmentColor"), "ShaderOutput" (position and colour only), for both
// the source's render target 0 ("RenderTarget") and its depth-stencil
// texture ("DepthStencil") the size, texture coordinate and texel index
// ("Source" + kind + "Size", "...TexCoord", "...TexelIndex") with the
// functions behind them, and "SourceRenderTargetSampler" on the source's
// render target 0. The instance supplies "SourceWorkload",
// "RenderTargetCollection" and "FragmentColor" (a CPostProcessingEffect
// does). Components only; the caller owns the result.
std::unique_ptr<CPlainParentComponent> BuildPostProcessingEffect();

// A new "PostComputeEffect": "Workload" (a CComputeWorkload with the one
// task "ComputeTask0" dispatching "ThreadGroupCount" groups of the shader
// output "ComputeShader/ShaderOutputCollection/Default"),
// "WorkloadDependency" on "SourceWorkload", "ComputeShader" on the device's
// compute pipeline with its own collection, "ShaderOutput" feeding the
// compute stage's "ThreadGroupSize" and "ReadWriteTextureOutput" (index 0
// each) from "ThreadGroupSize" and "OutReadWriteTexture",
// "RenderTargetCollection" on "RenderTarget", the reference
// "ReadWriteTextureData" to that target's and "SourceRenderTargetSampler".
// The instance supplies "SourceWorkload", "RenderTarget",
// "ThreadGroupSize", "ThreadGroupCount" and "OutReadWriteTexture". The
// compute pipeline exists on the Direct3D 11 device only; a Direct3D 9 tree
// must not instantiate the template. Components only; the caller owns the
// result.
std::unique_ptr<CPlainParentComponent> BuildPostComputeEffect();

// The output "ShaderOutput" of a compute pass: the shader at
// "Parent/ComputeShader" through "ShaderPack/Pipeline", with the thread-group
// size "Parent/ThreadGroupSize". The caller adds its read-write outputs.
std::unique_ptr<CShaderOutput> MakeComputeShaderOutput();

#endif

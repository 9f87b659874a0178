// GlExecutor.h: the executor that carries out a Direct3D 11 device's calls
// on Mesa's OpenGL 4.5 (llvmpipe), in its own surfaceless EGL context.
//
// Conventions: glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE) puts NDC +y in
// memory row 0 and makes gl_FragCoord equal SV_Position, so uploads,
// viewports, scissors and read-back need no flips. Shaders are the layer's
// SPIR-V translated by SPIRV-Cross (ShaderTranslator.h), one separable
// program each, made at CreateShader and cached by SPIR-V; variants are
// made on first use and cached. Resources live as GlResource.h describes.
// 2- and 8-sample resources are backed by 4 GL samples; an 8-sample fetch
// reads sample i mod 4.
//
// Everything the executor notices that Direct3D would have done otherwise
// (GL debug messages, translation and link errors, reported extensions)
// goes to the device's diagnostic list.
#ifndef GV_PLATFORM_SRC_GL_GLEXECUTOR_H
#define GV_PLATFORM_SRC_GL_GLEXECUTOR_H

#include "platform/src/d3d11/Executor.h"

#include "platform/testing.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::gl {

// Null, with the reason in *error when given, when no OpenGL 4.5 core
// context can be had.
std::unique_ptr<d3d11::IDeviceExecutor>
CreateGlExecutor(std::string *error = nullptr,
                 const d3d11::SExecutorOptions &options = {});

// False when `executor` is not an OpenGL executor.
bool IsGlExecutor(d3d11::IDeviceExecutor &executor);
bool GlRenderer(d3d11::IDeviceExecutor &executor, std::string *renderer);
bool GlCounters(d3d11::IDeviceExecutor &executor,
                testing::SD3DExecutorCounters *counters);
bool GlDiagnostics(d3d11::IDeviceExecutor &executor,
                   std::vector<std::string> *messages);
bool ClearGlDiagnostics(d3d11::IDeviceExecutor &executor);
bool GlLastPresent(d3d11::IDeviceExecutor &executor,
                   testing::SD3D11PresentedImage *image);

} // namespace platform::gl

#endif

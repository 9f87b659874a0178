// d3dcompiler.h: the HLSL compiler and the reflection entry point.
#ifndef GV_PLATFORM_D3DCOMPILER_H
#define GV_PLATFORM_D3DCOMPILER_H

#include <d3d11shader.h>
#include <d3dcommon.h>

// Compiles HLSL text for the target profile ("vs_5_0", "ps_4_0_level_9_1",
// ...). pSourceName names the text in messages ("memory" when null).
// *ppCode receives the compiled bytecode; *ppErrorMsgs, when not null,
// receives the error and warning messages, one "name(line,column): error:
// text" line each, or null when there are none. A failed compilation
// answers E_FAIL. Flags1 and Flags2 are accepted and ignored.
HRESULT WINAPI D3DCompile(LPCVOID pSrcData, SIZE_T SrcDataSize,
                          LPCSTR pSourceName, const D3D_SHADER_MACRO *pDefines,
                          ID3DInclude *pInclude, LPCSTR pEntrypoint,
                          LPCSTR pTarget, UINT Flags1, UINT Flags2,
                          ID3DBlob **ppCode, ID3DBlob **ppErrorMsgs);

// Creates a reflection object for compiled bytecode. Bytes that are not
// bytecode answer E_INVALIDARG; an interface other than
// IID_ID3D11ShaderReflection answers E_NOINTERFACE.
HRESULT WINAPI D3DReflect(LPCVOID pSrcData, SIZE_T SrcDataSize,
                          REFIID pInterface, void **ppReflector);

#endif

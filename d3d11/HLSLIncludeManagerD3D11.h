// HLSLIncludeManagerD3D11.h: CHLSLIncludeManagerD3D11, the include handler
// the HLSL compiler calls while one generated stage compiles: it opens the
// include files through the shader code manager's context.
#ifndef GV_D3D11_HLSLINCLUDEMANAGERD3D11_H
#define GV_D3D11_HLSLINCLUDEMANAGERD3D11_H

#include "render/BackEndHelpers.h"

#include <d3dcommon.h>

#include <cstddef>

class CShaderCodeManagerContext;

// Made on the stack for one compilation. Every opened text stays in the
// list, at an address that never moves, from its Open to the matching
// Close; whatever is left is freed with the handler when the compilation
// ends. No exception leaves Open or Close: the compiler cannot carry one.
class CHLSLIncludeManagerD3D11 : public ID3DInclude {
public:
  explicit CHLSLIncludeManagerD3D11(CShaderCodeManagerContext &manager);
  ~CHLSLIncludeManagerD3D11();
  CHLSLIncludeManagerD3D11(const CHLSLIncludeManagerD3D11 &) = delete;
  CHLSLIncludeManagerD3D11 &
  operator=(const CHLSLIncludeManagerD3D11 &) = delete;

  // Reads the whole file through the manager's OpenShaderInclude, a system
  // include (angle brackets) from the system include directory. A file that
  // is not found, or a request without a name or out-parameters, answers
  // DXGI_ERROR_INVALID_CALL. A file found empty answers S_OK with size 0.
  HRESULT STDMETHODCALLTYPE Open(D3D_INCLUDE_TYPE includeType, LPCSTR fileName,
                                 LPCVOID parentData, LPCVOID *data,
                                 UINT *bytes) override;
  // Frees the text whose characters are at `data`; DXGI_ERROR_INVALID_CALL
  // when no open text is there.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override;

  // How many texts are open.
  std::size_t GetOpenCount() const { return m_nInclude; }

private:
  CShaderCodeManagerContext &m_manager;
  CIncludeBufferList m_lIncludeBuffer;
  std::size_t m_nInclude = 0;
};

#endif

// HLSLIncludeManagerD3D9.h: CHLSLIncludeManagerD3D9, the include handler the
// D3DX compiler calls while one generated stage compiles: it opens the
// include files through the shader code manager's context.
#ifndef GV_D3D9_HLSLINCLUDEMANAGERD3D9_H
#define GV_D3D9_HLSLINCLUDEMANAGERD3D9_H

#include "render/BackEndHelpers.h"

#include <d3dx9.h>

#include <cstddef>

class CShaderCodeManagerContext;

// Made for one compilation. Every opened text stays in the list, at an
// address that never moves, from its Open to the matching Close; whatever
// is left is freed with the handler. No exception leaves Open or Close: the
// compiler cannot carry one.
class CHLSLIncludeManagerD3D9 : public ID3DXInclude {
public:
  explicit CHLSLIncludeManagerD3D9(CShaderCodeManagerContext &manager);
  ~CHLSLIncludeManagerD3D9();
  CHLSLIncludeManagerD3D9(const CHLSLIncludeManagerD3D9 &) = delete;
  CHLSLIncludeManagerD3D9 &operator=(const CHLSLIncludeManagerD3D9 &) = delete;

  // Reads the whole file through the manager's OpenShaderInclude, a system
  // include (angle brackets) from the system include directory. A quoted
  // include of the top-level text (no parent data) that the manager cannot
  // give is read from the working directory instead. A file not found, or
  // found empty, answers D3DXERR_INVALIDDATA.
  HRESULT STDMETHODCALLTYPE Open(D3DXINCLUDE_TYPE includeType, LPCSTR fileName,
                                 LPCVOID parentData, LPCVOID *data,
                                 UINT *bytes) override;
  // Frees the text whose characters are at `data`; D3DERR_INVALIDCALL when
  // no open text is there.
  HRESULT STDMETHODCALLTYPE Close(LPCVOID data) override;

  // How many texts are open.
  std::size_t GetOpenCount() const { return m_lIncludeBuffer.size(); }
  // Frees every text still open.
  void Clear() { DestroyStringList(m_lIncludeBuffer); }

private:
  CShaderCodeManagerContext &m_manager;
  CIncludeBufferList m_lIncludeBuffer;
};

#endif

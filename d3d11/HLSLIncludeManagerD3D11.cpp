// HLSLIncludeManagerD3D11.cpp: include files of generated HLSL, opened
// through the shader code manager.
#include "d3d11/HLSLIncludeManagerD3D11.h"

#include "shader/ShaderManager.h"

#include <dxgi.h>

#include <boost/filesystem/path.hpp>

#include <exception>
#include <limits>
#include <string>

// Answers the HLSL compiler's include requests from texts kept in a list. Open reads a file,
// stores its text and hands out the address of the stored characters, and Close uses that address
// to find and free the text.
CHLSLIncludeManagerD3D11::CHLSLIncludeManagerD3D11(
    CShaderCodeManagerContext &manager)
    : m_manager(manager) {}

CHLSLIncludeManagerD3D11::~CHLSLIncludeManagerD3D11() {
  DestroyStringList(m_lIncludeBuffer);
}

HRESULT STDMETHODCALLTYPE CHLSLIncludeManagerD3D11::Open(
    D3D_INCLUDE_TYPE includeType, LPCSTR fileName, LPCVOID /*parentData*/,
    LPCVOID *data, UINT *bytes) {
  if (!fileName || !data || !bytes)
    return DXGI_ERROR_INVALID_CALL;
  try {
    std::string text;
    if (!m_manager.OpenShaderInclude(text, boost::filesystem::path(fileName),
                                     includeType == D3D_INCLUDE_SYSTEM))
      return DXGI_ERROR_INVALID_CALL;
    // The compiler takes the length as a 32-bit UINT, so a longer text would be cut short by the
    // cast below.
    if (text.size() > std::numeric_limits<UINT>::max())
      return DXGI_ERROR_INVALID_CALL;
    AppendIncludeBuffer(m_lIncludeBuffer, text);
    // Counted only after the append succeeded, so an exception leaves the count matching the list.
    // The address comes from the list because the local text dies on return.
    ++m_nInclude;
    *data = m_lIncludeBuffer.back().data();
    *bytes = static_cast<UINT>(m_lIncludeBuffer.back().size());
    return S_OK;
  } catch (const std::exception &) {
    return DXGI_ERROR_INVALID_CALL;
  }
}

HRESULT STDMETHODCALLTYPE CHLSLIncludeManagerD3D11::Close(LPCVOID data) {
  if (!EraseIncludeBuffer(m_lIncludeBuffer, data))
    return DXGI_ERROR_INVALID_CALL;
  // Reached only when a text was erased, so an unknown address does not lower the count.
  --m_nInclude;
  return S_OK;
}

// HLSLIncludeManagerD3D9.cpp: include files of generated HLSL, opened
// through the shader code manager, for the D3DX compiler.
#include "d3d9/HLSLIncludeManagerD3D9.h"

#include "shader/ShaderManager.h"

#include <boost/filesystem/path.hpp>

#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

// Answers the compiler's include requests from memory. Open appends a file's text to
// m_lIncludeBuffer and returns the address of the stored characters, and Close uses that address
// to find the entry.
CHLSLIncludeManagerD3D9::CHLSLIncludeManagerD3D9(
    CShaderCodeManagerContext &manager)
    : m_manager(manager) {}

CHLSLIncludeManagerD3D9::~CHLSLIncludeManagerD3D9() { Clear(); }

HRESULT STDMETHODCALLTYPE
CHLSLIncludeManagerD3D9::Open(D3DXINCLUDE_TYPE includeType, LPCSTR fileName,
                              LPCVOID parentData, LPCVOID *data, UINT *bytes) {
  if (!fileName || !data || !bytes)
    return D3DXERR_INVALIDDATA;
  try {
    std::string text;
    m_manager.OpenShaderInclude(text, boost::filesystem::path(fileName),
                                includeType == D3DXINC_SYSTEM);
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields no
    // characters, so it ends in the empty test below.
    if (text.empty() && includeType == D3DXINC_LOCAL && !parentData) {
      std::ifstream file(fileName, std::ios::in | std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(file), {});
    }
    if (text.empty() || text.size() > std::numeric_limits<UINT>::max())
      return D3DXERR_INVALIDDATA;
    // The address must come from the list entry, since the local text is destroyed on return while
    // the compiler goes on reading.
    AppendIncludeBuffer(m_lIncludeBuffer, text);
    *data = m_lIncludeBuffer.back().data();
    *bytes = static_cast<UINT>(m_lIncludeBuffer.back().size());
    return S_OK;
  } catch (const std::exception &) {
    return D3DXERR_INVALIDDATA;
  }
}

HRESULT STDMETHODCALLTYPE CHLSLIncludeManagerD3D9::Close(LPCVOID data) {
  return EraseIncludeBuffer(m_lIncludeBuffer, data) ? S_OK : D3DERR_INVALIDCALL;
}

// OwningVertexSourceContext.cpp: ownership of the vertex array of the text
// and plot vertex sources.
#include "text/OwningVertexSourceContext.h"

COwningVertexSourceContext::~COwningVertexSourceContext() {
  delete m_pVertexArray;
}

void COwningVertexSourceContext::DoDecompile() {
  delete m_pVertexArray;
  m_pVertexArray = nullptr;
}

void COwningVertexSourceContext::SetVertexArray(
    std::unique_ptr<CVertexArray> array) {
  delete m_pVertexArray;
  m_pVertexArray = array.release();
}

// atlexcept.h: the ATL exception, an HRESULT thrown for a failing COM call.
#ifndef GV_PLATFORM_ATLEXCEPT_H
#define GV_PLATFORM_ATLEXCEPT_H

#include <winerror.h>

class CAtlException {
public:
  CAtlException() noexcept : m_hr(E_FAIL) {}
  CAtlException(HRESULT hr) noexcept : m_hr(hr) {}
  operator HRESULT() const noexcept { return m_hr; }

  HRESULT m_hr;
};

[[noreturn]] inline void AtlThrow(HRESULT hr) { throw CAtlException(hr); }

#endif

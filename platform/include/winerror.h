// winerror.h: HRESULT and the error codes the engine uses, at their
// published values.
#ifndef GV_PLATFORM_WINERROR_H
#define GV_PLATFORM_WINERROR_H

#include <cstdint>

// Result codes are signed 32-bit values whose top bit marks failure, so the two test macros only
// compare with zero, and the constants and the Win32 conversion all go through one cast macro.
typedef std::int32_t HRESULT;
static_assert(sizeof(HRESULT) == 4, "HRESULT is 32-bit");

#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)

// Takes the bit pattern as unsigned first, so 0x80004005 ends up as a negative HRESULT.
#define GV_HRESULT(v) static_cast<HRESULT>(static_cast<std::uint32_t>(v))

#define S_OK GV_HRESULT(0x00000000u)
// Positive, so SUCCEEDED accepts it; only a comparison with S_OK tells the two apart.
#define S_FALSE GV_HRESULT(0x00000001u)
#define E_NOTIMPL GV_HRESULT(0x80004001u)
#define E_NOINTERFACE GV_HRESULT(0x80004002u)
#define E_POINTER GV_HRESULT(0x80004003u)
#define E_ABORT GV_HRESULT(0x80004004u)
#define E_FAIL GV_HRESULT(0x80004005u)
#define E_UNEXPECTED GV_HRESULT(0x8000FFFFu)
#define E_OUTOFMEMORY GV_HRESULT(0x8007000Eu)
#define E_INVALIDARG GV_HRESULT(0x80070057u)

#define FACILITY_WIN32 7
// Zero and negative values pass unchanged, so an HRESULT failure is not wrapped again; 2 becomes
// 0x80070002. The argument is evaluated twice.
#define HRESULT_FROM_WIN32(x)                                                  \
  (static_cast<HRESULT>(x) <= 0                                                \
       ? static_cast<HRESULT>(x)                                               \
       : GV_HRESULT((static_cast<std::uint32_t>(x) & 0x0000FFFFu) |            \
                    (FACILITY_WIN32 << 16) | 0x80000000u))

// Plain Win32 codes: nonzero ones are positive and would pass SUCCEEDED unless converted first.
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_NOT_SUPPORTED 50L

// COM class activation and WIC buffer checks.
#define ERROR_INSUFFICIENT_BUFFER 122L
#define CLASS_E_NOAGGREGATION GV_HRESULT(0x80040110u)
#define REGDB_E_CLASSNOTREG GV_HRESULT(0x80040154u)

#endif

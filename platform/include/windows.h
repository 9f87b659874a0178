// windows.h: the Win32 base types and the calls of the Windows API that the
// engine makes, for the Linux stand-in platform layer.
#ifndef GV_PLATFORM_WINDOWS_H
#define GV_PLATFORM_WINDOWS_H

#include <cstddef>
#include <cstdint>

#include <winerror.h>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t UINT;
typedef std::int32_t INT;
typedef std::int32_t BOOL;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef char CHAR;
typedef float FLOAT;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::intptr_t LONG_PTR;
typedef ULONG_PTR SIZE_T;
typedef ULONG_PTR DWORD_PTR;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef void *PVOID;
typedef void *HANDLE;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef const wchar_t *LPCWSTR;
typedef wchar_t *LPWSTR;
typedef wchar_t WCHAR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

struct HWND__;
typedef HWND__ *HWND;

#define TRUE 1
#define FALSE 0

static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2, "Windows sizes");
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4,
              "DWORD, LONG and ULONG are 32-bit");
static_assert(sizeof(UINT) == 4 && sizeof(INT) == 4 && sizeof(BOOL) == 4,
              "UINT, INT and BOOL are 32-bit");
static_assert(sizeof(WPARAM) == sizeof(void *) &&
                  sizeof(LPARAM) == sizeof(void *) &&
                  sizeof(LRESULT) == sizeof(void *),
              "WPARAM, LPARAM and LRESULT are pointer-sized");

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8, "LARGE_INTEGER is 64-bit");

// Message boxes: the stand-in writes caption and text to standard error,
// records the call for tests and returns at once.
#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L
#define IDOK 1

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// High-resolution counter: CLOCK_MONOTONIC in nanoseconds.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency);

#endif

// d3dx9.h: the D3DX 9 shader compiler and the records of its constant
// tables. Values are the published ones.
//
// D3DXCompileShader compiles HLSL for a Direct3D 9 profile (vs_2_0, vs_2_a,
// vs_3_0, ps_2_0, ps_2_a, ps_2_b, ps_3_0; the 1_x profiles only with
// D3DXSHADER_USE_LEGACY_D3DX9_31_DLL). *ppShader receives the shader, the
// blob that IDirect3DDevice9::CreateVertexShader and CreatePixelShader
// read; its first DWORD is the shader's version token. *ppConstantTable
// receives the constant table, whose buffer is a D3DXSHADER_CONSTANTTABLE
// followed by its constant, type and member records and their names.
// *ppErrorMsgs, when not null, receives the errors and warnings as
// NUL-terminated "name(line,col): error: text" lines, or null when there
// are none. On failure every output is null.
#ifndef GV_PLATFORM_D3DX9_H
#define GV_PLATFORM_D3DX9_H

#include <d3d9.h>
#include <unknwn.h>
#include <windows.h>

// Compile with the older compiler that still knows the 1_x profiles.
#define D3DXSHADER_USE_LEGACY_D3DX9_31_DLL (1 << 16)

// An include file could not be found or read; also answered by include
// handlers.
#define D3DXERR_INVALIDDATA GV_HRESULT(0x88760B59u)

// A preprocessor definition; arrays of these end with a null Name.
struct D3DXMACRO {
  LPCSTR Name;
  LPCSTR Definition;
};
typedef D3DXMACRO *LPD3DXMACRO;

enum D3DXINCLUDE_TYPE {
  D3DXINC_LOCAL = 0,
  D3DXINC_SYSTEM = 1,
};

// The callback through which the compiler reads #include files. Not a COM
// object: the caller owns it. pParentData is null for a directive in the
// main text, otherwise the data pointer of the including file. Every Open
// that succeeds is paired with one Close of the same data pointer.
class ID3DXInclude {
public:
  virtual HRESULT STDMETHODCALLTYPE Open(D3DXINCLUDE_TYPE IncludeType,
                                         LPCSTR pFileName, LPCVOID pParentData,
                                         LPCVOID *ppData, UINT *pBytes) = 0;
  virtual HRESULT STDMETHODCALLTYPE Close(LPCVOID pData) = 0;

protected:
  ~ID3DXInclude() = default;
};
typedef ID3DXInclude *LPD3DXINCLUDE;

// {8BA5FB08-5195-40E2-AC58-0D989C3A0102}
inline constexpr IID IID_ID3DXBuffer = {
    0x8ba5fb08,
    0x5195,
    0x40e2,
    {0xac, 0x58, 0x0d, 0x98, 0x9c, 0x3a, 0x01, 0x02}};

// A reference-counted block of bytes. GetBufferSize counts the data only.
class ID3DXBuffer : public IUnknown {
public:
  virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
  virtual DWORD STDMETHODCALLTYPE GetBufferSize() = 0;

protected:
  ~ID3DXBuffer() = default;
};
typedef ID3DXBuffer *LPD3DXBUFFER;

// {AB3C758F-093E-4356-B762-4DB18F1B3A01}
inline constexpr IID IID_ID3DXConstantTable = {
    0xab3c758f,
    0x093e,
    0x4356,
    {0xb7, 0x62, 0x4d, 0xb1, 0x8f, 0x1b, 0x3a, 0x01}};

// A compiled shader's constant table. Its buffer is the raw table, read
// with the records below; the setter methods are not provided.
class ID3DXConstantTable : public IUnknown {
public:
  virtual LPVOID STDMETHODCALLTYPE GetBufferPointer() = 0;
  virtual DWORD STDMETHODCALLTYPE GetBufferSize() = 0;

protected:
  ~ID3DXConstantTable() = default;
};
typedef ID3DXConstantTable *LPD3DXCONSTANTTABLE;

enum D3DXREGISTER_SET {
  D3DXRS_BOOL = 0,
  D3DXRS_INT4 = 1,
  D3DXRS_FLOAT4 = 2,
  D3DXRS_SAMPLER = 3,
};

enum D3DXPARAMETER_CLASS {
  D3DXPC_SCALAR = 0,
  D3DXPC_VECTOR = 1,
  D3DXPC_MATRIX_ROWS = 2,
  D3DXPC_MATRIX_COLUMNS = 3,
  D3DXPC_OBJECT = 4,
  D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE {
  D3DXPT_VOID = 0,
  D3DXPT_BOOL = 1,
  D3DXPT_INT = 2,
  D3DXPT_FLOAT = 3,
  D3DXPT_STRING = 4,
  D3DXPT_TEXTURE = 5,
  D3DXPT_TEXTURE1D = 6,
  D3DXPT_TEXTURE2D = 7,
  D3DXPT_TEXTURE3D = 8,
  D3DXPT_TEXTURECUBE = 9,
  D3DXPT_SAMPLER = 10,
  D3DXPT_SAMPLER1D = 11,
  D3DXPT_SAMPLER2D = 12,
  D3DXPT_SAMPLER3D = 13,
  D3DXPT_SAMPLERCUBE = 14,
};

// The records of a constant table. Every offset counts bytes from the start
// of the table (the header); names are NUL-terminated.
struct D3DXSHADER_CONSTANTTABLE {
  DWORD Size; // of this header
  DWORD Creator;
  DWORD Version; // the shader's version token
  DWORD Constants;
  DWORD ConstantInfo;
  DWORD Flags;
  DWORD Target; // the profile
};

struct D3DXSHADER_CONSTANTINFO {
  DWORD Name;
  WORD RegisterSet;
  WORD RegisterIndex;
  WORD RegisterCount;
  WORD Reserved;
  DWORD TypeInfo;
  DWORD DefaultValue;
};

struct D3DXSHADER_TYPEINFO {
  WORD Class;
  WORD Type;
  WORD Rows;
  WORD Columns;
  WORD Elements;
  WORD StructMembers;
  DWORD StructMemberInfo;
};

struct D3DXSHADER_STRUCTMEMBERINFO {
  DWORD Name;
  DWORD TypeInfo;
};

static_assert(sizeof(D3DXSHADER_CONSTANTTABLE) == 28,
              "D3DXSHADER_CONSTANTTABLE is 28 bytes");
static_assert(sizeof(D3DXSHADER_CONSTANTINFO) == 20,
              "D3DXSHADER_CONSTANTINFO is 20 bytes");
static_assert(sizeof(D3DXSHADER_TYPEINFO) == 16,
              "D3DXSHADER_TYPEINFO is 16 bytes");
static_assert(sizeof(D3DXSHADER_STRUCTMEMBERINFO) == 8,
              "D3DXSHADER_STRUCTMEMBERINFO is 8 bytes");

HRESULT WINAPI D3DXCompileShader(LPCSTR pSrcData, UINT SrcDataLen,
                                 const D3DXMACRO *pDefines,
                                 LPD3DXINCLUDE pInclude, LPCSTR pFunctionName,
                                 LPCSTR pProfile, DWORD Flags,
                                 LPD3DXBUFFER *ppShader,
                                 LPD3DXBUFFER *ppErrorMsgs,
                                 LPD3DXCONSTANTTABLE *ppConstantTable);

// As D3DXCompileShader, with the text read from pSrcFile, which names the
// text in messages. A file that cannot be read fails with a message naming
// its path.
HRESULT WINAPI D3DXCompileShaderFromFileA(
    LPCSTR pSrcFile, const D3DXMACRO *pDefines, LPD3DXINCLUDE pInclude,
    LPCSTR pFunctionName, LPCSTR pProfile, DWORD Flags, LPD3DXBUFFER *ppShader,
    LPD3DXBUFFER *ppErrorMsgs, LPD3DXCONSTANTTABLE *ppConstantTable);

#endif

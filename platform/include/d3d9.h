// d3d9.h: the Direct3D 9 declarations the engine uses. Values, GUIDs and
// structure layouts are the published ones; interfaces declare the methods
// the engine calls.
#ifndef GV_PLATFORM_D3D9_H
#define GV_PLATFORM_D3D9_H

#include <unknwn.h>
#include <windows.h>

#include <cstddef>

// Callers hand this number to Direct3DCreate9 and have to test the returned pointer, because a
// mismatch comes back as null with no HRESULT to explain it.
#define D3D_SDK_VERSION 32

// The code lands in the low 16 bits and the top bit marks failure, so FAILED() catches every value
// built this way. D3DERR_INVALIDCALL is 2156 = 0x86C, which gives 0x8876086C.
#define MAKE_D3DHRESULT(code) GV_HRESULT(0x88760000u | (code))
// The same facility as the error macro but with the top bit clear, so the result counts as a
// success: 2159 = 0x86F gives 0x0876086F.
#define MAKE_D3DSTATUS(code) GV_HRESULT(0x08760000u | (code))

#define D3D_OK S_OK
// A success code that is not zero. SUCCEEDED() accepts it, while a comparison with D3D_OK does
// not, so code that cares about missing automatic mipmaps has to test for this value by name.
#define D3DOK_NOAUTOGEN MAKE_D3DSTATUS(2159)
#define D3DERR_WRONGTEXTUREFORMAT MAKE_D3DHRESULT(2072)
#define D3DERR_DRIVERINTERNALERROR MAKE_D3DHRESULT(2087)
#define D3DERR_OUTOFVIDEOMEMORY MAKE_D3DHRESULT(380)
// Not a lasting failure: the resource is still in use by the GPU, and the same call can succeed
// when it is repeated later.
#define D3DERR_WASSTILLDRAWING MAKE_D3DHRESULT(540)
#define D3DERR_NOTFOUND MAKE_D3DHRESULT(2150)
#define D3DERR_MOREDATA MAKE_D3DHRESULT(2151)
// Lost and not yet restorable. It differs from D3DERR_DEVICENOTRESET, which says the device is
// back but has to be reset before it can be used, so a recovery loop must treat the two codes
// differently.
#define D3DERR_DEVICELOST MAKE_D3DHRESULT(2152)
#define D3DERR_DEVICENOTRESET MAKE_D3DHRESULT(2153)
#define D3DERR_NOTAVAILABLE MAKE_D3DHRESULT(2154)
#define D3DERR_INVALIDDEVICE MAKE_D3DHRESULT(2155)
// A call with invalid arguments; also answered by include handlers whose
// Close gets a pointer they never handed out.
#define D3DERR_INVALIDCALL MAKE_D3DHRESULT(2156)
#define D3DERR_DRIVERINVALIDCALL MAKE_D3DHRESULT(2157)
#define D3DERR_DEVICEREMOVED MAKE_D3DHRESULT(2160)

// Packs four characters with the first one in the lowest byte, so the code reads in order in
// little-endian memory: 'D','X','T','1' gives 0x31545844. The inner cast to BYTE stops a negative
// char from sign-extending over the other bytes, and the cast to DWORD lets the shift by 24 reach
// the top bit without signed overflow.
#define MAKEFOURCC(a, b, c, d)                                                 \
  (static_cast<DWORD>(static_cast<BYTE>(a)) |                                  \
   (static_cast<DWORD>(static_cast<BYTE>(b)) << 8) |                           \
   (static_cast<DWORD>(static_cast<BYTE>(c)) << 16) |                          \
   (static_cast<DWORD>(static_cast<BYTE>(d)) << 24))

// The fixed DWORD base lets the enum hold any 32-bit value, which the four-character formats need,
// including ones that are not enumerators, such as D3DFMT_INTZ. Channel names run from the highest
// bits to the lowest, so A8R8G8B8 lies in little-endian memory as B, G, R, A. The values are
// sparse and the compressed ones are huge, so they cannot serve as array indices.
enum D3DFORMAT : DWORD {
  D3DFMT_UNKNOWN = 0,
  D3DFMT_R8G8B8 = 20,
  D3DFMT_A8R8G8B8 = 21,
  D3DFMT_X8R8G8B8 = 22,
  D3DFMT_R5G6B5 = 23,
  D3DFMT_X1R5G5B5 = 24,
  D3DFMT_A1R5G5B5 = 25,
  D3DFMT_A4R4G4B4 = 26,
  D3DFMT_A8 = 28,
  D3DFMT_A2B10G10R10 = 31,
  D3DFMT_A8B8G8R8 = 32,
  D3DFMT_X8B8G8R8 = 33,
  D3DFMT_G16R16 = 34,
  D3DFMT_A2R10G10B10 = 35,
  D3DFMT_A16B16G16R16 = 36,
  D3DFMT_L8 = 50,
  D3DFMT_A8L8 = 51,
  D3DFMT_V8U8 = 60,
  D3DFMT_Q8W8V8U8 = 63,
  D3DFMT_V16U16 = 64,
  D3DFMT_D16_LOCKABLE = 70,
  D3DFMT_D32 = 71,
  D3DFMT_D15S1 = 73,
  D3DFMT_D24S8 = 75,
  D3DFMT_D24X8 = 77,
  D3DFMT_D24X4S4 = 79,
  D3DFMT_D16 = 80,
  D3DFMT_L16 = 81,
  D3DFMT_D32F_LOCKABLE = 82,
  D3DFMT_D24FS8 = 83,
  D3DFMT_VERTEXDATA = 100,
  D3DFMT_INDEX16 = 101,
  // Index buffers use this or D3DFMT_INDEX16 as their format, which fixes the index size at 4 or 2
  // bytes. A byte offset for Lock is the index position times that size.
  D3DFMT_INDEX32 = 102,
  D3DFMT_Q16W16V16U16 = 110,
  D3DFMT_R16F = 111,
  D3DFMT_G16R16F = 112,
  D3DFMT_A16B16G16R16F = 113,
  D3DFMT_R32F = 114,
  D3DFMT_G32R32F = 115,
  D3DFMT_A32B32G32R32F = 116,
  D3DFMT_DXT1 = MAKEFOURCC('D', 'X', 'T', '1'),
  D3DFMT_DXT3 = MAKEFOURCC('D', 'X', 'T', '3'),
  D3DFMT_DXT5 = MAKEFOURCC('D', 'X', 'T', '5'),
  D3DFMT_FORCE_DWORD = 0x7fffffff,
};

// The depth format that can also be sampled: depth in every channel.
#define D3DFMT_INTZ static_cast<D3DFORMAT>(MAKEFOURCC('I', 'N', 'T', 'Z'))

enum D3DDEVTYPE : DWORD {
  D3DDEVTYPE_HAL = 1,
  D3DDEVTYPE_REF = 2,
  D3DDEVTYPE_SW = 3,
  D3DDEVTYPE_NULLREF = 4,
};

enum D3DRESOURCETYPE : DWORD {
  D3DRTYPE_SURFACE = 1,
  D3DRTYPE_VOLUME = 2,
  D3DRTYPE_TEXTURE = 3,
  D3DRTYPE_VOLUMETEXTURE = 4,
  D3DRTYPE_CUBETEXTURE = 5,
  D3DRTYPE_VERTEXBUFFER = 6,
  D3DRTYPE_INDEXBUFFER = 7,
};

// The pool decides who keeps the contents. Default-pool resources live where the device wants them
// and their contents go with a lost device; managed ones have a system-memory copy from which the
// runtime restores them; system-memory ones act as sources and targets for copies.
enum D3DPOOL : DWORD {
  D3DPOOL_DEFAULT = 0,
  D3DPOOL_MANAGED = 1,
  D3DPOOL_SYSTEMMEM = 2,
  D3DPOOL_SCRATCH = 3,
};

// From 2 upwards the value equals the number of samples. The value 1 is the exception: it does not
// mean one sample but a mode in which the quality level picks the pattern, and no multisampling is
// 0.
enum D3DMULTISAMPLE_TYPE : DWORD {
  D3DMULTISAMPLE_NONE = 0,
  D3DMULTISAMPLE_NONMASKABLE = 1,
  D3DMULTISAMPLE_2_SAMPLES = 2,
  D3DMULTISAMPLE_3_SAMPLES = 3,
  D3DMULTISAMPLE_4_SAMPLES = 4,
  D3DMULTISAMPLE_8_SAMPLES = 8,
  D3DMULTISAMPLE_16_SAMPLES = 16,
};

// Discard leaves the back buffer undefined after Present, so a frame has to be drawn in full. It
// is also the effect that multisampled back buffers require.
enum D3DSWAPEFFECT : DWORD {
  D3DSWAPEFFECT_DISCARD = 1,
  D3DSWAPEFFECT_FLIP = 2,
  D3DSWAPEFFECT_COPY = 3,
};

enum D3DBACKBUFFER_TYPE : DWORD {
  D3DBACKBUFFER_TYPE_MONO = 0,
};

enum D3DTEXTUREFILTERTYPE : DWORD {
  // As a mip filter this turns mipmapping off, so sampling stays on one level. It differs from
  // D3DTEXF_POINT, which still picks the nearest level.
  D3DTEXF_NONE = 0,
  D3DTEXF_POINT = 1,
  D3DTEXF_LINEAR = 2,
  D3DTEXF_ANISOTROPIC = 3,
};

// Draw calls count primitives, not vertices, so the caller has to convert by type: 6 vertices make
// 2 triangles as a list (6 / 3) but 4 as a strip or fan (6 - 2), and 3 lines as a line list but 5
// as a line strip.
enum D3DPRIMITIVETYPE : DWORD {
  D3DPT_POINTLIST = 1,
  D3DPT_LINELIST = 2,
  D3DPT_LINESTRIP = 3,
  D3DPT_TRIANGLELIST = 4,
  D3DPT_TRIANGLESTRIP = 5,
  D3DPT_TRIANGLEFAN = 6,
};

// Usage flags.
#define D3DUSAGE_RENDERTARGET 0x00000001L
#define D3DUSAGE_DEPTHSTENCIL 0x00000002L
#define D3DUSAGE_WRITEONLY 0x00000008L
// Needed for the D3DLOCK_DISCARD and D3DLOCK_NOOVERWRITE locks. Such resources cannot live in the
// managed pool.
#define D3DUSAGE_DYNAMIC 0x00000200L
// The runtime fills the lower levels from level 0. Creation may answer D3DOK_NOAUTOGEN, in which
// case the texture exists but its lower levels are not generated.
#define D3DUSAGE_AUTOGENMIPMAP 0x00000400L

// Lock flags.
#define D3DLOCK_READONLY 0x00000010L
// Gives up the old contents, so the driver can hand out fresh memory instead of waiting for the
// GPU. All data still needed has to be written again after the lock.
#define D3DLOCK_DISCARD 0x00002000L
// A promise by the caller not to touch data that earlier draws may still read. Streaming code
// usually appends with this flag and switches to D3DLOCK_DISCARD when the buffer is full and
// writing restarts at offset 0.
#define D3DLOCK_NOOVERWRITE 0x00001000L
#define D3DLOCK_NOSYSLOCK 0x00000800L

// Behaviour flags of CreateDevice.
#define D3DCREATE_FPU_PRESERVE 0x00000002L
// Makes the device take a lock around its calls. It does not make a sequence of calls atomic, so
// threads that set state and then draw still need their own ordering.
#define D3DCREATE_MULTITHREADED 0x00000004L
// Drops the runtime's state tracking, so many state queries, GetRenderState among them, fail on
// such a device. Code that saves and restores state through the Get methods cannot rely on them
// here. It goes together with hardware vertex processing.
#define D3DCREATE_PUREDEVICE 0x00000010L
#define D3DCREATE_SOFTWARE_VERTEXPROCESSING 0x00000020L
// Exactly one of the software, hardware and mixed processing flags has to be given to
// CreateDevice.
#define D3DCREATE_HARDWARE_VERTEXPROCESSING 0x00000040L
#define D3DCREATE_MIXED_VERTEXPROCESSING 0x00000080L

#define D3DADAPTER_DEFAULT 0

// Presentation intervals.
#define D3DPRESENT_INTERVAL_DEFAULT 0x00000000L
#define D3DPRESENT_INTERVAL_ONE 0x00000001L
#define D3DPRESENT_INTERVAL_TWO 0x00000002L
// Each interval has its own bit so that D3DCAPS9::PresentationIntervals can hold a set of them.
// Three is therefore 4 and four is 8; passing the plain number 3 would combine the bits of one and
// two.
#define D3DPRESENT_INTERVAL_THREE 0x00000004L
#define D3DPRESENT_INTERVAL_FOUR 0x00000008L
// Presents without waiting for the vertical blank. The value fills the top bit of a 32-bit field,
// so it has to be kept in an unsigned type.
#define D3DPRESENT_INTERVAL_IMMEDIATE 0x80000000L

// Clear flags.
#define D3DCLEAR_TARGET 0x00000001L
#define D3DCLEAR_ZBUFFER 0x00000002L
// Valid when the bound depth buffer has stencil bits. Clear fails for a format without them, such
// as D3DFMT_D24X8, so the flag has to be chosen from the format.
#define D3DCLEAR_STENCIL 0x00000004L

typedef DWORD D3DCOLOR;
// Each channel is masked to its low 8 bits, so values out of range wrap instead of saturating: 256
// becomes 0. For example (255, 16, 32, 48) gives 0xFF102030. Float channels have to be scaled to
// 0..255 first.
#define D3DCOLOR_ARGB(a, r, g, b)                                              \
  static_cast<D3DCOLOR>(((static_cast<DWORD>(a) & 0xff) << 24) |               \
                        ((static_cast<DWORD>(r) & 0xff) << 16) |               \
                        ((static_cast<DWORD>(g) & 0xff) << 8) |                \
                        (static_cast<DWORD>(b) & 0xff))

// Shader versions.
#define D3DVS_VERSION(major, minor) (0xFFFE0000u | ((major) << 8) | (minor))
// The high word tells pixel from vertex shaders, so version 3.0 is 0xFFFF0300 here and 0xFFFE0300
// for D3DVS_VERSION. Within one kind, larger numbers mean newer versions and caps can be compared
// with >=; across kinds the comparison is meaningless. The minor number is not masked and has to
// stay below 256.
#define D3DPS_VERSION(major, minor) (0xFFFF0000u | ((major) << 8) | (minor))
// Works for both shader kinds, because the shift and mask drop the high word: 0xFFFE0300 gives 3.
#define D3DSHADER_VERSION_MAJOR(version) (((version) >> 8) & 0xFF)
#define D3DSHADER_VERSION_MINOR(version) ((version)&0xFF)

// Sampler indices beyond the 16 of the pixel stage.
#define D3DDMAPSAMPLER 256
// The vertex stage has four samplers, at 257 to 260. A table indexed directly by sampler number
// would need 261 entries, so state caches usually map these values to a compact range after the 16
// pixel samplers.
#define D3DVERTEXTEXTURESAMPLER0 (D3DDMAPSAMPLER + 1)
#define D3DVERTEXTEXTURESAMPLER1 (D3DDMAPSAMPLER + 2)
#define D3DVERTEXTEXTURESAMPLER2 (D3DDMAPSAMPLER + 3)
#define D3DVERTEXTEXTURESAMPLER3 (D3DDMAPSAMPLER + 4)

// The values are sparse, with gaps between groups, and the highest one is 209, so a cache indexed
// by state needs 210 entries. Every state is set as a DWORD, including those that are really
// floats.
enum D3DRENDERSTATETYPE : DWORD {
  D3DRS_ZENABLE = 7,
  D3DRS_FILLMODE = 8,
  D3DRS_SHADEMODE = 9,
  D3DRS_ZWRITEENABLE = 14,
  D3DRS_ALPHATESTENABLE = 15,
  D3DRS_LASTPIXEL = 16,
  D3DRS_SRCBLEND = 19,
  D3DRS_DESTBLEND = 20,
  D3DRS_CULLMODE = 22,
  D3DRS_ZFUNC = 23,
  D3DRS_ALPHAREF = 24,
  D3DRS_ALPHAFUNC = 25,
  D3DRS_DITHERENABLE = 26,
  D3DRS_ALPHABLENDENABLE = 27,
  D3DRS_FOGENABLE = 28,
  D3DRS_SPECULARENABLE = 29,
  D3DRS_FOGCOLOR = 34,
  D3DRS_FOGTABLEMODE = 35,
  // The fog start, end and density, the point size and both depth biases are floats whose bits
  // travel in the DWORD. 1.0f has to be passed as 0x3F800000; a numeric conversion would pass 1,
  // which reads back as a tiny fraction close to zero.
  D3DRS_FOGSTART = 36,
  D3DRS_FOGEND = 37,
  D3DRS_FOGDENSITY = 38,
  D3DRS_RANGEFOGENABLE = 48,
  D3DRS_STENCILENABLE = 52,
  D3DRS_STENCILFAIL = 53,
  D3DRS_STENCILZFAIL = 54,
  D3DRS_STENCILPASS = 55,
  D3DRS_STENCILFUNC = 56,
  D3DRS_STENCILREF = 57,
  D3DRS_STENCILMASK = 58,
  D3DRS_STENCILWRITEMASK = 59,
  D3DRS_TEXTUREFACTOR = 60,
  D3DRS_WRAP0 = 128,
  D3DRS_CLIPPING = 136,
  D3DRS_LIGHTING = 137,
  D3DRS_AMBIENT = 139,
  D3DRS_FOGVERTEXMODE = 140,
  D3DRS_COLORVERTEX = 141,
  D3DRS_LOCALVIEWER = 142,
  D3DRS_NORMALIZENORMALS = 143,
  D3DRS_CLIPPLANEENABLE = 152,
  D3DRS_POINTSIZE = 154,
  D3DRS_MULTISAMPLEANTIALIAS = 161,
  D3DRS_MULTISAMPLEMASK = 162,
  D3DRS_COLORWRITEENABLE = 168,
  D3DRS_BLENDOP = 171,
  D3DRS_SCISSORTESTENABLE = 174,
  D3DRS_SLOPESCALEDEPTHBIAS = 175,
  D3DRS_ANTIALIASEDLINEENABLE = 176,
  // While this is on, the plain stencil states serve clockwise triangles and the CCW states serve
  // counter-clockwise ones. The reference value and both masks have no CCW variant and are shared
  // by the two sides.
  D3DRS_TWOSIDEDSTENCILMODE = 185,
  D3DRS_CCW_STENCILFAIL = 186,
  D3DRS_CCW_STENCILZFAIL = 187,
  D3DRS_CCW_STENCILPASS = 188,
  D3DRS_CCW_STENCILFUNC = 189,
  // The write masks of targets 1 to 3 are consecutive from 190, but target 0 uses 168. Computing
  // the state from the target index works as 190 + (i - 1) for i of 1 to 3 and needs a separate
  // case for 0.
  D3DRS_COLORWRITEENABLE1 = 190,
  D3DRS_COLORWRITEENABLE2 = 191,
  D3DRS_COLORWRITEENABLE3 = 192,
  D3DRS_BLENDFACTOR = 193,
  D3DRS_SRGBWRITEENABLE = 194,
  D3DRS_DEPTHBIAS = 195,
  // While this is off, alpha is blended with the same factors and operation as colour, and the
  // three alpha states after it have no effect.
  D3DRS_SEPARATEALPHABLENDENABLE = 206,
  D3DRS_SRCBLENDALPHA = 207,
  D3DRS_DESTBLENDALPHA = 208,
  D3DRS_BLENDOPALPHA = 209,
};

enum D3DSAMPLERSTATETYPE : DWORD {
  D3DSAMP_ADDRESSU = 1,
  D3DSAMP_ADDRESSV = 2,
  D3DSAMP_ADDRESSW = 3,
  D3DSAMP_BORDERCOLOR = 4,
  D3DSAMP_MAGFILTER = 5,
  D3DSAMP_MINFILTER = 6,
  D3DSAMP_MIPFILTER = 7,
  // A float passed by its bits, like the float render states.
  D3DSAMP_MIPMAPLODBIAS = 8,
  // The index of the most detailed level that may be used, counting 0 as the largest. Raising it
  // therefore lowers the detail.
  D3DSAMP_MAXMIPLEVEL = 9,
  D3DSAMP_MAXANISOTROPY = 10,
  D3DSAMP_SRGBTEXTURE = 11,
  D3DSAMP_ELEMENTINDEX = 12,
  D3DSAMP_DMAPOFFSET = 13,
};

// Zero means off here, so a plain boolean also fits D3DRS_ZENABLE. The fill, cull, compare, blend,
// stencil and address enums start at 1 instead, so a zeroed state value is not valid for them.
enum D3DZBUFFERTYPE : DWORD { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };
enum D3DFILLMODE : DWORD {
  D3DFILL_POINT = 1,
  D3DFILL_WIREFRAME = 2,
  D3DFILL_SOLID = 3
};
// The name gives the winding that is thrown away, not the one that is kept. Switching culling off
// takes D3DCULL_NONE, which is 1 and not 0.
enum D3DCULL : DWORD { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
// Subtracting 1 leaves a three-bit mask: 1 for less, 2 for equal, 4 for greater. D3DCMP_LESSEQUAL
// is 4, so its mask is 3 = less + equal, and D3DCMP_ALWAYS gives 7.
enum D3DCMPFUNC : DWORD {
  D3DCMP_NEVER = 1,
  D3DCMP_LESS = 2,
  D3DCMP_EQUAL = 3,
  D3DCMP_LESSEQUAL = 4,
  D3DCMP_GREATER = 5,
  D3DCMP_NOTEQUAL = 6,
  D3DCMP_GREATEREQUAL = 7,
  D3DCMP_ALWAYS = 8,
};
enum D3DBLEND : DWORD {
  D3DBLEND_ZERO = 1,
  D3DBLEND_ONE = 2,
  D3DBLEND_SRCCOLOR = 3,
  D3DBLEND_INVSRCCOLOR = 4,
  D3DBLEND_SRCALPHA = 5,
  D3DBLEND_INVSRCALPHA = 6,
  D3DBLEND_DESTALPHA = 7,
  D3DBLEND_INVDESTALPHA = 8,
  D3DBLEND_DESTCOLOR = 9,
  D3DBLEND_INVDESTCOLOR = 10,
  D3DBLEND_SRCALPHASAT = 11,
  D3DBLEND_BOTHSRCALPHA = 12,
  D3DBLEND_BOTHINVSRCALPHA = 13,
  // Takes the factor from the colour in D3DRS_BLENDFACTOR, so that state has to be set along with
  // the blend mode.
  D3DBLEND_BLENDFACTOR = 14,
  D3DBLEND_INVBLENDFACTOR = 15,
};
enum D3DBLENDOP : DWORD {
  D3DBLENDOP_ADD = 1,
  D3DBLENDOP_SUBTRACT = 2,
  D3DBLENDOP_REVSUBTRACT = 3,
  D3DBLENDOP_MIN = 4,
  D3DBLENDOP_MAX = 5,
};
enum D3DSTENCILOP : DWORD {
  D3DSTENCILOP_KEEP = 1,
  D3DSTENCILOP_ZERO = 2,
  D3DSTENCILOP_REPLACE = 3,
  // The SAT operations stop at the ends of the range, while D3DSTENCILOP_INCR and
  // D3DSTENCILOP_DECR wrap. With 8 bits, incrementing 255 stays at 255 here and becomes 0 there.
  // Counting that may go below zero and come back needs the wrapping forms.
  D3DSTENCILOP_INCRSAT = 4,
  D3DSTENCILOP_DECRSAT = 5,
  D3DSTENCILOP_INVERT = 6,
  D3DSTENCILOP_INCR = 7,
  D3DSTENCILOP_DECR = 8,
};
enum D3DTEXTUREADDRESS : DWORD {
  D3DTADDRESS_WRAP = 1,
  D3DTADDRESS_MIRROR = 2,
  D3DTADDRESS_CLAMP = 3,
  D3DTADDRESS_BORDER = 4,
  D3DTADDRESS_MIRRORONCE = 5,
};

#define D3DCOLORWRITEENABLE_RED (1L << 0)
#define D3DCOLORWRITEENABLE_GREEN (1L << 1)
#define D3DCOLORWRITEENABLE_BLUE (1L << 2)
// The four bits combine into the value of a colour write state: 0xF writes all channels, 0x7
// leaves alpha untouched and 0 writes no colour.
#define D3DCOLORWRITEENABLE_ALPHA (1L << 3)

// Vertex declarations.
enum D3DDECLTYPE : BYTE {
  D3DDECLTYPE_FLOAT1 = 0,
  D3DDECLTYPE_FLOAT2 = 1,
  D3DDECLTYPE_FLOAT3 = 2,
  D3DDECLTYPE_FLOAT4 = 3,
  // Stored as a packed D3DCOLOR and read by the shader as red, green, blue, alpha in 0..1, so the
  // byte order in memory (B, G, R, A) is swizzled on the way in.
  D3DDECLTYPE_D3DCOLOR = 4,
  D3DDECLTYPE_UBYTE4 = 5,
  D3DDECLTYPE_SHORT2 = 6,
  D3DDECLTYPE_SHORT4 = 7,
  // The N types are normalised: a byte of 255 reaches the shader as 1.0. D3DDECLTYPE_UBYTE4
  // delivers 255.0, which suits bone indices.
  D3DDECLTYPE_UBYTE4N = 8,
  D3DDECLTYPE_SHORT2N = 9,
  D3DDECLTYPE_SHORT4N = 10,
  D3DDECLTYPE_USHORT2N = 11,
  D3DDECLTYPE_USHORT4N = 12,
  D3DDECLTYPE_UDEC3 = 13,
  D3DDECLTYPE_DEC3N = 14,
  D3DDECLTYPE_FLOAT16_2 = 15,
  D3DDECLTYPE_FLOAT16_4 = 16,
  D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : BYTE {
  D3DDECLMETHOD_DEFAULT = 0,
  D3DDECLMETHOD_PARTIALU = 1,
  D3DDECLMETHOD_PARTIALV = 2,
  D3DDECLMETHOD_CROSSUV = 3,
  D3DDECLMETHOD_UV = 4,
  D3DDECLMETHOD_LOOKUP = 5,
  D3DDECLMETHOD_LOOKUPPRESAMPLED = 6,
};
// Together with UsageIndex this ties a vertex element to the shader input with the same semantic,
// so D3DDECLUSAGE_TEXCOORD with index 2 feeds TEXCOORD2. Matching goes by this pair and not by the
// order of the elements.
enum D3DDECLUSAGE : BYTE {
  D3DDECLUSAGE_POSITION = 0,
  D3DDECLUSAGE_BLENDWEIGHT = 1,
  D3DDECLUSAGE_BLENDINDICES = 2,
  D3DDECLUSAGE_NORMAL = 3,
  D3DDECLUSAGE_PSIZE = 4,
  D3DDECLUSAGE_TEXCOORD = 5,
  D3DDECLUSAGE_TANGENT = 6,
  D3DDECLUSAGE_BINORMAL = 7,
  D3DDECLUSAGE_TESSFACTOR = 8,
  // Marks positions that are already transformed to the screen; vertex processing is skipped for
  // them.
  D3DDECLUSAGE_POSITIONT = 9,
  D3DDECLUSAGE_COLOR = 10,
  D3DDECLUSAGE_FOG = 11,
  D3DDECLUSAGE_DEPTH = 12,
  D3DDECLUSAGE_SAMPLE = 13,
};

// One element of a vertex layout. Offset counts bytes from the start of the vertex within its
// stream. Type, Method and Usage are plain bytes that hold the D3DDECL enums, whose BYTE base
// keeps them in range.
struct D3DVERTEXELEMENT9 {
  WORD Stream;
  WORD Offset;
  BYTE Type;
  BYTE Method;
  BYTE Usage;
  BYTE UsageIndex;
};
// Ends an element array, since CreateVertexDeclaration takes no length. Without it the runtime
// would read on past the array. Stream 0xFF together with the unused type marks the end, so code
// that walks a declaration has to stop there.
#define D3DDECL_END()                                                          \
  { 0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0 }
// Counts the elements before the end marker, so an array for the largest declaration needs 65
// entries.
#define MAXD3DDECLLENGTH 64

struct D3DDISPLAYMODE {
  UINT Width;
  UINT Height;
  UINT RefreshRate;
  D3DFORMAT Format;
};

// Used to create a device, which may write back into it: sizes and a format left at 0 in windowed
// mode are filled in from the window and the desktop. Code that needs the real back buffer size
// should read it after the call.
struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  HWND hDeviceWindow;
  BOOL Windowed;
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

struct D3DDEVICE_CREATION_PARAMETERS {
  UINT AdapterOrdinal;
  D3DDEVTYPE DeviceType;
  HWND hFocusWindow;
  DWORD BehaviorFlags;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

struct D3DVOLUME_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Width;
  UINT Height;
  UINT Depth;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};

// Pitch is the distance in bytes between rows and may exceed the width times the texel size, so
// copies have to go row by row. Texel (x, y) of a 4-byte format is at pBits + y * Pitch + x * 4.
// For the DXT formats one row is a row of 4x4 blocks, so a level 64 texels high has 16 rows.
struct D3DLOCKED_RECT {
  INT Pitch;
  void *pBits;
};

// Adds a third step to the row pitch: slice z starts at pBits + z * SlicePitch. Both pitches are
// in bytes and either may include padding.
struct D3DLOCKED_BOX {
  INT RowPitch;
  INT SlicePitch;
  void *pBits;
};

// Right, Bottom and Back are exclusive, so the depth is Back - Front. Front comes after Bottom,
// unlike in D3D11_BOX, so positional initialisers cannot be shared between the two.
struct D3DBOX {
  UINT Left;
  UINT Top;
  UINT Right;
  UINT Bottom;
  UINT Front;
  UINT Back;
};

// Measured in pixels of the render target. MinZ and MaxZ are the range that depth is mapped to,
// usually 0 and 1; a zeroed structure would flatten all depth to 0.
struct D3DVIEWPORT9 {
  DWORD X;
  DWORD Y;
  DWORD Width;
  DWORD Height;
  float MinZ;
  float MaxZ;
};

// The rectangle type that Clear takes. Scissoring, locking and copying use RECT instead, so the
// two need a conversion even though each holds two corners.
struct D3DRECT {
  LONG x1;
  LONG y1;
  LONG x2;
  LONG y2;
};

struct D3DVSHADERCAPS2_0 {
  DWORD Caps;
  INT DynamicFlowControlDepth;
  INT NumTemps;
  INT StaticFlowControlDepth;
};

struct D3DPSHADERCAPS2_0 {
  DWORD Caps;
  INT DynamicFlowControlDepth;
  INT NumTemps;
  INT StaticFlowControlDepth;
  INT NumInstructionSlots;
};

// What a device can do, as limits and bit masks. The shader versions are in the form of
// D3DVS_VERSION and D3DPS_VERSION and can be compared with them. The structure has no pointers, so
// its size does not depend on the width of an address.
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD Caps;
  DWORD Caps2;
  DWORD Caps3;
  DWORD PresentationIntervals;
  DWORD CursorCaps;
  DWORD DevCaps;
  DWORD PrimitiveMiscCaps;
  DWORD RasterCaps;
  DWORD ZCmpCaps;
  DWORD SrcBlendCaps;
  DWORD DestBlendCaps;
  DWORD AlphaCmpCaps;
  DWORD ShadeCaps;
  DWORD TextureCaps;
  DWORD TextureFilterCaps;
  DWORD CubeTextureFilterCaps;
  DWORD VolumeTextureFilterCaps;
  DWORD TextureAddressCaps;
  DWORD VolumeTextureAddressCaps;
  DWORD LineCaps;
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
  DWORD MaxVolumeExtent;
  DWORD MaxTextureRepeat;
  DWORD MaxTextureAspectRatio;
  DWORD MaxAnisotropy;
  float MaxVertexW;
  float GuardBandLeft;
  float GuardBandTop;
  float GuardBandRight;
  float GuardBandBottom;
  float ExtentsAdjust;
  DWORD StencilCaps;
  DWORD FVFCaps;
  DWORD TextureOpCaps;
  DWORD MaxTextureBlendStages;
  DWORD MaxSimultaneousTextures;
  DWORD VertexProcessingCaps;
  DWORD MaxActiveLights;
  DWORD MaxUserClipPlanes;
  DWORD MaxVertexBlendMatrices;
  DWORD MaxVertexBlendMatrixIndex;
  float MaxPointSize;
  DWORD MaxPrimitiveCount;
  DWORD MaxVertexIndex;
  DWORD MaxStreams;
  DWORD MaxStreamStride;
  DWORD VertexShaderVersion;
  DWORD MaxVertexShaderConst;
  DWORD PixelShaderVersion;
  float PixelShader1xMaxValue;
  DWORD DevCaps2;
  float MaxNpatchTessellationLevel;
  DWORD Reserved5;
  UINT MasterAdapterOrdinal;
  UINT AdapterOrdinalInGroup;
  UINT NumberOfAdaptersInGroup;
  DWORD DeclTypes;
  DWORD NumSimultaneousRTs;
  DWORD StretchRectFilterCaps;
  D3DVSHADERCAPS2_0 VS20Caps;
  D3DPSHADERCAPS2_0 PS20Caps;
  DWORD VertexTextureFilterCaps;
  DWORD MaxVShaderInstructionsExecuted;
  DWORD MaxPShaderInstructionsExecuted;
  DWORD MaxVertexShader30InstructionSlots;
  DWORD MaxPixelShader30InstructionSlots;
};

// These checks hold for 64-bit pointers. Here 28 bytes of fields come before hDeviceWindow, which
// needs 8-byte alignment, so 4 bytes of padding put it at 32 and the fields after it end at 64.
// Reordering or adding a field breaks the build instead of silently changing the layout.
static_assert(sizeof(D3DPRESENT_PARAMETERS) == 64,
              "D3DPRESENT_PARAMETERS is 64 bytes");
static_assert(sizeof(D3DSURFACE_DESC) == 32, "D3DSURFACE_DESC is 32 bytes");
static_assert(sizeof(D3DVOLUME_DESC) == 28, "D3DVOLUME_DESC is 28 bytes");
// The 4-byte pitch is followed by 4 bytes of padding, which the offset check pins down. In the box
// structure the second pitch takes that place, so both put pBits at 8.
static_assert(sizeof(D3DLOCKED_RECT) == 16 &&
                  offsetof(D3DLOCKED_RECT, pBits) == 8,
              "D3DLOCKED_RECT layout");
static_assert(sizeof(D3DLOCKED_BOX) == 16 &&
                  offsetof(D3DLOCKED_BOX, pBits) == 8,
              "D3DLOCKED_BOX layout");
static_assert(sizeof(D3DVERTEXELEMENT9) == 8, "D3DVERTEXELEMENT9 is 8 bytes");
static_assert(sizeof(D3DDISPLAYMODE) == 16, "D3DDISPLAYMODE is 16 bytes");
static_assert(sizeof(D3DDEVICE_CREATION_PARAMETERS) == 24,
              "D3DDEVICE_CREATION_PARAMETERS is 24 bytes");
static_assert(sizeof(D3DVIEWPORT9) == 24, "D3DVIEWPORT9 is 24 bytes");
static_assert(sizeof(D3DCAPS9) == 304, "D3DCAPS9 is 304 bytes");

// ---- GUIDs.
inline constexpr IID IID_IDirect3D9 = {
    0x81bdcbca,
    0x64d4,
    0x426d,
    {0xae, 0x8d, 0xad, 0x01, 0x47, 0xf4, 0x27, 0x5c}};
// QueryInterface compares all 128 bits, so one wrong digit makes an interface impossible to find.
// As inline constexpr variables the identifiers can be defined in a header that many sources
// include, with no separate library to link.
inline constexpr IID IID_IDirect3DDevice9 = {
    0xd0223b96,
    0xbf7a,
    0x43fd,
    {0x92, 0xbd, 0xa4, 0x3b, 0x0d, 0x82, 0xb9, 0xeb}};
inline constexpr IID IID_IDirect3DResource9 = {
    0x05eec05d,
    0x8f7d,
    0x4362,
    {0xb9, 0x99, 0xd1, 0xba, 0xf3, 0x57, 0xc7, 0x04}};
inline constexpr IID IID_IDirect3DBaseTexture9 = {
    0x580ca87e,
    0x1d3c,
    0x4d54,
    {0x99, 0x1d, 0xb7, 0xd3, 0xe3, 0xc2, 0x98, 0xce}};
inline constexpr IID IID_IDirect3DTexture9 = {
    0x85c31227,
    0x3de5,
    0x4f00,
    {0x9b, 0x3a, 0xf1, 0x1a, 0xc3, 0x8c, 0x18, 0xb5}};
inline constexpr IID IID_IDirect3DVolumeTexture9 = {
    0x2518526c,
    0xe789,
    0x4111,
    {0xa7, 0xb9, 0x47, 0xef, 0x32, 0x8d, 0x13, 0xe6}};
inline constexpr IID IID_IDirect3DSurface9 = {
    0x0cfbaf3a,
    0x9ff6,
    0x429a,
    {0x99, 0xb3, 0xa2, 0x79, 0x6a, 0xf8, 0xb8, 0x9b}};
inline constexpr IID IID_IDirect3DVertexBuffer9 = {
    0xb64bb1b5,
    0xfd70,
    0x4df6,
    {0xbf, 0x91, 0x19, 0xd0, 0xa1, 0x24, 0x55, 0xe3}};
inline constexpr IID IID_IDirect3DIndexBuffer9 = {
    0x7c9dd65e,
    0xd3f7,
    0x4529,
    {0xac, 0xee, 0x78, 0x58, 0x30, 0xac, 0xde, 0x35}};
inline constexpr IID IID_IDirect3DVertexDeclaration9 = {
    0xdd13c59c,
    0x36fa,
    0x4098,
    {0xa8, 0xfb, 0xc7, 0xed, 0x39, 0xdc, 0x85, 0x46}};
inline constexpr IID IID_IDirect3DVertexShader9 = {
    0xefc5557e,
    0x6265,
    0x4613,
    {0x8a, 0x94, 0x43, 0x85, 0x78, 0x89, 0xeb, 0x36}};
inline constexpr IID IID_IDirect3DPixelShader9 = {
    0x6d3bdbdc,
    0x5b02,
    0x4415,
    {0xb8, 0x52, 0xce, 0x5e, 0x8b, 0xcc, 0xb2, 0x89}};
inline constexpr IID IID_IDirect3DStateBlock9 = {
    0xb07c4fe5,
    0x310d,
    0x4ba8,
    {0xa2, 0x3c, 0x4f, 0x0f, 0x20, 0x6f, 0x21, 0x8b}};

// ---- Interfaces.
class IDirect3DDevice9;

// The entry point for adapters and devices: capabilities and formats are asked for here before a
// device exists. As in all these interfaces, the order of the virtual methods fixes their slots in
// the table, so inserting one shifts those after it, and implementers and callers have to be
// rebuilt together.
class IDirect3D9 : public IUnknown {
public:
  virtual UINT STDMETHODCALLTYPE GetAdapterCount() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE *pMode) = 0;
  // Answers through the HRESULT alone. AdapterFormat is the display format and CheckFormat the one
  // in question. Formats outside the standard set, such as D3DFMT_INTZ, are probed here with the
  // usage and resource type they will be created with.
  virtual HRESULT STDMETHODCALLTYPE CheckDeviceFormat(
      UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
      D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) = 0;
  // Writes the number of quality levels, so valid values for MultiSampleQuality run from 0 to that
  // number minus 1. Colour and depth surfaces used together have to be checked separately and
  // created with the same type and quality.
  virtual HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(
      UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat,
      BOOL Windowed, D3DMULTISAMPLE_TYPE MultiSampleType,
      DWORD *pQualityLevels) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT Adapter,
                                                  D3DDEVTYPE DeviceType,
                                                  D3DCAPS9 *pCaps) = 0;
  // On success the caller owns one reference to the device and has to release it. The presentation
  // parameters are not const because the runtime may change them.
  virtual HRESULT STDMETHODCALLTYPE CreateDevice(
      UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow,
      DWORD BehaviorFlags, D3DPRESENT_PARAMETERS *pPresentationParameters,
      IDirect3DDevice9 **ppReturnedDeviceInterface) = 0;

protected:
  // Protected and not virtual: deleting through the interface does not compile, so lifetime goes
  // through Release, and no destructor slot enters the method table. The other interfaces follow
  // the same pattern.
  ~IDirect3D9() = default;
};
typedef IDirect3D9 *LPDIRECT3D9;

class IDirect3DResource9 : public IUnknown {
public:
  // Adds a reference to the device it returns, as COM getters do. A caller that forgets the
  // Release keeps the device alive after its owner has let go.
  virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9 **ppDevice) = 0;
  // Tells which derived interface a resource has, for instance after GetTexture has returned only
  // the base texture type.
  virtual D3DRESOURCETYPE STDMETHODCALLTYPE GetType() = 0;

protected:
  ~IDirect3DResource9() = default;
};

class IDirect3DBaseTexture9 : public IDirect3DResource9 {
public:
  // A texture created with D3DUSAGE_AUTOGENMIPMAP reports 1, because its lower levels are not open
  // to the application.
  virtual DWORD STDMETHODCALLTYPE GetLevelCount() = 0;
  virtual void STDMETHODCALLTYPE GenerateMipSubLevels() = 0;

protected:
  ~IDirect3DBaseTexture9() = default;
};

class IDirect3DSurface9 : public IDirect3DResource9 {
public:
  virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC *pDesc) = 0;
  // A null pRect locks the whole surface. The returned pointer is valid until UnlockRect, and the
  // surface must not be used by the device before then.
  virtual HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT *pLockedRect,
                                             const RECT *pRect,
                                             DWORD Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRect() = 0;

protected:
  ~IDirect3DSurface9() = default;
};

class IDirect3DTexture9 : public IDirect3DBaseTexture9 {
public:
  virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level,
                                                 D3DSURFACE_DESC *pDesc) = 0;
  // The surface is a view of that level, not a copy, so drawing to it or locking it changes the
  // texture. It comes with its own reference, which the caller has to release.
  virtual HRESULT STDMETHODCALLTYPE
  GetSurfaceLevel(UINT Level, IDirect3DSurface9 **ppSurfaceLevel) = 0;
  // Each level is locked and unlocked by itself, with its own pitch; the pitch of level 0 cannot
  // be reused for the smaller ones.
  virtual HRESULT STDMETHODCALLTYPE LockRect(UINT Level,
                                             D3DLOCKED_RECT *pLockedRect,
                                             const RECT *pRect,
                                             DWORD Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRect(UINT Level) = 0;

protected:
  ~IDirect3DTexture9() = default;
};

class IDirect3DVolumeTexture9 : public IDirect3DBaseTexture9 {
public:
  virtual HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level,
                                                 D3DVOLUME_DESC *pDesc) = 0;
  virtual HRESULT STDMETHODCALLTYPE LockBox(UINT Level,
                                            D3DLOCKED_BOX *pLockedVolume,
                                            const D3DBOX *pBox,
                                            DWORD Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockBox(UINT Level) = 0;

protected:
  ~IDirect3DVolumeTexture9() = default;
};

class IDirect3DVertexBuffer9 : public IDirect3DResource9 {
public:
  // Offset and size are in bytes, and 0 for both locks the whole buffer. ppbData already points at
  // OffsetToLock, so the caller must not add the offset again.
  virtual HRESULT STDMETHODCALLTYPE Lock(UINT OffsetToLock, UINT SizeToLock,
                                         void **ppbData, DWORD Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC *pDesc) = 0;

protected:
  ~IDirect3DVertexBuffer9() = default;
};

class IDirect3DIndexBuffer9 : public IDirect3DResource9 {
public:
  virtual HRESULT STDMETHODCALLTYPE Lock(UINT OffsetToLock, UINT SizeToLock,
                                         void **ppbData, DWORD Flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Unlock() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC *pDesc) = 0;

protected:
  ~IDirect3DIndexBuffer9() = default;
};

class IDirect3DVertexDeclaration9 : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9 **ppDevice) = 0;
  // Called twice in the usual pattern: with a null pElement to learn the count, then with an array
  // of that many elements.
  virtual HRESULT STDMETHODCALLTYPE GetDeclaration(D3DVERTEXELEMENT9 *pElement,
                                                   UINT *pNumElements) = 0;

protected:
  ~IDirect3DVertexDeclaration9() = default;
};

class IDirect3DVertexShader9 : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9 **ppDevice) = 0;
  // With a null pData it writes the size in bytes of the bytecode, so the caller can allocate
  // before the second call.
  virtual HRESULT STDMETHODCALLTYPE GetFunction(void *pData,
                                                UINT *pSizeOfData) = 0;

protected:
  ~IDirect3DVertexShader9() = default;
};

class IDirect3DPixelShader9 : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9 **ppDevice) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFunction(void *pData,
                                                UINT *pSizeOfData) = 0;

protected:
  ~IDirect3DPixelShader9() = default;
};

// A recorded set of state changes, made by bracketing Set calls with BeginStateBlock and
// EndStateBlock. Apply replays them on the device.
class IDirect3DStateBlock9 : public IUnknown {
public:
  virtual HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9 **ppDevice) = 0;
  virtual HRESULT STDMETHODCALLTYPE Apply() = 0;

protected:
  ~IDirect3DStateBlock9() = default;
};

class IDirect3DDevice9 : public IUnknown {
public:
  // Reports whether the device can be used: D3D_OK, D3DERR_DEVICELOST while it has to be waited
  // for, or D3DERR_DEVICENOTRESET once it can be restored.
  virtual HRESULT STDMETHODCALLTYPE TestCooperativeLevel() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9 **ppD3D9) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9 *pCaps) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS *pParameters) = 0;
  // Adds a reference to the surface, which the caller has to release. A back buffer reference that
  // is still held blocks a device reset.
  virtual HRESULT STDMETHODCALLTYPE
  GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type,
                IDirect3DSurface9 **ppBackBuffer) = 0;
  virtual HRESULT STDMETHODCALLTYPE Present(const RECT *pSourceRect,
                                            const RECT *pDestRect,
                                            HWND hDestWindowOverride,
                                            const void *pDirtyRegion) = 0;

  // Levels of 0 asks for the full chain down to 1x1: 256x64 gives 9 levels, since the larger side
  // halves eight times. pSharedHandle is normally null.
  virtual HRESULT STDMETHODCALLTYPE CreateTexture(
      UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format,
      D3DPOOL Pool, IDirect3DTexture9 **ppTexture, HANDLE *pSharedHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateVolumeTexture(
      UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage,
      D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9 **ppVolumeTexture,
      HANDLE *pSharedHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateVertexBuffer(
      UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
      IDirect3DVertexBuffer9 **ppVertexBuffer, HANDLE *pSharedHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateIndexBuffer(
      UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
      IDirect3DIndexBuffer9 **ppIndexBuffer, HANDLE *pSharedHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateRenderTarget(
      UINT Width, UINT Height, D3DFORMAT Format,
      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Lockable,
      IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) = 0;
  // With Discard set, the contents become undefined once another depth surface is bound, so such a
  // surface cannot be used to carry depth from one pass to a later one.
  virtual HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(
      UINT Width, UINT Height, D3DFORMAT Format,
      D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, BOOL Discard,
      IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(
      UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool,
      IDirect3DSurface9 **ppSurface, HANDLE *pSharedHandle) = 0;

  // Copies from a system-memory texture to a default-pool one of the same format. Only regions
  // marked dirty need to move, and locking for writing marks them unless the lock asks otherwise.
  virtual HRESULT STDMETHODCALLTYPE
  UpdateTexture(IDirect3DBaseTexture9 *pSourceTexture,
                IDirect3DBaseTexture9 *pDestinationTexture) = 0;
  // Reads a target back into a system-memory surface of the same size and format. A multisampled
  // target is refused and has to be resolved with StretchRect first. Locking the destination waits
  // for the GPU to finish.
  virtual HRESULT STDMETHODCALLTYPE GetRenderTargetData(
      IDirect3DSurface9 *pRenderTarget, IDirect3DSurface9 *pDestSurface) = 0;
  // Copies within video memory, with scaling and filtering, and resolves a multisampled source
  // into a plain destination. Null rectangles stand for the whole surface.
  virtual HRESULT STDMETHODCALLTYPE
  StretchRect(IDirect3DSurface9 *pSourceSurface, const RECT *pSourceRect,
              IDirect3DSurface9 *pDestSurface, const RECT *pDestRect,
              D3DTEXTUREFILTERTYPE Filter) = 0;
  virtual HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9 *pSurface,
                                              const RECT *pRect,
                                              D3DCOLOR color) = 0;

  // Binding target 0 also resets the viewport to the full size of the surface, so SetViewport has
  // to come after it. Null unbinds targets 1 and up; target 0 cannot be empty.
  virtual HRESULT STDMETHODCALLTYPE SetRenderTarget(
      DWORD RenderTargetIndex, IDirect3DSurface9 *pRenderTarget) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRenderTarget(
      DWORD RenderTargetIndex, IDirect3DSurface9 **ppRenderTarget) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  SetDepthStencilSurface(IDirect3DSurface9 *pNewZStencil) = 0;
  // Answers D3DERR_NOTFOUND when no depth surface is bound, which code that saves and restores
  // state has to treat as a normal case. A surface that is returned has to be released.
  virtual HRESULT STDMETHODCALLTYPE
  GetDepthStencilSurface(IDirect3DSurface9 **ppZStencilSurface) = 0;
  virtual HRESULT STDMETHODCALLTYPE BeginScene() = 0;
  virtual HRESULT STDMETHODCALLTYPE EndScene() = 0;
  // A Count of 0 with null pRects clears the whole viewport, not the whole target, so a smaller
  // viewport left from an earlier pass limits the clear. Color, Z and Stencil are used according
  // to Flags.
  virtual HRESULT STDMETHODCALLTYPE Clear(DWORD Count, const D3DRECT *pRects,
                                          DWORD Flags, D3DCOLOR Color, float Z,
                                          DWORD Stencil) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  SetViewport(const D3DVIEWPORT9 *pViewport) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9 *pViewport) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State,
                                                   DWORD Value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State,
                                                   DWORD *pValue) = 0;
  // From here to EndStateBlock the state-setting calls are recorded and do not take effect on the
  // device, so drawing in between would not see them.
  virtual HRESULT STDMETHODCALLTYPE BeginStateBlock() = 0;
  virtual HRESULT STDMETHODCALLTYPE
  EndStateBlock(IDirect3DStateBlock9 **ppSB) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetTexture(DWORD Stage, IDirect3DBaseTexture9 **ppTexture) = 0;
  // Null unbinds the stage. A texture that is about to become a render target has to be unbound
  // first, since reading and writing it at once is undefined. Stage also takes the vertex sampler
  // indices from 257 on.
  virtual HRESULT STDMETHODCALLTYPE
  SetTexture(DWORD Stage, IDirect3DBaseTexture9 *pTexture) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler,
                                                    D3DSAMPLERSTATETYPE Type,
                                                    DWORD *pValue) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler,
                                                    D3DSAMPLERSTATETYPE Type,
                                                    DWORD Value) = 0;
  // Has no effect on drawing until D3DRS_SCISSORTESTENABLE is on.
  virtual HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT *pRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetScissorRect(RECT *pRect) = 0;

  virtual HRESULT STDMETHODCALLTYPE
  DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex,
                UINT PrimitiveCount) = 0;
  // BaseVertexIndex is added to each index before the vertex is fetched, so index 5 with a base of
  // 100 reads vertex 105. MinVertexIndex and NumVertices describe the range of index values before
  // that addition. startIndex counts indices, not bytes.
  virtual HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(
      D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex, UINT MinVertexIndex,
      UINT NumVertices, UINT startIndex, UINT primCount) = 0;

  virtual HRESULT STDMETHODCALLTYPE
  CreateVertexDeclaration(const D3DVERTEXELEMENT9 *pVertexElements,
                          IDirect3DVertexDeclaration9 **ppDecl) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  SetVertexDeclaration(IDirect3DVertexDeclaration9 *pDecl) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetVertexDeclaration(IDirect3DVertexDeclaration9 **ppDecl) = 0;
  // Takes no length: the bytecode ends with its own end token, so a truncated blob would be read
  // past its end. The caller has to check the size beforehand.
  virtual HRESULT STDMETHODCALLTYPE CreateVertexShader(
      const DWORD *pFunction, IDirect3DVertexShader9 **ppShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  SetVertexShader(IDirect3DVertexShader9 *pShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetVertexShader(IDirect3DVertexShader9 **ppShader) = 0;
  // The count is in registers of four floats. A start of 4 and a count of 3 reads 12 floats and
  // writes c4 to c6; passing the number of floats instead would read four times too far.
  virtual HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(
      UINT StartRegister, const float *pConstantData, UINT Vector4fCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(
      UINT StartRegister, float *pConstantData, UINT Vector4fCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(
      UINT StartRegister, const int *pConstantData, UINT Vector4iCount) = 0;
  // Here one BOOL fills one register, unlike the float and integer forms, where each register
  // takes four values.
  virtual HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(
      UINT StartRegister, const BOOL *pConstantData, UINT BoolCount) = 0;
  // Stride is the byte distance from one vertex to the next and has to cover the elements the
  // declaration places in this stream. OffsetInBytes moves the start of vertex 0.
  virtual HRESULT STDMETHODCALLTYPE
  SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9 *pStreamData,
                  UINT OffsetInBytes, UINT Stride) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  SetIndices(IDirect3DIndexBuffer9 *pIndexData) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreatePixelShader(
      const DWORD *pFunction, IDirect3DPixelShader9 **ppShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  SetPixelShader(IDirect3DPixelShader9 *pShader) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  GetPixelShader(IDirect3DPixelShader9 **ppShader) = 0;
  // Pixel constants live in their own register file: c0 here and c0 of the vertex stage are
  // separate, so a value that both shaders need has to be set twice.
  virtual HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(
      UINT StartRegister, const float *pConstantData, UINT Vector4fCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(
      UINT StartRegister, const int *pConstantData, UINT Vector4iCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(
      UINT StartRegister, const BOOL *pConstantData, UINT BoolCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT StartRegister,
                                                            BOOL *pConstantData,
                                                            UINT BoolCount) = 0;

protected:
  ~IDirect3DDevice9() = default;
};
typedef IDirect3DDevice9 *LPDIRECT3DDEVICE9;

// Null for any SDK version other than D3D_SDK_VERSION.
IDirect3D9 *WINAPI Direct3DCreate9(UINT SDKVersion);

#endif

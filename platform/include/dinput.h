// dinput.h: DirectInput 8 for the keyboard and the mouse, read from the
// window system's key and pointer events.
#ifndef GV_PLATFORM_DINPUT_H
#define GV_PLATFORM_DINPUT_H

#include <objbase.h>
#include <windows.h>

#ifndef DIRECTINPUT_VERSION
// This is only a default: a program that defines DIRECTINPUT_VERSION before including this header
// keeps its own value.
#define DIRECTINPUT_VERSION 0x0800
#endif

// Result codes, at their published values.
#ifndef E_HANDLE
#define E_HANDLE GV_HRESULT(0x80070006u)
#endif
#ifndef E_ACCESSDENIED
// The 0x8007 prefix marks a wrapped Win32 error whose number is the low 16 bits, so 0x80070005 is
// Win32 error 5, access denied.
#define E_ACCESSDENIED GV_HRESULT(0x80070005u)
#endif
#ifndef E_PENDING
#define E_PENDING GV_HRESULT(0x8000000Au)
#endif
#ifndef CLASS_E_NOAGGREGATION
#define CLASS_E_NOAGGREGATION GV_HRESULT(0x80040110u)
#endif
#ifndef REGDB_E_CLASSNOTREG
#define REGDB_E_CLASSNOTREG GV_HRESULT(0x80040154u)
#endif

#define DI_OK S_OK
// S_FALSE is a success code, so SUCCEEDED accepts it; only a comparison with DI_OK tells the two
// apart.
#define DI_NOEFFECT S_FALSE

#define DIERR_OLDDIRECTINPUTVERSION GV_HRESULT(0x8007047Eu)
#define DIERR_BETADIRECTINPUTVERSION GV_HRESULT(0x80070481u)
#define DIERR_BADDRIVERVER GV_HRESULT(0x80070077u)
#define DIERR_DEVICENOTREG REGDB_E_CLASSNOTREG
#define DIERR_NOTFOUND GV_HRESULT(0x80070002u)
// Same value as DIERR_NOTFOUND, so the two cannot both be case labels in one switch.
#define DIERR_OBJECTNOTFOUND GV_HRESULT(0x80070002u)
#define DIERR_INVALIDPARAM E_INVALIDARG
#define DIERR_NOINTERFACE E_NOINTERFACE
#define DIERR_GENERIC E_FAIL
#define DIERR_OUTOFMEMORY E_OUTOFMEMORY
#define DIERR_UNSUPPORTED E_NOTIMPL
#define DIERR_NOTINITIALIZED GV_HRESULT(0x80070015u)
#define DIERR_ALREADYINITIALIZED GV_HRESULT(0x800704DFu)
#define DIERR_NOAGGREGATION CLASS_E_NOAGGREGATION
// DIERR_READONLY and DIERR_HANDLEEXISTS share this value, so a caller must tell them apart by the
// method that answered.
#define DIERR_OTHERAPPHASPRIO E_ACCESSDENIED
#define DIERR_INPUTLOST GV_HRESULT(0x8007001Eu)
#define DIERR_ACQUIRED GV_HRESULT(0x800700AAu)
#define DIERR_NOTACQUIRED GV_HRESULT(0x8007000Cu)
#define DIERR_READONLY E_ACCESSDENIED
#define DIERR_HANDLEEXISTS E_ACCESSDENIED
#define DIERR_PENDING E_PENDING
// From here to DIERR_MAPFILEFAIL the codes are in the interface-specific 0x8004 range, where
// another COM interface may reuse a number. Read them only as answers of DirectInput calls.
#define DIERR_INSUFFICIENTPRIVS GV_HRESULT(0x80040200u)
#define DIERR_DEVICEFULL GV_HRESULT(0x80040201u)
#define DIERR_MOREDATA GV_HRESULT(0x80040202u)
#define DIERR_NOTDOWNLOADED GV_HRESULT(0x80040203u)
#define DIERR_HASEFFECTS GV_HRESULT(0x80040204u)
#define DIERR_NOTEXCLUSIVEACQUIRED GV_HRESULT(0x80040205u)
#define DIERR_INCOMPLETEEFFECT GV_HRESULT(0x80040206u)
#define DIERR_NOTBUFFERED GV_HRESULT(0x80040207u)
#define DIERR_EFFECTPLAYING GV_HRESULT(0x80040208u)
#define DIERR_UNPLUGGED GV_HRESULT(0x80040209u)
#define DIERR_REPORTFULL GV_HRESULT(0x8004020Au)
#define DIERR_MAPFILEFAIL GV_HRESULT(0x8004020Bu)

// Cooperative levels.
#define DISCL_EXCLUSIVE 0x00000001
// Levels are bits to be combined, one of exclusive or nonexclusive with one of foreground or
// background: DISCL_NONEXCLUSIVE | DISCL_FOREGROUND is 0x6.
#define DISCL_NONEXCLUSIVE 0x00000002
#define DISCL_FOREGROUND 0x00000004
#define DISCL_BACKGROUND 0x00000008
#define DISCL_NOWINKEY 0x00000010

// Data format flags.
#define DIDF_RELAXIS 0x00000002

// {BF798030-483A-4DA2-AA99-5D64ED369700}
inline constexpr IID IID_IDirectInput8A = {
    0xBF798030,
    0x483A,
    0x4DA2,
    {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
// {BF798031-483A-4DA2-AA99-5D64ED369700}
inline constexpr IID IID_IDirectInput8W = {
    0xBF798031,
    0x483A,
    0x4DA2,
    {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};
// {54D41080-DC15-4833-A41B-748F73A38179}
inline constexpr IID IID_IDirectInputDevice8A = {
    0x54D41080,
    0xDC15,
    0x4833,
    {0xA4, 0x1B, 0x74, 0x8F, 0x73, 0xA3, 0x81, 0x79}};
// {6F1D2B60-D5A0-11CF-BFC7-444553540000}
inline constexpr GUID GUID_SysMouse = {
    0x6F1D2B60,
    0xD5A0,
    0x11CF,
    {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// {6F1D2B61-D5A0-11CF-BFC7-444553540000}
inline constexpr GUID GUID_SysKeyboard = {
    0x6F1D2B61,
    0xD5A0,
    0x11CF,
    {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

struct DIOBJECTDATAFORMAT {
  const GUID *pguid;
  // Byte offset of this object's value within the device state buffer.
  DWORD dwOfs;
  DWORD dwType;
  DWORD dwFlags;
};
typedef DIOBJECTDATAFORMAT *LPDIOBJECTDATAFORMAT;

// Describes the layout of the buffer that GetDeviceState fills. dwSize and dwObjSize hold the
// sizes of this struct and of one rgodf entry, while dwDataSize is the size of the state itself.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
  // Array of dwNumObjs entries. Copying the struct copies only this pointer, so both copies share
  // the entries.
  LPDIOBJECTDATAFORMAT rgodf;
};
typedef DIDATAFORMAT *LPDIDATAFORMAT;
typedef const DIDATAFORMAT *LPCDIDATAFORMAT;

// The keyboard format: 256 bytes, one per key code, 0x80 while down.
extern const DIDATAFORMAT c_dfDIKeyboard;
// The mouse format: DIMOUSESTATE2 with relative axes.
extern const DIDATAFORMAT c_dfDIMouse2;

// State buffer for c_dfDIMouse2. The axes sit at offsets 0, 4 and 8 and the buttons at 12 to 19;
// reordering fields would break the match with the format.
struct DIMOUSESTATE2 {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[8];
};
typedef DIMOUSESTATE2 *LPDIMOUSESTATE2;
// Three 4-byte axes plus 8 buttons make 20. A LONG of 8 bytes would give 32 and stop the build
// here.
static_assert(sizeof(DIMOUSESTATE2) == 20, "DIMOUSESTATE2 is 20 bytes");

// Set the data format and cooperative level first, then call Acquire, then poll with
// GetDeviceState.
class IDirectInputDevice8A : public IUnknown {
public:
  // Takes the device; DI_NOEFFECT when it already is. A foreground device
  // needs its cooperative window to be the foreground window.
  STDMETHOD(Acquire)() = 0;
  // Copies the current state (DIERR_INVALIDPARAM unless `cbData` is the
  // format's size); a failure leaves the buffer untouched.
  STDMETHOD(GetDeviceState)(DWORD cbData, LPVOID lpvData) = 0;
  // The format chosen here fixes the cbData that GetDeviceState accepts: 256 for c_dfDIKeyboard,
  // 20 for c_dfDIMouse2.
  STDMETHOD(SetDataFormat)(LPCDIDATAFORMAT lpdf) = 0;
  // For a foreground device, `hwnd` is the window that Acquire requires to be in front.
  STDMETHOD(SetCooperativeLevel)(HWND hwnd, DWORD dwFlags) = 0;

protected:
  // Protected, so deleting through an interface pointer does not compile; holders give up their
  // reference with Release.
  ~IDirectInputDevice8A() = default;
};
typedef IDirectInputDevice8A *LPDIRECTINPUTDEVICE8A;

class IDirectInput8A : public IUnknown {
public:
  // GUID_SysKeyboard or GUID_SysMouse; DIERR_DEVICENOTREG otherwise.
  STDMETHOD(CreateDevice)
  (REFGUID rguid, LPDIRECTINPUTDEVICE8A *lplpDirectInputDevice,
   LPUNKNOWN pUnkOuter) = 0;

protected:
  ~IDirectInput8A() = default;
};
typedef IDirectInput8A *LPDIRECTINPUT8A;

// Creates the DirectInput object of version 0x0800.
HRESULT WINAPI DirectInput8Create(HINSTANCE hinst, DWORD dwVersion,
                                  REFIID riidltf, LPVOID *ppvOut,
                                  LPUNKNOWN punkOuter);

// DirectInput key codes.
#define DIK_ESCAPE 0x01
#define DIK_1 0x02
#define DIK_2 0x03
#define DIK_3 0x04
#define DIK_4 0x05
#define DIK_5 0x06
#define DIK_6 0x07
#define DIK_7 0x08
#define DIK_8 0x09
#define DIK_9 0x0A
// Zero follows nine, as on the key row, so DIK_1 + n - 1 works for digits 1 to 9 only.
#define DIK_0 0x0B
#define DIK_MINUS 0x0C
#define DIK_EQUALS 0x0D
#define DIK_BACK 0x0E
#define DIK_TAB 0x0F
// Letters follow the keyboard rows, not the alphabet: DIK_A + 1 is DIK_S.
#define DIK_Q 0x10
#define DIK_W 0x11
#define DIK_E 0x12
#define DIK_R 0x13
#define DIK_T 0x14
#define DIK_Y 0x15
#define DIK_U 0x16
#define DIK_I 0x17
#define DIK_O 0x18
#define DIK_P 0x19
#define DIK_LBRACKET 0x1A
#define DIK_RBRACKET 0x1B
#define DIK_RETURN 0x1C
#define DIK_LCONTROL 0x1D
#define DIK_A 0x1E
#define DIK_S 0x1F
#define DIK_D 0x20
#define DIK_F 0x21
#define DIK_G 0x22
#define DIK_H 0x23
#define DIK_J 0x24
#define DIK_K 0x25
#define DIK_L 0x26
#define DIK_SEMICOLON 0x27
#define DIK_APOSTROPHE 0x28
#define DIK_GRAVE 0x29
#define DIK_LSHIFT 0x2A
#define DIK_BACKSLASH 0x2B
#define DIK_Z 0x2C
#define DIK_X 0x2D
#define DIK_C 0x2E
#define DIK_V 0x2F
#define DIK_B 0x30
#define DIK_N 0x31
#define DIK_M 0x32
#define DIK_COMMA 0x33
#define DIK_PERIOD 0x34
#define DIK_SLASH 0x35
#define DIK_RSHIFT 0x36
#define DIK_MULTIPLY 0x37
#define DIK_LMENU 0x38
#define DIK_SPACE 0x39
#define DIK_CAPITAL 0x3A
#define DIK_F1 0x3B
#define DIK_F2 0x3C
#define DIK_F3 0x3D
#define DIK_F4 0x3E
#define DIK_F5 0x3F
#define DIK_F6 0x40
#define DIK_F7 0x41
#define DIK_F8 0x42
#define DIK_F9 0x43
#define DIK_F10 0x44
#define DIK_NUMLOCK 0x45
#define DIK_SCROLL 0x46
// The keypad also runs by rows from the top, so its digits cannot be computed by adding to
// DIK_NUMPAD0.
#define DIK_NUMPAD7 0x47
#define DIK_NUMPAD8 0x48
#define DIK_NUMPAD9 0x49
#define DIK_SUBTRACT 0x4A
#define DIK_NUMPAD4 0x4B
#define DIK_NUMPAD5 0x4C
#define DIK_NUMPAD6 0x4D
#define DIK_ADD 0x4E
#define DIK_NUMPAD1 0x4F
#define DIK_NUMPAD2 0x50
#define DIK_NUMPAD3 0x51
#define DIK_NUMPAD0 0x52
#define DIK_DECIMAL 0x53
#define DIK_OEM_102 0x56
// Not contiguous with DIK_F10: DIK_F1 + 10 is 0x45, which is DIK_NUMLOCK.
#define DIK_F11 0x57
#define DIK_F12 0x58
#define DIK_NUMPADEQUALS 0x8D
// DIK_RETURN + 0x80. Several keys with a twin elsewhere are coded this way, such as DIK_RCONTROL
// and DIK_DIVIDE. Keep codes in an unsigned type, since a signed 8-bit index would turn negative.
#define DIK_NUMPADENTER 0x9C
#define DIK_RCONTROL 0x9D
#define DIK_DIVIDE 0xB5
#define DIK_SYSRQ 0xB7
#define DIK_RMENU 0xB8
#define DIK_PAUSE 0xC5
// DIK_NUMPAD7 + 0x80; the navigation keys up to DIK_DELETE pair with the keypad likewise, so each
// has its own byte in the keyboard state.
#define DIK_HOME 0xC7
#define DIK_UP 0xC8
#define DIK_PRIOR 0xC9
#define DIK_LEFT 0xCB
#define DIK_RIGHT 0xCD
#define DIK_END 0xCF
#define DIK_DOWN 0xD0
#define DIK_NEXT 0xD1
#define DIK_INSERT 0xD2
#define DIK_DELETE 0xD3
#define DIK_LWIN 0xDB
#define DIK_RWIN 0xDC
// The highest code defined here, 221, still inside the 256-byte keyboard state.
#define DIK_APPS 0xDD

#endif

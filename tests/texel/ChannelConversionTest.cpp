// ChannelConversionTest.cpp: the channel conversion rule, compared bit for bit
// with worked values over both truncations, its ratio constants, copies,
// default texels and the 8-bit lookup tables.
#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

#include "tests/texel/TexelTestSupport.h"

#include "foundation/CpuFeatures.h"
#include "foundation/TextFormat.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;

// Half-precision bit patterns for 1.0, for the largest finite half, 65504, and for its negative.
// They are passed as plain integers because a half is stored as a 16-bit word here. Truncated into
// an 8-bit type, 65504 is 0xFFE0 and keeps the low byte 0xE0, which reads as 224 unsigned and -32
// signed.
constexpr std::uint64_t kHalfOne = 0x3C00, kHalfMax = 0x7BFF,
                        kHalfNegMax = 0xFBFF;
// The next float above 1.0, 1 + 2^-23, so the smallest step out of the normalised range. Times
// 2147483647 it is about 2147483903, past int32, and long normalised takes INT32_MIN. Times
// 4294967295 it is 4294967806.9999999, which a double rounds to 4294967807, leaving 511 in the low
// 32 bits; a float product would round to 4294967808 and leave 512.
constexpr float kFloatAfterOne = 0x1.000002p0f; // 1.0000001

// One worked conversion. For a normalised destination the value is scaled, truncated and cut to
// the stored width, not clamped: short 300 into unsigned char normalised is 300 * 255 = 76500,
// whose low 8 bits are 212. A row therefore often wraps where a saturating conversion would give
// the maximum.
struct SRuleRow {
  ORV_SCALAR_TYPE Source;
  ORV_SCALAR_TYPE Destination;
  // The source value as bits: an integer, of which the low bits of the storage type are used, or
  // the raw pattern of a half, float or double. Raw patterns let a row hold a signalling NaN such
  // as 0x7F800001 without any arithmetic touching it.
  std::uint64_t In;
  // The expected stored bits. CheckRows() cuts them to the destination's width, so one notation
  // for negative numbers serves destinations of 8, 16 and 32 bits.
  std::uint64_t Out;
};

// Every worked value of the conversion rule, by destination.
const SRuleRow kRuleRows[] = {
    // Into char and unsigned char: low 8 bits, 32- and 64-bit truncations.
    {CH, UCH, I(-1), 255},
    {UCH, CH, 200, I(-56)},
    {USH, CH, 258, 2},
    {SH, CH, 300, 44},
    {SH, UCH, 300, 44},
    {SH, UCH, I(-1), 0xFF},
    {U10, UCH, 300, 44},
    {LG, CH, 70000, 112},
    {LG, UCH, I(-1), 0xFF},
    {ULG, UCH, 70000, 112},
    {CHN, CH, I(-128), I(-1)},
    {CHN, CH, I(-127), I(-1)},
    {CHN, CH, 127, 1},
    {CHN, CH, 126, 0},
    {CHN, UCH, I(-128), 255},
    {UCN, CH, 255, 1},
    {UCN, CH, 254, 0},
    {UCN, UCH, 255, 1},
    {USHN, UCH, 65535, 1},
    {USHN, CH, 65534, 0},
    {U10N, CH, 1023, 0},
    {SHN, CH, I(-32768), I(-1)},
    {SHN, CH, I(-32767), I(-1)},
    {SHN, UCH, 32767, 1},
    {LGN, CH, I(kMin32), I(-1)},
    {LGN, CH, I(-2147483647), I(-1)},
    {LGN, UCH, 2147483647, 1},
    {ULGN, CH, 4294967295, 1},
    {ULGN, UCH, 4294967294, 0},
    {FL, CH, F(300.7f), 44},
    {FL, UCH, F(300.7f), 44},
    {FL, CH, F(-1.5f), I(-1)},
    {FL, UCH, F(-1.5f), 255},
    {FL, UCH, F(-1.0f), 255},
    {HF, UCH, kHalfMax, 224},
    {HF, CH, kHalfMax, I(-32)},
    {FL, CH, F(3.0e9f), 0},
    {FL, UCH, F(3.0e9f), 0},
    {DB, CH, D(3.0e9 + 1), 0},
    {DB, UCH, D(3.0e9 + 1), 1},
    // Into char normalised.
    {CHN, CHN, I(-128), I(-128)},
    {CH, CHN, 0, 0},
    {CH, CHN, 1, 127},
    {CH, CHN, I(-1), I(-127)},
    {CH, CHN, 2, I(-2)},
    {CH, CHN, 127, 1},
    {CH, CHN, I(-128), I(-128)},
    {UCH, CHN, 255, I(-127)},
    {U10, CHN, 1, 127},
    {SH, CHN, I(-1), I(-127)},
    {ULG, CHN, 16909320, I(-8)},
    {ULG, CHN, 16909321, 0},
    {LG, CHN, I(-16909320), 8},
    {LG, CHN, I(-16909321), 0},
    {UCN, CHN, 255, 127},
    {UCN, CHN, 254, 126},
    {UCN, CHN, 129, 64},
    {UCN, CHN, 128, 63},
    {UCN, CHN, 2, 0},
    {USHN, CHN, 65535, 127},
    {USHN, CHN, 65534, 126},
    {USHN, CHN, 517, 1},
    {USHN, CHN, 516, 0},
    {USHN, CHN, 257, 0},
    {USHN, CHN, 256, 0},
    {U10N, CHN, 1023, 1},
    {SHN, CHN, 32767, 127},
    {SHN, CHN, 32766, 126},
    {SHN, CHN, I(-32767), I(-127)},
    {SHN, CHN, I(-32768), I(-127)},
    {LGN, CHN, 2147483647, 127},
    {LGN, CHN, 2147483646, 126},
    {LGN, CHN, I(-2147483647), I(-127)},
    {LGN, CHN, I(kMin32), I(-127)},
    {ULGN, CHN, 4294967295, 127},
    {ULGN, CHN, 4294967294, 126},
    {FL, CHN, F(1.0f), 127},
    {FL, CHN, F(0.5f), 63},
    {FL, CHN, F(-1.0f), I(-127)},
    {FL, CHN, F(1.5f), I(-66)},
    {HF, CHN, kHalfMax, 0x20},
    {HF, CHN, kHalfOne, 127},
    {DB, CHN, D(1.0), 127},
    // Into unsigned char normalised.
    {UCN, UCN, 200, 200},
    {CH, UCN, 0, 0},
    {CH, UCN, 1, 255},
    {CH, UCN, 2, 254},
    {CH, UCN, I(-1), 1},
    {USH, UCN, 65535, 1},
    {ULG, UCN, 4294967295, 1},
    {SH, UCN, 300, 212},
    {CHN, UCN, 127, 255},
    {CHN, UCN, 64, 128},
    {CHN, UCN, 63, 126},
    {CHN, UCN, 1, 2},
    {CHN, UCN, I(-1), 254},
    {CHN, UCN, I(-127), 1},
    {CHN, UCN, I(-128), 255},
    {USHN, UCN, 65535, 255},
    {USHN, UCN, 65534, 254},
    {USHN, UCN, 257, 1},
    {USHN, UCN, 256, 0},
    {U10N, UCN, 1023, 3},
    {SHN, UCN, 32767, 255},
    {SHN, UCN, 32766, 254},
    {SHN, UCN, I(-1), 0},
    {SHN, UCN, I(-32767), 1},
    {SHN, UCN, I(-32768), 1},
    {LGN, UCN, 2147483647, 255},
    {LGN, UCN, 2147483646, 254},
    {LGN, UCN, I(kMin32), 1},
    {ULGN, UCN, 4294967295, 255},
    {ULGN, UCN, 4294967294, 254},
    {FL, UCN, F(1.0f), 255},
    {FL, UCN, F(0.999f), 254},
    {FL, UCN, F(0.5f), 127},
    {FL, UCN, F(1.1f), 24},
    {FL, UCN, F(1.5f), 126},
    {FL, UCN, F(2.0f), 254},
    {FL, UCN, F(-0.5f), 129},
    {FL, UCN, F(-1.0f), 1},
    {HF, UCN, kHalfMax, 32},
    {HF, UCN, kHalfOne, 255},
    {DB, UCN, D(1.1), 24},
    // Into unsigned short and the 10-bit type: low 16 bits.
    {CH, USH, I(-1), 65535},
    {CH, U10, I(-128), 65408},
    {UCH, USH, 255, 255},
    {SH, USH, I(-1), 65535},
    {SH, USH, I(-32768), 32768},
    {U10, USH, 0xFFFF, 0xFFFF},
    {USH, U10, 4000, 4000},
    {LG, USH, 65535, 65535},
    {LG, USH, 65536, 0},
    {LG, USH, 70000, 4464},
    {LG, USH, I(-1), 65535},
    {ULG, U10, 70000, 4464},
    {CHN, USH, I(-128), 65535},
    {CHN, USH, I(-127), 65535},
    {CHN, USH, 127, 1},
    {CHN, USH, 126, 0},
    {UCN, USH, 255, 1},
    {USHN, USH, 65535, 1},
    {USHN, USH, 65534, 0},
    {U10N, U10, 65535, 1},
    {SHN, USH, I(-32768), 65535},
    {SHN, USH, I(-32767), 65535},
    {SHN, USH, 32767, 1},
    {SHN, USH, I(-1), 0},
    {LGN, USH, I(kMin32), 65535},
    {LGN, USH, I(-2147483647), 65535},
    {LGN, USH, 2147483647, 1},
    {ULGN, USH, 4294967295, 1},
    {FL, USH, F(1.5f), 1},
    {FL, USH, F(-1.0f), 65535},
    {FL, USH, F(65535.0f), 65535},
    {FL, USH, F(65536.0f), 0},
    {FL, USH, F(65537.5f), 1},
    {FL, USH, F(3.0e9f), 24064},
    {FL, USH, F(32768.0f), 32768},
    {HF, USH, kHalfMax, 65504},
    {HF, USH, kHalfNegMax, 32},
    {DB, USH, D(4294967297.0), 1},
    {DB, USH, D(1.0e20), 0},
    // Into unsigned short normalised and its 10-bit twin.
    {CH, USHN, 0, 0},
    {CH, USHN, 1, 65535},
    {CH, USHN, 2, 65534},
    {CH, USHN, I(-1), 1},
    {CH, USHN, I(-128), 128},
    {UCH, USHN, 255, 65281},
    {USH, USHN, 1, 65535},
    {USH, USHN, 65535, 1},
    {U10, U10N, 2, 65534},
    {LG, USHN, 70000, 61072},
    {CHN, USHN, 127, 65535},
    {CHN, USHN, 1, 516},
    {CHN, USHN, I(-1), 65020},
    {CHN, USHN, I(-127), 1},
    {CHN, USHN, I(-128), 65021},
    {UCN, USHN, 255, 65535},
    {UCN, USHN, 128, 32896},
    {UCN, USHN, 1, 257},
    {U10N, USHN, 1023, 1023},
    {USHN, U10N, 0xFFFF, 0xFFFF},
    {SHN, USHN, 32767, 65535},
    {SHN, USHN, 16384, 32768},
    {SHN, USHN, 1, 2},
    {SHN, USHN, I(-1), 65534},
    {SHN, USHN, I(-32767), 1},
    {SHN, USHN, I(-32768), 65535},
    {LGN, USHN, 2147483647, 65535},
    {LGN, USHN, 32769, 1},
    {LGN, USHN, 32768, 0},
    {LGN, USHN, I(-1), 0},
    {LGN, USHN, I(-2147483647), 1},
    {LGN, USHN, I(kMin32), 1},
    {ULGN, USHN, 4294967295, 65535},
    {ULGN, USHN, 65537, 1},
    {ULGN, USHN, 65536, 0},
    {FL, USHN, F(1.0f), 65535},
    {FL, USHN, F(0.5f), 32767},
    {FL, USHN, F(2.0f), 65534},
    {FL, USHN, F(1.5f), 32766},
    {FL, USHN, F(-0.5f), 32769},
    {FL, USHN, F(-1.0f), 1},
    {HF, USHN, kHalfMax, 32},
    {DB, USHN, D(1.0e20), 0},
    // Into short: low 16 bits of a 32-bit truncation.
    {CH, SH, I(-128), I(-128)},
    {UCH, SH, 255, 255},
    {USH, SH, 32768, I(-32768)},
    {USH, SH, 65535, I(-1)},
    {U10, SH, 65535, I(-1)},
    {LG, SH, 32767, 32767},
    {LG, SH, 32768, I(-32768)},
    {LG, SH, 65535, I(-1)},
    {LG, SH, 70000, 4464},
    {LG, SH, 2147483647, I(-1)},
    {ULG, SH, 70000, 4464},
    {CHN, SH, I(-128), I(-1)},
    {CHN, SH, I(-127), I(-1)},
    {CHN, SH, 127, 1},
    {UCN, SH, 255, 1},
    {USHN, SH, 65535, 1},
    {SHN, SH, I(-32768), I(-1)},
    {SHN, SH, I(-32767), I(-1)},
    {SHN, SH, 32767, 1},
    {SHN, SH, 32766, 0},
    {LGN, SH, I(kMin32), I(-1)},
    {LGN, SH, I(-2147483647), I(-1)},
    {LGN, SH, 2147483647, 1},
    {ULGN, SH, 4294967295, 1},
    {FL, SH, F(1.5f), 1},
    {FL, SH, F(-1.5f), I(-1)},
    {FL, SH, F(-1.0f), I(-1)},
    {FL, SH, F(32767.0f), 32767},
    {FL, SH, F(32768.0f), I(-32768)},
    {FL, SH, F(65535.0f), I(-1)},
    {FL, SH, F(-32769.0f), 32767},
    {FL, SH, F(3.0e9f), 0},
    {HF, SH, kHalfMax, I(-32)},
    {DB, SH, D(2147483648.0), 0},
    {DB, SH, D(4294967297.0), 0},
    // Into short normalised.
    {SHN, SHN, I(-32768), I(-32768)},
    {CH, SHN, 0, 0},
    {CH, SHN, 1, 32767},
    {CH, SHN, 2, I(-2)},
    {CH, SHN, 3, 32765},
    {CH, SHN, I(-1), I(-32767)},
    {CH, SHN, I(-128), 128},
    {SH, SHN, 128, I(-128)},
    {UCH, SHN, 255, 32513},
    {USH, SHN, 65535, I(-32767)},
    {LG, SHN, 65538, I(-2)},
    {LG, SHN, I(-65538), 2},
    {LG, SHN, 65539, 0},
    {LG, SHN, I(-65539), 0},
    {LG, SHN, 70000, 0},
    {CHN, SHN, 127, 32767},
    {CHN, SHN, 1, 258},
    {CHN, SHN, I(-1), I(-258)},
    {CHN, SHN, I(-127), I(-32767)},
    {CHN, SHN, I(-128), 32511},
    {UCN, SHN, 255, 32767},
    {UCN, SHN, 128, 16447},
    {UCN, SHN, 1, 128},
    {USHN, SHN, 65535, 32767},
    {USHN, SHN, 32768, 16383},
    {USHN, SHN, 3, 1},
    {USHN, SHN, 2, 0},
    {USHN, SHN, 1, 0},
    {U10N, SHN, 1023, 511},
    {LGN, SHN, 2147483647, 32767},
    {LGN, SHN, I(-2147483647), I(-32767)},
    {LGN, SHN, I(kMin32), I(-32767)},
    {LGN, SHN, 65536, 0},
    {ULGN, SHN, 4294967295, 32767},
    {ULGN, SHN, 131074, 0},
    {FL, SHN, F(1.0f), 32767},
    {FL, SHN, F(0.5f), 16383},
    {FL, SHN, F(-0.5f), I(-16383)},
    {FL, SHN, F(-1.0f), I(-32767)},
    {FL, SHN, F(2.0f), I(-2)},
    {FL, SHN, F(1.5f), I(-16386)},
    {FL, SHN, F(65539.0f), 0},
    {FL, SHN, F(-65539.0f), 0},
    {HF, SHN, kHalfMax, 32},
    // Into long: signed 32-bit truncation, INT32_MIN outside.
    {CH, LG, I(-128), I(-128)},
    {SH, LG, I(-32768), I(-32768)},
    {UCH, LG, 255, 255},
    {USH, LG, 65535, 65535},
    {U10, LG, 65535, 65535},
    {ULG, LG, 4294967295, I(-1)},
    {CHN, LG, I(-128), I(-1)},
    {CHN, LG, I(-127), I(-1)},
    {CHN, LG, 127, 1},
    {CHN, LG, 1, 0},
    {UCN, LG, 255, 1},
    {USHN, LG, 65535, 1},
    {SHN, LG, I(-32768), I(-1)},
    {SHN, LG, 32767, 1},
    {LGN, LG, I(kMin32), I(-1)},
    {LGN, LG, I(-2147483647), I(-1)},
    {LGN, LG, 2147483647, 1},
    {LGN, LG, 2147483646, 0},
    {ULGN, LG, 4294967295, 1},
    {ULGN, LG, 4294967294, 0},
    {HF, LG, kHalfMax, 65504},
    {FL, LG, F(-1.5f), I(-1)},
    {FL, LG, F(-1.0f), I(-1)},
    {FL, LG, F(3.0e9f), I(kMin32)},
    {DB, LG, D(3.0e9), I(kMin32)},
    {DB, LG, D(2147483647.5), 2147483647},
    {DB, LG, D(-2147483648.5), I(kMin32)},
    {DB, LG, D(2147483648.0), I(kMin32)},
    {DB, LG, D(-2147483649.0), I(kMin32)},
    // Into long normalised.
    {LGN, LGN, I(kMin32), I(kMin32)},
    {CH, LGN, 0, 0},
    {CH, LGN, 1, 2147483647},
    {CH, LGN, I(-1), I(-2147483647)},
    {CH, LGN, 2, I(kMin32)},
    {LG, LGN, 1, 2147483647},
    {LG, LGN, I(-1), I(-2147483647)},
    {LG, LGN, 2, I(kMin32)},
    {LG, LGN, I(-2), I(kMin32)},
    {UCH, LGN, 255, I(kMin32)},
    {ULG, LGN, 4294967295, I(kMin32)},
    {CHN, LGN, 127, 2147483647},
    {CHN, LGN, 1, 16909320},
    {CHN, LGN, I(-127), I(-2147483647)},
    {CHN, LGN, I(-128), I(kMin32)},
    {UCN, LGN, 255, 2147483647},
    {UCN, LGN, 254, 2139062142},
    {UCN, LGN, 1, 8421504},
    {USHN, LGN, 65535, 2147483647},
    {USHN, LGN, 1, 32768},
    {U10N, LGN, 1023, 33522175},
    {SHN, LGN, 32767, 2147483647},
    {SHN, LGN, I(-32767), I(-2147483647)},
    {SHN, LGN, I(-32768), I(kMin32)},
    {ULGN, LGN, 4294967295, 2147483647},
    {ULGN, LGN, 4294967294, 2147483646},
    {ULGN, LGN, 2147483648, 1073741823},
    {ULGN, LGN, 1, 0},
    {FL, LGN, F(1.0f), 2147483647},
    {FL, LGN, F(0.5f), 1073741823},
    {FL, LGN, F(-1.0f), I(-2147483647)},
    {FL, LGN, F(kFloatAfterOne), I(kMin32)},
    {FL, LGN, F(-kFloatAfterOne), I(kMin32)},
    {HF, LGN, kHalfMax, I(kMin32)},
    {DB, LGN, D(1.0), 2147483647},
    // Into unsigned long: signed 64-bit truncation, low 32 bits.
    {CH, ULG, I(-1), 4294967295},
    {CH, ULG, I(-128), 4294967168},
    {SH, ULG, I(-32768), 4294934528},
    {LG, ULG, I(-1), 4294967295},
    {USH, ULG, 65535, 65535},
    {CHN, ULG, I(-128), 4294967295},
    {CHN, ULG, I(-127), 4294967295},
    {CHN, ULG, 127, 1},
    {UCN, ULG, 255, 1},
    {USHN, ULG, 65535, 1},
    {SHN, ULG, I(-32768), 4294967295},
    {SHN, ULG, I(-32767), 4294967295},
    {SHN, ULG, 32767, 1},
    {LGN, ULG, I(kMin32), 4294967295},
    {LGN, ULG, I(-2147483647), 4294967295},
    {LGN, ULG, 2147483647, 1},
    {ULGN, ULG, 4294967295, 1},
    {FL, ULG, F(-1.0f), 4294967295},
    {HF, ULG, kHalfNegMax, 4294901792},
    {FL, ULG, F(3.0e9f), 3000000000},
    {FL, ULG, F(5.0e9f), 705032704},
    {DB, ULG, D(4294967301.0), 5},
    {DB, ULG, D(-1.0), 4294967295},
    {DB, ULG, D(0x1p63 - 1024), 4294966272},
    {DB, ULG, D(0x1p63), 0},
    {DB, ULG, D(-0x1p63 + 2048), 2048},
    {DB, ULG, D(-0x1p63 - 2048), 0},
    // Into unsigned long normalised.
    {ULGN, ULGN, 4294967295, 4294967295},
    {CH, ULGN, 0, 0},
    {CH, ULGN, 1, 4294967295},
    {CH, ULGN, 2, 4294967294},
    {CH, ULGN, I(-1), 1},
    {CH, ULGN, I(-128), 128},
    {LG, ULGN, 2147483647, 2147483648},
    {LG, ULGN, I(kMin32), 2147483648},
    {ULG, ULGN, 2147483648, 2147483648},
    {ULG, ULGN, 2147483649, 0},
    {ULG, ULGN, 4294967295, 0},
    {CHN, ULGN, 127, 4294967295},
    {CHN, ULGN, 1, 33818640},
    {CHN, ULGN, I(-1), 4261148656},
    {CHN, ULGN, I(-127), 1},
    {CHN, ULGN, I(-128), 4261148657},
    {UCN, ULGN, 255, 4294967295},
    {UCN, ULGN, 254, 4278124286},
    {UCN, ULGN, 1, 16843009},
    {USHN, ULGN, 65535, 4294967295},
    {USHN, ULGN, 1, 65537},
    {SHN, ULGN, 32767, 4294967295},
    {SHN, ULGN, 1, 131076},
    {SHN, ULGN, I(-1), 4294836220},
    {SHN, ULGN, I(-32767), 1},
    {SHN, ULGN, I(-32768), 4294836221},
    {LGN, ULGN, 2147483647, 4294967295},
    {LGN, ULGN, 1, 2},
    {LGN, ULGN, I(-1), 4294967294},
    {LGN, ULGN, I(-2147483647), 1},
    {LGN, ULGN, I(kMin32), 4294967295},
    {FL, ULGN, F(1.0f), 4294967295},
    {FL, ULGN, F(0.5f), 2147483647},
    {FL, ULGN, F(2.0f), 4294967294},
    {FL, ULGN, F(-0.5f), 2147483649},
    {FL, ULGN, F(-1.0f), 1},
    {FL, ULGN, F(kFloatAfterOne), 511},
    {HF, ULGN, kHalfMax, 4294901792},
    {DB, ULGN, D(1.0e300), 0},
    // Into float.
    {CH, FL, I(-128), F(-128.0f)},
    {SH, FL, I(-32768), F(-32768.0f)},
    {U10, FL, 4000, F(4000.0f)},
    {LG, FL, I(kMin32), F(-2147483648.0f)},
    {LG, FL, 16777217, F(16777216.0f)},
    {ULG, FL, 4294967295, F(4294967296.0f)},
    {CHN, FL, I(-128), F(-1.0078740119934082f)},
    {CHN, FL, 127, F(1.0f)},
    {CHN, FL, I(-127), F(-1.0f)},
    {UCN, FL, 200, F(0.78431374f)},
    {UCN, FL, 128, F(0.501960813999176f)},
    {UCN, FL, 255, F(1.0f)},
    {U10N, FL, 1023, F(0.01560998f)},
    {USHN, FL, 65535, F(1.0f)},
    {SHN, FL, I(-32768), F(-1.000030517578125f)},
    {LGN, FL, I(kMin32), F(-1.0f)},
    {ULGN, FL, 4294967295, F(1.0f)},
    {HF, FL, kHalfOne, F(1.0f)},
    {HF, FL, kHalfNaN, 0x7FC00000},
    {FL, FL, 0x7F800001, 0x7F800001},
    {DB, FL, D(1.0e300), F(kInfF)},
    {DB, FL, D(-1.0e300), F(-kInfF)},
    // Into double.
    {CH, DB, I(-1), D(-1.0)},
    {ULG, DB, 4294967295, D(4294967295.0)},
    {CHN, DB, I(-128), D(-1.0078740157480315)},
    {CHN, DB, 127, D(1.0)},
    {CHN, DB, I(-127), D(-1.0)},
    {SHN, DB, I(-32768), D(-1.000030518509476)},
    {LGN, DB, I(kMin32), D(-1.0000000004656613)},
    {UCN, DB, 128, D(0.5019607843137255)},
    {UCN, DB, 255, D(1.0)},
    {USHN, DB, 65535, D(1.0)},
    {ULGN, DB, 4294967295, D(1.0)},
    {U10N, DB, 1023, D(0.01560997940032044)},
    // A true division: a multiplication by the reciprocal differs here.
    {CHN, DB, I(-100), D(-0.7874015748031497)},
    {UCN, DB, 33, D(0.12941176470588237)},
    {SHN, DB, I(-32576), D(-0.9941709646900846)},
    {USHN, DB, 33, D(0.000503547722590982)},
    {LGN, DB, I(-2147482880), D(-0.9999996428377925)},
    {ULGN, DB, 4294767616, D(0.9999535086098951)},
    {HF, DB, kHalfNaN, 0x7FF8000000000000},
    {DB, DB, 0x7FF0000000000001, 0x7FF0000000000001},
    // Into half: through float, nearest with ties to even.
    {CH, HF, 1, kHalfOne},
    {CH, HF, 0, 0x0000},
    {CHN, HF, I(-128), 0xBC08},
    {CHN, HF, 127, kHalfOne},
    {CHN, HF, I(-127), 0xBC00},
    {SHN, HF, I(-32768), 0xBC00},
    {LGN, HF, I(kMin32), 0xBC00},
    {UCN, HF, 128, 0x3804},
    {UCN, HF, 255, kHalfOne},
    {USHN, HF, 65535, kHalfOne},
    {ULGN, HF, 4294967295, kHalfOne},
    {ULG, HF, 4294967295, kHalfInf},
    {LG, HF, I(kMin32), kHalfNegInf},
    {USH, HF, 65504, kHalfMax},
    {U10, HF, 65504, kHalfMax},
    {USH, HF, 65519, kHalfMax},
    {USH, HF, 65520, kHalfInf},
    {USH, HF, 65535, kHalfInf},
    {USH, HF, 2049, 0x6800},
    {USH, HF, 2051, 0x6802},
    {SH, HF, I(-2051), 0xE802},
    {HF, HF, 0x7C01, 0x7C01},
    {FL, HF, 0x7F800001, 0x7C01},
    {DB, HF, D(1.0e300), kHalfInf},
    {DB, HF, D(-1.0e300), kHalfNegInf},
    {DB, HF, D(1.0 + 0x1p-11 + 0x1p-40), kHalfOne},
};

// Runs one row's pair through the rule with truncation TTruncation and
// returns the stored result's bits; false when the dispatcher made no call.
template <class TTruncation>
bool RunRule(ORV_SCALAR_TYPE source, ORV_SCALAR_TYPE destination,
             std::uint64_t in, std::uint64_t &out) {
  // The types are known only at run time here, while the rule is a template. The dispatcher
  // bridges the two by calling the lambda with one tag per type, so the body is compiled for the
  // pairs it can select. When it makes no call, out keeps whatever the caller put there.
  return DispatchScalarTypePair(source, destination, [&](auto s, auto d) {
    // The tag's type carries the enumerator, so it can be a template argument even though the tag
    // itself is an ordinary lambda parameter.
    constexpr ORV_SCALAR_TYPE S = decltype(s)::value;
    constexpr ORV_SCALAR_TYPE Dt = decltype(d)::value;
    using TS = typename SScalarTypeTraits<S>::Storage;
    using TD = typename SScalarTypeTraits<Dt>::Storage;
    TS value;
    // Rebuilds the source value from its bits. Integer storage, which includes halves, takes the
    // low bits by a modular cast, so 0xFF...FF becomes -1 in a signed type. Float uses the low 32
    // bits and double all 64; a numeric cast in these two branches would convert the pattern as a
    // number instead of reinterpreting it.
    if constexpr (std::is_integral_v<TS>)
      value = static_cast<TS>(in);
    else if constexpr (std::is_same_v<TS, float>)
      value = std::bit_cast<float>(static_cast<std::uint32_t>(in));
    else
      value = std::bit_cast<double>(in);
    // The result type must be the destination's storage type, as a wider type would hide the cut
    // to the stored width. Into half the route matters too: 1 + 2^-11 + 2^-40 lies just above a
    // tie and would round up directly, but going through float drops the 2^-40, and the remaining
    // tie goes to the even 1.0.
    const TD result = ConvertChannel<S, Dt, TTruncation>(value);
    // Widens the result to 64 bits without sign extension. A char of -1 becomes 0xFF through the
    // unsigned type; cast straight to 64 bits it would fill the upper bits with ones and never
    // equal the masked expectation.
    if constexpr (std::is_integral_v<TD>)
      out = static_cast<std::make_unsigned_t<TD>>(result);
    else if constexpr (std::is_same_v<TD, float>)
      out = std::bit_cast<std::uint32_t>(result);
    else
      out = std::bit_cast<std::uint64_t>(result);
  });
}

// Gives a mask of the low bits that a stored value of this type occupies: 0xFF for a one-byte
// type, 0xFFFF for a half, 0xFFFFFFFF for a float.
std::uint64_t SizeMask(ORV_SCALAR_TYPE type) {
  const std::uint32_t bits = GetScalarTypeSize(type) * 8;
  // Eight-byte types need their own case, because shifting a 64-bit value by 64 is undefined in
  // C++.
  return bits == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1;
}

// Checks the whole table with one truncation. It has to return void because ASSERT_TRUE leaves the
// function with a bare return; that ends this pass only, and the calling test goes on with its
// next truncation.
template <class TTruncation> void CheckRows(const char *truncation) {
  for (const SRuleRow &row : kRuleRows) {
    // Names the truncation, both types and the input in the failure message. The loop runs over
    // several hundred rows from a single source line, so the line number alone would not tell
    // which row failed.
    SCOPED_TRACE(FormatString(true, "%s: %s 0x%llX into %s", truncation,
                              ScalarTypeDisplayName(row.Source).c_str(),
                              static_cast<unsigned long long>(row.In),
                              ScalarTypeDisplayName(row.Destination).c_str()));
    std::uint64_t out = 0;
    // A pair the dispatcher does not know is fatal, since out would still hold the initial 0 and
    // could match a row that expects 0.
    ASSERT_TRUE(RunRule<TTruncation>(row.Source, row.Destination, row.In, out));
    // Compares bits, not values, so -0.0 differs from 0.0 and a NaN can equal itself. A mismatch
    // does not stop the loop, and one run reports all the wrong rows.
    EXPECT_EQ(out, row.Out & SizeMask(row.Destination));
  }
}

} // namespace

// Puts every row through each truncation available in the build and expects the same bits from
// both. Rows that leave the 32-bit range matter most: long 65538 into short normalised is
// 2147483646, which fits and leaves -2 in the low 16 bits, while 65539 gives 2147516413, which
// does not fit, becomes INT32_MIN and leaves 0.
TEST(ChannelConversion, WorkedValuesMatchBitForBit) {
  // Casting a floating value to an integer type that cannot hold it is undefined in C++, so the
  // portable truncation cannot lean on a plain cast for such input. The rows fix what it must
  // return: float 3.0e9 into long is INT32_MIN, and double 2^63 into unsigned long is 0, the low
  // half of INT64_MIN.
  CheckRows<SPortableTruncation>("portable");
#if defined(__SSE2__)
  // Built only where the compiler targets SSE2. The table is the same as for the portable pass,
  // which ties the two implementations to each other as well as to the worked values.
  CheckRows<SSse2Truncation>("SSE2");
#endif
}

// NaN, infinities and -0.0 from every floating source into every destination:
// integers take 0, except the 32-bit signed ones, which take INT32_MIN for
// the non-finite values; floating destinations keep the value.
TEST(ChannelConversion, NonFiniteValuesAndNegativeZero) {
  // One special value written in the bits of each floating source type, together with the bits
  // expected in each floating destination. Integer destinations need no column, as their result
  // follows from Finite.
  struct SSpecial {
    const char *Name;
    std::uint64_t Half, Float, Double;
    // False for NaN and both infinities, true for -0.0. It decides whether the signed 32-bit
    // destinations expect INT32_MIN or 0, because -0.0 truncates to an ordinary 0.
    bool Finite;
    std::uint64_t HalfOut, FloatOut, DoubleOut; // into the floating types
  };
  const SSpecial specials[] = {
      {"NaN", kHalfNaN, F(kNaNF), D(kNaN), false, kHalfNaN, F(kNaNF), D(kNaN)},
      {"+inf", kHalfInf, F(kInfF), D(kInf), false, kHalfInf, F(kInfF), D(kInf)},
      {"-inf", kHalfNegInf, F(-kInfF), D(-kInf), false, kHalfNegInf, F(-kInfF),
       D(-kInf)},
      {"-0.0", 0x8000, F(-0.0f), D(-0.0), true, 0x8000, F(-0.0f), D(-0.0)},
  };
  for (const SSpecial &special : specials) {
    for (ORV_SCALAR_TYPE source : {HF, FL, DB}) {
      // Picks the pattern in the source's own width, so that the special value reaches the rule
      // directly and not by way of another conversion.
      const std::uint64_t in = source == HF   ? special.Half
                               : source == FL ? special.Float
                                              : special.Double;
      for (std::uint32_t d = 0; d < kScalarTypeCount; ++d) {
        const auto destination = static_cast<ORV_SCALAR_TYPE>(d);
        SCOPED_TRACE(FormatString(true, "%s %s into %s", special.Name,
                                  ScalarTypeDisplayName(source).c_str(),
                                  ScalarTypeDisplayName(d).c_str()));
        // Zero is right for the remaining integer types even when truncation yields its
        // out-of-range value: INT32_MIN is 0x80000000, whose low 8 and 16 bits are zero, and
        // INT64_MIN has a zero low half, which is what unsigned long keeps. Only long and long
        // normalised store all 32 bits of INT32_MIN and so show it.
        std::uint64_t expected = 0;
        // The floating destinations have to come first, because they keep the NaN, the infinity or
        // the sign of zero and never pass through an integer.
        if (destination == HF)
          expected = special.HalfOut;
        else if (destination == FL)
          expected = special.FloatOut;
        else if (destination == DB)
          expected = special.DoubleOut;
        else if (!special.Finite && (destination == LG || destination == LGN))
          expected = I(kMin32) & SizeMask(destination);
        // Both results are checked against the same expectation, not against each other, so an
        // error shared by the two truncations still fails.
        std::uint64_t portable = 0, fast = 0;
        ASSERT_TRUE(
            RunRule<SPortableTruncation>(source, destination, in, portable));
        EXPECT_EQ(portable, expected);
        ASSERT_TRUE(RunRule<SDefaultTruncation>(source, destination, in, fast));
        EXPECT_EQ(fast, expected);
      }
    }
  }
}

// A ratio is the destination's maximum divided by the source's, worked out in double: 127 / 255 =
// 0.498... from unsigned to signed char, and 65535 / 255 = 257 exactly from 8 to 16 bits. The last
// bit matters because the product is truncated afterwards, and a ratio slightly too small can drop
// a result to the integer below.
TEST(ChannelConversion, RatiosEqualTheirPrintedValues) {
  // The 10-bit type has the same ratios as unsigned short normalised, since its stored maximum is
  // 65535 and not 1023.
  struct SRatioRow {
    ORV_SCALAR_TYPE Source, Destination;
    double Ratio;
  };
  const SRatioRow rows[] = {
      {UCN, CHN, 0.4980392156862745},
      {USHN, CHN, 0.0019378957808804456},
      {U10N, CHN, 0.0019378957808804456},
      {SHN, CHN, 0.0038758507034516434},
      {LGN, CHN, 5.913898351562162e-08},
      {ULGN, CHN, 2.9569491750926127e-08},
      {CHN, UCN, 2.0078740157480315},
      {USHN, UCN, 0.0038910505836575876},
      {SHN, UCN, 0.007782219916379284},
      {LGN, UCN, 1.1874362831876782e-07},
      {ULGN, UCN, 5.937181414556033e-08},
      {CHN, USHN, 516.0236220472441},
      {CHN, U10N, 516.0236220472441},
      {UCN, USHN, 257.0},
      {SHN, USHN, 2.000030518509476},
      {LGN, USHN, 3.051711247792333e-05},
      {ULGN, USHN, 1.5258556235409006e-05},
      {CHN, SHN, 258.00787401574803},
      {UCN, SHN, 128.49803921568628},
      {USHN, SHN, 0.49999237048905165},
      {LGN, SHN, 1.5258323408317903e-05},
      {ULGN, SHN, 7.629161702382649e-06},
      {CHN, LGN, 16909320.05511811},
      {UCN, LGN, 8421504.498039216},
      {USHN, LGN, 32768.49999237049},
      {SHN, LGN, 65538.00003051851},
      {ULGN, LGN, 0.4999999998835847},
      {CHN, ULGN, 33818640.11811024},
      {UCN, ULGN, 16843009.0},
      {USHN, ULGN, 65537.0},
      {SHN, ULGN, 131076.00009155553},
      {LGN, ULGN, 2.0000000004656613},
  };
  for (const SRatioRow &row : rows) {
    // No row expects 0.0, so a pair that is never dispatched, or that the branch below skips,
    // fails the comparison instead of passing unnoticed.
    double ratio = 0.0;
    DispatchScalarTypePair(row.Source, row.Destination, [&](auto s, auto d) {
      constexpr ORV_SCALAR_TYPE S = decltype(s)::value;
      constexpr ORV_SCALAR_TYPE Dt = decltype(d)::value;
      // The lambda is compiled for plain and floating types as well, where there are no two
      // normalised maxima to divide. The compile-time test keeps ChannelRatio() from being
      // instantiated for them.
      if constexpr (SScalarTypeTraits<S>::Kind == ORVCK_NORMALIZED &&
                    SScalarTypeTraits<Dt>::Kind == ORVCK_NORMALIZED)
        ratio = ChannelRatio<S, Dt>();
    });
    // Compares the bit patterns of the two doubles, with no tolerance. The printed values carry
    // enough digits to read back as exactly one double.
    EXPECT_EQ(D(ratio), D(row.Ratio))
        << ScalarTypeDisplayName(row.Source) << " into "
        << ScalarTypeDisplayName(row.Destination);
  }
}

// The stored maximum of a normalised type stands for 1.0, and every pair maps
// it onto the destination's maximum exactly.
TEST(ChannelConversion, NormalisedMaximumGivesTheDestinationMaximum) {
  // Indexed by the numeric value of the scalar type, so the order must follow the enumeration.
  // Plain types hold 0 as a filler, and entries past the last one written are zero as well; the
  // loop skips all of these.
  const std::uint64_t maxima[kScalarTypeCount] = {
      0,     127, 0,     255, 0,          65535, 0,
      32767, 0,   65535, 0,   2147483647, 0,     4294967295};
  for (std::uint32_t s = 0; s < kScalarTypeCount; ++s) {
    for (std::uint32_t d = 0; d < kScalarTypeCount; ++d) {
      // Only a normalised type has a stored maximum that stands for 1.0, so a pair with a plain or
      // floating type on either side has nothing to compare here.
      if (!IsNormalizedScalarType(s) || !IsNormalizedScalarType(d))
        continue;
      SCOPED_TRACE(ScalarTypeDisplayName(s) + " into " +
                   ScalarTypeDisplayName(d));
      std::uint64_t out = 0;
      ASSERT_TRUE(RunRule<SDefaultTruncation>(static_cast<ORV_SCALAR_TYPE>(s),
                                              static_cast<ORV_SCALAR_TYPE>(d),
                                              maxima[s], out));
      // Truncation makes this strict. Char 127 into unsigned short normalised is 127 *
      // 516.0236220472441, and a product that came out just under 65535 would be stored as 65534.
      EXPECT_EQ(out, maxima[d]);
    }
  }
}

// Takes all 65536 patterns through the pairs that must not do any arithmetic. For halves that
// includes every NaN payload, which a trip through float might alter; for the 10-bit twins it
// includes values above 1023.
TEST(ChannelConversion, SameTypesAndTenBitTwinsCopyBits) {
  // The counter is wider than the 16-bit value on purpose: a 16-bit counter would wrap from 0xFFFF
  // to 0 and the loop would never end.
  for (std::uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
    const auto value = static_cast<std::uint16_t>(bits);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments. ASSERT stops at the first bad pattern, where EXPECT could print tens of
    // thousands of failures.
    ASSERT_EQ((ConvertChannel<HF, HF>(value)), value);
    ASSERT_EQ((ConvertChannel<U10, USH>(value)), value);
    ASSERT_EQ((ConvertChannel<USH, U10>(value)), value);
    ASSERT_EQ((ConvertChannel<U10N, USHN>(value)), value);
    ASSERT_EQ((ConvertChannel<USHN, U10N>(value)), value);
  }
  // A signalling NaN: all exponent bits set, the top fraction bit clear and only the lowest
  // fraction bit set. Arithmetic would normally turn it into a quiet NaN, so getting the same bits
  // back shows that float to float is a plain copy.
  const float signalling = std::bit_cast<float>(std::uint32_t{0x7F800001});
  EXPECT_EQ(std::bit_cast<std::uint32_t>(ConvertChannel<FL, FL>(signalling)),
            0x7F800001u);
  // Narrowing to a 10-bit fraction shifts out the single payload bit. The result must keep some
  // fraction bit, because 0x7C00 with an empty fraction is infinity; 0x7C01 is still a signalling
  // NaN.
  EXPECT_EQ((ConvertChannel<FL, HF>(signalling)), 0x7C01u);
  // As numbers -0.0 and 0.0 are equal, so only a comparison of bits can show that the sign
  // survived.
  const double negativeZero = -0.0;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ConvertChannel<DB, DB>(negativeZero)),
            D(-0.0));
}

// The 10-bit types convert exactly as their 16-bit twins, on either side.
TEST(ChannelConversion, TenBitTypesConvertAsSixteenBitTypes) {
  for (std::uint32_t d = 0; d < kScalarTypeCount; ++d) {
    DispatchScalarType(d, [](auto tag) {
      constexpr ORV_SCALAR_TYPE Dt = decltype(tag)::value;
      // The values reach past ten bits on purpose. 1023 is not the maximum of the 10-bit type:
      // normalised, it is 1023 / 65535, about 0.0156, and it is 65535 that gives 1.0.
      for (std::uint16_t v : {0, 1, 1023, 4000, 32768, 65535}) {
        // Double holds every integer of up to 32 bits and every float exactly, so one comparison
        // serves all destinations without hiding a difference. A half result is compared as the
        // number its 16 stored bits spell.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(
                      static_cast<double>(ConvertChannel<U10, Dt>(v))),
                  std::bit_cast<std::uint64_t>(
                      static_cast<double>(ConvertChannel<USH, Dt>(v))));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(
                      static_cast<double>(ConvertChannel<U10N, Dt>(v))),
                  std::bit_cast<std::uint64_t>(
                      static_cast<double>(ConvertChannel<USHN, Dt>(v))));
      }
    });
  }
  // The other direction, with values outside the range as well: 70000 into the plain type wraps to
  // 70000 - 65536 = 4464, and -1.0 gives 65535 there but 1 in the normalised type, the low 16 bits
  // of -65535.
  for (float v : {0.0f, 0.5f, 1.0f, -1.0f, 70000.0f}) {
    EXPECT_EQ((ConvertChannel<FL, U10>(v)), (ConvertChannel<FL, USH>(v)));
    EXPECT_EQ((ConvertChannel<FL, U10N>(v)), (ConvertChannel<FL, USHN>(v)));
  }
}

TEST(ChannelConversion, DefaultTexels) {
  // Takes the texel by its element type and reduces each channel to unsigned bits, as RunRule()
  // does, so one set of comparisons covers integers, halves, floats and doubles.
  auto expectTexel = [](auto texel, std::uint64_t last) {
    using T = typename decltype(texel)::value_type;
    std::uint64_t bits[4] = {};
    for (int i = 0; i < 4; ++i) {
      if constexpr (std::is_integral_v<T>)
        bits[i] = static_cast<std::make_unsigned_t<T>>(texel[i]);
      else if constexpr (std::is_same_v<T, float>)
        bits[i] = std::bit_cast<std::uint32_t>(texel[i]);
      else
        bits[i] = std::bit_cast<std::uint64_t>(texel[i]);
    }
    // The first three channels are zero in every type. Only the fourth, which holds one, depends
    // on the type: 1 for plain integers, the stored maximum for normalised ones and the pattern of
    // 1.0 for floating ones.
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[1], 0u);
    EXPECT_EQ(bits[2], 0u);
    EXPECT_EQ(bits[3], last);
  };
  expectTexel(DefaultTexel<CH>(), 1);
  expectTexel(DefaultTexel<CHN>(), 127);
  expectTexel(DefaultTexel<UCH>(), 1);
  expectTexel(DefaultTexel<UCN>(), 255);
  expectTexel(DefaultTexel<U10>(), 1);
  // The 10-bit normalised type stores one as 65535, the same as its 16-bit twin below.
  expectTexel(DefaultTexel<U10N>(), 65535);
  expectTexel(DefaultTexel<SH>(), 1);
  expectTexel(DefaultTexel<SHN>(), 32767);
  expectTexel(DefaultTexel<USH>(), 1);
  expectTexel(DefaultTexel<USHN>(), 65535);
  expectTexel(DefaultTexel<LG>(), 1);
  // 2147483647 has no exact float. Scaling 1.0 in single precision would give 2147483648, which is
  // outside int32 and would truncate to INT32_MIN, so this value depends on the product being
  // formed in double.
  expectTexel(DefaultTexel<LGN>(), 2147483647);
  expectTexel(DefaultTexel<ULG>(), 1);
  expectTexel(DefaultTexel<ULGN>(), 4294967295);
  expectTexel(DefaultTexel<HF>(), kHalfOne);
  expectTexel(DefaultTexel<FL>(), F(1.0f));
  expectTexel(DefaultTexel<DB>(), D(1.0));
  // Repeats the most delicate case with the portable truncation named explicitly, as 2147483647 is
  // the largest value a 32-bit truncation can return.
  expectTexel(DefaultTexel<LGN, SPortableTruncation>(), 2147483647);
}

// The tables of the 8-bit sources hold exactly the rule's results.
TEST(ChannelConversion, LookupTablesEqualTheRule) {
  // The first four scalar types are the plain and normalised forms of char and unsigned char. A
  // change to the order of the enumeration would have to be followed here.
  for (std::uint32_t s = 0; s < 4; ++s) {
    for (std::uint32_t d = 0; d < kScalarTypeCount; ++d) {
      DispatchScalarTypePair(s, d, [](auto sourceTag, auto destinationTag) {
        constexpr ORV_SCALAR_TYPE S = decltype(sourceTag)::value;
        constexpr ORV_SCALAR_TYPE Dt = decltype(destinationTag)::value;
        using TS = typename SScalarTypeTraits<S>::Storage;
        // The loop bound limits only what is dispatched at run time, while the lambda is still
        // compiled for wider sources. This check keeps a 256-entry table from being instantiated
        // for them.
        if constexpr (sizeof(TS) == 1) {
          const auto &table = ChannelLookupTable<S, Dt>();
          for (std::uint32_t byte = 0; byte < 256; ++byte) {
            // Entries are indexed by the unsigned byte, while the rule takes the storage type. For
            // a signed source, entry 128 must therefore hold the result for -128 and entry 255 the
            // result for -1.
            const auto expected = ConvertChannel<S, Dt>(static_cast<TS>(byte));
            // Compares raw bytes, so the test covers floating entries bit for bit and needs no
            // separate branch for each destination type.
            ASSERT_EQ(std::memcmp(&table[byte], &expected, sizeof(expected)), 0)
                << ScalarTypeDisplayName(S) << " " << byte << " into "
                << ScalarTypeDisplayName(Dt);
          }
        }
      });
    }
  }
}

namespace {

// Source elements for the run test: edge values of every kind, then a sweep,
// so that packed blocks meet both in-range and out-of-range lanes.
template <class TS> std::vector<TS> RunInputs() {
  std::vector<TS> values;
  if constexpr (std::is_same_v<TS, float> || std::is_same_v<TS, double>) {
    // Lists the points where a truncation or a stored width changes behaviour: around 2^31, 2^32
    // and 2^63, the largest finite half, and the non-finite values. 2147483520 is the largest
    // float below 2^31, so it is the last one that still fits into int32.
    for (double v : {0.0,    -0.0,    0.5,     1.0,          -1.0,      1.5,
                     0.999,  300.7,   65504.0, -65504.0,     3.0e9,     -3.0e9,
                     5.0e9,  0x1p31,  -0x1p31, 2147483520.0, 1.0e20,    -1.0e20,
                     0x1p63, kInf,    -kInf,   kNaN,         1.0000001, 2.0,
                     -0.5,   65536.0, 70000.5, 4294967296.0})
      values.push_back(static_cast<TS>(v));
    // Sweeps from -0.4 to 1.82 in steps of 0.037, which crosses both 0 and 1.0, so normalised
    // destinations see ordinary, negative and overflowing values side by side.
    for (int i = 0; i < 61; ++i)
      values.push_back(static_cast<TS>(i * 0.037 - 0.4));
  } else if constexpr (sizeof(TS) == 1) {
    // An 8-bit source has only 256 values, so all of them are used.
    for (int i = 0; i < 256; ++i)
      values.push_back(static_cast<TS>(i));
  } else {
    // Serves every wider integer storage type, halves included, so the list mixes numbers with
    // half patterns such as 0x7C00 for infinity and 0x7C01 for a signalling NaN. Values too wide
    // for the type wrap: 70000 in a 16-bit source is 4464.
    for (std::int64_t v :
         {0LL,          1LL,          -1LL,         2LL,      127LL,
          128LL,        -128LL,       255LL,        256LL,    1023LL,
          32767LL,      32768LL,      65535LL,      70000LL,  16909320LL,
          2147483647LL, 2147483648LL, 4294967295LL, 0x7C00LL, 0x7E00LL,
          0xFC00LL,     0x3C00LL,     0x7BFFLL,     0x8000LL, 0x7C01LL})
      values.push_back(static_cast<TS>(v));
    // Runs from -20000 to 38620, which passes the signed 16-bit limit of 32767; in unsigned
    // storage the negative part wraps to large values.
    for (int i = 0; i < 61; ++i)
      values.push_back(static_cast<TS>(i * 977 - 20000));
  }
  return values;
}

} // namespace

// A run gives exactly the rule's result for every element, whichever path
// (copy, table, packed, scalar) it takes, at any alignment and length.
TEST(ChannelConversion, RunsEqualTheRule) {
  for (std::uint32_t s = 0; s < kScalarTypeCount; ++s) {
    for (std::uint32_t d = 0; d < kScalarTypeCount; ++d) {
      DispatchScalarTypePair(s, d, [](auto sourceTag, auto destinationTag) {
        constexpr ORV_SCALAR_TYPE S = decltype(sourceTag)::value;
        constexpr ORV_SCALAR_TYPE Dt = decltype(destinationTag)::value;
        using TS = typename SScalarTypeTraits<S>::Storage;
        using TD = typename SScalarTypeTraits<Dt>::Storage;
        const std::vector<TS> values = RunInputs<TS>();
        // One element of offset on both sides: unaligned buffers.
        std::vector<TS> in(values.size() + 1);
        std::memcpy(in.data() + 1, values.data(), values.size() * sizeof(TS));
        // The full length and the length less three end at different places within a block, three
        // elements are too few for a block of four, and zero must write nothing. The shortest
        // input list has 86 elements, so the subtraction cannot wrap.
        for (std::size_t count : {values.size(), values.size() - 3,
                                  std::size_t{3}, std::size_t{0}}) {
          // Both buffers start zeroed and have one element before the run. That element is
          // compared too, so a write in front of the destination shows up as a difference.
          std::vector<TD> out(count + 1), expected(count + 1);
          ConvertChannelRun<S, Dt>(in.data() + 1, out.data() + 1, count);
          // The expectation is built one element at a time from the same shifted input, which
          // makes the single-value rule the reference for each path a run may choose.
          for (std::size_t i = 0; i < count; ++i)
            expected[i + 1] = ConvertChannel<S, Dt>(in[i + 1]);
          ASSERT_EQ(
              std::memcmp(out.data(), expected.data(), out.size() * sizeof(TD)),
              0)
              << ScalarTypeDisplayName(S) << " into "
              << ScalarTypeDisplayName(Dt) << ", " << count << " elements";
        }
      });
    }
  }
}

namespace {

// Floats for the packed loops: edge values, each amid in-range values so
// that it meets every lane of a block, then a random sweep of values near
// the destination's steps and of arbitrary bit patterns.
std::vector<float> PackedFloatInputs(double scale) {
  // Besides the limits of the integer types, the list holds NaNs of both signs with different
  // payloads, denormals, and the neighbours of 1.0, -1.0 and 2^31. A packed loop that tests its
  // range with the wrong comparison, or treats NaN as in range, differs from the rule on one of
  // these.
  const float edges[] = {0.0f,
                         -0.0f,
                         kInfF,
                         -kInfF,
                         kNaNF,
                         -kNaNF,
                         std::bit_cast<float>(0x7F800001u),
                         std::bit_cast<float>(0xFFC12345u),
                         std::numeric_limits<float>::denorm_min(),
                         -std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::min(),
                         std::numeric_limits<float>::max(),
                         -std::numeric_limits<float>::max(),
                         0.5f,
                         1.0f,
                         -1.0f,
                         std::nextafter(1.0f, 0.0f),
                         std::nextafter(1.0f, 2.0f),
                         std::nextafter(-1.0f, 0.0f),
                         0x1p31f,
                         -0x1p31f,
                         std::nextafter(0x1p31f, 0.0f),
                         std::nextafter(-0x1p31f, 0.0f),
                         0x1p32f,
                         -0x1p32f,
                         0x1p63f,
                         -0x1p63f,
                         0x1p64f,
                         8388608.5f,
                         65535.5f,
                         -32768.5f,
                         255.999f,
                         1.0e20f,
                         -1.0e20f};
  std::vector<float> values;
  std::uint32_t lane = 0;
  for (const float edge : edges) {
    // Puts one to seven fillers between -0.3 and 1.2 before each edge value, so the edges land at
    // indexes 1, 4, 8, 13 and so on instead of at a fixed lane. A block thus often mixes an edge
    // with ordinary values, and a loop that handles a whole block by one lane's state is caught.
    for (std::uint32_t i = 0; i < lane % 7 + 1; ++i)
      values.push_back(static_cast<float>(values.size() % 97) / 64.0f - 0.3f);
    values.push_back(edge);
    ++lane;
  }
  // The fixed seed makes the generator repeat its sequence, so a failure can be reproduced by
  // running the test again.
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::int32_t> step(-70000, 70000);
  for (int i = 0; i < 4096; ++i) {
    // Aims at a value that scales back to a whole number, where truncation is most sensitive. With
    // scale 255 and step 51 this is 0.2, whose product lies right at the edge between 50 and 51.
    // Steps up to 70000 either way also go beyond the 16-bit range.
    const float exact = static_cast<float>(step(random) / scale);
    switch (random() % 4) {
    case 0:
      values.push_back(exact);
      break;
    case 1:
      // One float below the step. With scale 1 and step 5 this must truncate to 4, so a packed
      // loop that rounds its product differently from the rule is exposed.
      values.push_back(std::nextafter(exact, -kInfF));
      break;
    case 2:
      values.push_back(std::nextafter(exact, kInfF));
      break;
    default:
      // Any 32-bit pattern, which brings in NaN payloads, denormals and huge magnitudes. The cast
      // is needed because the generator's result type may be wider than 32 bits, and bit_cast
      // requires equal sizes.
      values.push_back(
          std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    }
  }
  return values;
}

} // namespace

// The packed loops of float into integers, AVX2 and SSE2 each called
// directly, give the rule's bits on every element they convert.
TEST(ChannelConversion, PackedFloatBlocksEqualTheRule) {
  for (std::uint32_t d = 0; d < kScalarTypeCount; ++d) {
    DispatchScalarType(d, [](auto destinationTag) {
      constexpr ORV_SCALAR_TYPE Dt = decltype(destinationTag)::value;
      // Only destinations that runs actually convert with the packed float loops are tested; for
      // the others the block functions need not compile.
      if constexpr (texel_detail::kRunUsesPackedFloat<ORVST_FLOAT, Dt>) {
        using TD = typename SScalarTypeTraits<Dt>::Storage;
        // The scale that PackedFloatInputs() divides by has to match the factor the rule
        // multiplies by, or the random values would miss the steps. Plain integers are not scaled,
        // so their steps are the whole numbers.
        const double scale = SScalarTypeTraits<Dt>::Kind == ORVCK_NORMALIZED
                                 ? SScalarTypeTraits<Dt>::Scale
                                 : 1.0;
        const std::vector<float> in = PackedFloatInputs(scale);
        std::vector<TD> expected(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
          expected[i] = ConvertChannel<ORVST_FLOAT, Dt>(in[i]);
        // Compares one conversion path with the rule. The callable returns how many elements it
        // converted, and only those are compared, because the block loops may leave a tail for
        // their caller.
        const auto check = [&](const char *path, auto convert) {
          std::vector<TD> out(in.size());
          const std::size_t done = convert(in.data(), out.data(), in.size());
          // The unary plus promotes 8-bit results to int, so a failure prints numbers and not
          // characters. The input is printed as bits, which tells one NaN from another.
          for (std::size_t i = 0; i < done; ++i)
            ASSERT_EQ(+out[i], +expected[i])
                << path << ": " << std::bit_cast<std::uint32_t>(in[i])
                << " into " << ScalarTypeDisplayName(Dt) << " at " << i;
        };
        check("SSE2", [](const float *in, TD *out, std::size_t count) {
          return texel_detail::ConvertFloatBlocksSse2<Dt>(in, out, count);
        });
        // Decided at run time, because executing AVX2 instructions on a processor without them
        // raises an illegal instruction fault.
        if (HasAvx2())
          check("AVX2", [](const float *in, TD *out, std::size_t count) {
            return texel_detail::ConvertFloatBlocksAvx2<Dt>(in, out, count);
          });
        // The complete run returns the full count, so here the tail after the last block is
        // compared as well.
        check("run", [](const float *in, TD *out, std::size_t count) {
          ConvertChannelRun<ORVST_FLOAT, Dt>(in, out, count);
          return count;
        });
      }
    });
  }
}

// The packed loops of 8-bit sources into float, SSE2 and AVX2 each called
// directly, give the lookup table's bits for every byte, so that runs take
// them (the run falls back to the table where they would not).
TEST(ChannelConversion, PackedByteBlocksEqualTheTable) {
  for (std::uint32_t s = 0; s < kScalarTypeCount; ++s) {
    DispatchScalarType(s, [](auto sourceTag) {
      constexpr ORV_SCALAR_TYPE S = decltype(sourceTag)::value;
      if constexpr (texel_detail::kRunUsesPackedBytes<S, ORVST_FLOAT>) {
        using TS = typename SScalarTypeTraits<S>::Storage;
        // Bytes 0 to 256 (256 is 0 again), then 0 to 255 once more: each
        // byte meets two lanes.
        std::vector<TS> in(513);
        // Byte b stands at index b and again at b + 257. The odd distance puts the second copy in
        // a different lane, which a period of 256 would not do, as it is a multiple of the block
        // size.
        for (std::size_t i = 0; i < in.size(); ++i)
          in[i] = static_cast<TS>(static_cast<std::uint8_t>(i % 257));
        const auto &table = ChannelLookupTable<S, ORVST_FLOAT>();
        const auto check = [&](const char *path, auto convert) {
          std::vector<float> out(in.size());
          const std::size_t done = convert(in.data(), out.data(), in.size());
          // There are 513 elements, one more than a multiple of the block size. The loop must
          // convert 512 and leave the last one to its caller; a larger count would mean that it
          // read past the input.
          EXPECT_EQ(done, 512u) << path;
          // The table index goes through the unsigned byte, since a negative char would index in
          // front of the table. The floats are compared as bits, so a quotient that is off by one
          // unit in the last place fails.
          for (std::size_t i = 0; i < done; ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[i]),
                      std::bit_cast<std::uint32_t>(
                          table[static_cast<std::uint8_t>(in[i])]))
                << path << ": byte " << +static_cast<std::uint8_t>(in[i])
                << " of " << ScalarTypeDisplayName(S) << " at " << i;
        };
        check("SSE2", [](const TS *in, float *out, std::size_t count) {
          return texel_detail::ConvertByteBlocksSse2<S>(in, out, count);
        });
        // The AVX2 loop must report the same 512 elements as the SSE2 loop, as both are held to
        // the same check.
        if (HasAvx2())
          check("AVX2", [](const TS *in, float *out, std::size_t count) {
            return texel_detail::ConvertByteBlocksAvx2<S>(in, out, count);
          });
        // A run that falls back to the table still gives correct results, so RunsEqualTheRule
        // would pass without the packed path ever being used. This is the check that notices such
        // a fallback.
        EXPECT_TRUE(texel_detail::PackedBytesMatchTable<S>())
            << ScalarTypeDisplayName(S);
      }
    });
  }
}

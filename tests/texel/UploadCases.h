// UploadCases.h: the cases that the uploads run through their entries:
// whole texels through the channel maps with their defaults (the Direct3D
// 9 uploads into locked levels and into locked volume slices), and single
// element values (those and the Direct3D 11 upload).
#ifndef GV_TESTS_TEXEL_UPLOADCASES_H
#define GV_TESTS_TEXEL_UPLOADCASES_H

#include "tests/texel/TexelTestSupport.h"

#include <cstdint>
#include <vector>

namespace texeltest {

// An image of one texel ImageTexel, converted into ChannelCount elements
// of Type through Map: each stored texel must be Expected.
struct STexelCase {
  const char *Name;
  std::uint16_t ImageFormat;
  Bytes ImageTexel;
  std::uint8_t Type;
  std::uint8_t ChannelCount;
  SChannelMap Map;
  Bytes Expected; // one stored texel: ChannelCount elements of Type
};

const std::vector<STexelCase> &TexelCases();

// One element of type Image holding Value, converted into Destination:
// the stored element must be Expected.
struct SElementValueRow {
  ORV_SCALAR_TYPE Image;
  std::uint64_t Value; // stored bits, cut to the element size
  ORV_SCALAR_TYPE Destination;
  std::uint64_t Expected; // stored bits, cut to the element size
};

std::vector<SElementValueRow> ElementValueRows();

} // namespace texeltest

#endif

// D3D11UploadValueTest.cpp: worked element values of the uploads
// (UploadCases.h) through the Direct3D 11 2D upload entry, each on a 1 x 1
// image with the identity map.
#include "tests/texel/D3D11UploadTestSupport.h"
#include "tests/texel/UploadCases.h"

#include "texel/D3D11TextureUpload.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace texeltest;
using namespace d3d11upload;

// Each table row becomes one texel of one channel. The destination buffer is exactly one element
// long, so comparing it whole compares the converted element bit for bit.
TEST(D3D11UploadValueTest, EachWorkedValueThroughTheUploadEntry) {
  const std::vector<SElementValueRow> rows = ElementValueRows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    const SElementValueRow &value = rows[row];
    SCOPED_TRACE("row " + std::to_string(row) + ": " +
                 std::to_string(value.Image) + " into " +
                 std::to_string(value.Destination));
    const std::uint32_t sourceSize = GetScalarTypeSize(value.Image);
    const std::uint32_t size = GetScalarTypeSize(value.Destination);
    Bytes source(sourceSize);
    // Takes the first sourceSize bytes of Value in memory order, so a field wider than the element
    // relies on little-endian storage.
    std::memcpy(source.data(), &value.Value, sourceSize);
    CImageData image;
    Fill(image, {1, 1}, SVectorType(value.Image, 1).ToWord(), source);

    // The sentinel fill lets an upload that writes nothing show up as a mismatch.
    Bytes texels(size, kSentinel);
    // An image one texel wide has a row pitch equal to the texel size.
    const STexelBuffer buffer{size, size, texels.data(), 1, 1};
    CopyConvertImageRegion(
        STexelConversionRequest<STexelBuffer>{image, 1, buffer, kWhole, {}},
        static_cast<std::uint8_t>(value.Destination));
    Bytes expected(size);
    std::memcpy(expected.data(), &value.Expected, size);
    EXPECT_EQ(texels, expected);
  }
}

} // namespace

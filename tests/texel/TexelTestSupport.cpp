// TexelTestSupport.cpp: the channel rule on one element, compiled once for
// every test that compares against it.
#include "tests/texel/TexelTestSupport.h"

#include "texel/ChannelConversion.h"
#include "texel/ScalarTypeDispatch.h"

namespace texeltest {

void ConvertElement(std::uint32_t s, std::uint32_t d, const std::uint8_t *in,
                    std::size_t index, std::uint8_t *out, std::size_t at) {
  DispatchScalarTypePair(s, d, [&](auto source, auto destination) {
    constexpr ORV_SCALAR_TYPE S = decltype(source)::value;
    constexpr ORV_SCALAR_TYPE Dest = decltype(destination)::value;
    typename SScalarTypeTraits<S>::Storage value;
    std::memcpy(&value, in + index * sizeof(value), sizeof(value));
    const auto result = ConvertChannel<S, Dest>(value);
    std::memcpy(out + at * sizeof(result), &result, sizeof(result));
  });
}

} // namespace texeltest

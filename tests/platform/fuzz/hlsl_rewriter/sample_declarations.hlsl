StructuredBuffer<float4> SB;
RWByteAddressBuffer B : register(u1);
SamplerState S{};
cbuffer C { float1 A; float4x4 W; };
void Main(inout RWTexture2D<float4> T, float4 p : SV_POSITION0, out float4 c : SV_Target0) {
  c = SB[0] + W._m00_m10_m20_m30;
}

RWTexture2D<float4> O : register(u1); Texture2D<float4> I[2];
[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID) {
  O[id.xy] = I[0][id.xy] + I[1][id.xy]; }

float4x4 M; float3x3 R[2];
float4 F(float4 p, int i) {
  float3 c = M._m01_m11_m21; // a column
  float2 r = M._m10_m12 + R[i]._m00_m11;
  M._m00_m10 = r; float1 s = M._11;
  return float4(mul(p, M)._m00_m11_m22, s) + transpose(M)._m30_m31_m32_m33;
}

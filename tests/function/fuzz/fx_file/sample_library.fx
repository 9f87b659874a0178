// A small library.
#include "Common.fx"
typedef float3 Direction;
struct SLight { float3 Direction; float4 Color; };
/* block */ inline void Scale(in float4 a, float s, out float4 r) {
  r = a * s; }
float4 Shade(SLight light : LIGHT, Direction n = float3(0, 0, 1)) {
  { return light.Color * saturate(dot(n, light.Direction)); } }

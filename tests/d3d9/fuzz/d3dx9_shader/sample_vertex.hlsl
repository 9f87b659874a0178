float4 main(uniform float4x4 World, uniform float4 Tint, float3 P : POSITION0) : POSITION0
{ return mul(float4(P, 1), World) + Tint; }

float4 Tint; sampler2D Diffuse;
float4 main(float2 uv : TEXCOORD0) : COLOR0
{ return tex2D(Diffuse, uv) * Tint; }

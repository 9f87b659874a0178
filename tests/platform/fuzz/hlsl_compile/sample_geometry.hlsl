struct V { float4 p : SV_Position; };
[maxvertexcount(3)] void main(triangle V i[3], inout TriangleStream<V> s) {
  for (int k = 0; k < 3; ++k) s.Append(i[k]); }

void F(out float4 c){c=2;}

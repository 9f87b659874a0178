// TexelFetch.fxh: one whole texel of a sampler pair at level 0, under
// Direct3D 9, which has no Load.
#ifndef __TEXEL_FETCH_FXH__
#define __TEXEL_FETCH_FXH__

// Texel `Texel` (an int2) of the pair's texture, whose size is `TextureSize`
// (width, height, 1 / width, 1 / height): a sample at level 0 at the
// texel's centre, which a point sampler returns exactly, and a linear one
// too, all of its weight falling on that texel.
#if D3D_VERSION == 9
#define SAMPLE_TEXEL_CENTRE(Pair, Texel, TextureSize) Pair.Texture.SampleLevel(Pair.Sampler, ((float2)(Texel) + 0.5f) * (TextureSize).zw, 0.0f)
#endif

#endif

// MipFilters3D.cpp: the level loops of the own volume mip filters.
#include "d3d11/MipFilters3D.h"

#include "d3d11/MipFilterSteps.h"
#include "d3d11/PixelMath.h"

#include <algorithm>

namespace {

// Sizes of one volume level: source and target.
struct SVolumeLevel {
  std::uint64_t level; // the target level
  std::uint64_t width, height, depth;
  std::uint64_t nwidth, nheight, ndepth;

  // The 2D step between slice `sourceSlice` and `targetSlice`; false when
  // either image is missing.
  bool Step(const MipImageSet &chain, std::uint64_t sourceSlice,
            std::uint64_t targetSlice, SLevelStep *step) const {
    // The slice is the third index and the item is fixed at 0. All fields are filled in even when
    // an image is missing, so callers must test the result before they follow either pointer.
    step->source = chain.FindImage(level - 1, 0, sourceSlice);
    step->target = chain.FindImage(level, 0, targetSlice);
    step->width = width;
    step->height = height;
    step->nwidth = nwidth;
    step->nheight = nheight;
    return step->source != nullptr && step->target != nullptr;
  }
};

// Calls step(SVolumeLevel) for levels 1 to levels - 1, halving each size
// that is greater than 1 after every level.
template <class Step>
HRESULT ForEachVolumeLevel(std::uint64_t depth, std::uint64_t levels,
                           const MipImageSet &chain, Step &&step) {
  // One frame is reused for the whole walk, and its `level` member is the loop counter. As in the
  // 2D walk, levels of 0 or 1 give S_OK without calling step().
  SVolumeLevel frame{};
  frame.width = chain.GetDesc().width;
  frame.height = chain.GetDesc().height;
  frame.depth = depth;
  for (frame.level = 1; frame.level < levels; ++frame.level) {
    frame.nwidth = HalveExtent(frame.width);
    frame.nheight = HalveExtent(frame.height);
    frame.ndepth = HalveExtent(frame.depth);
    // The callback sees the frame as const, so it cannot disturb the sizes that the loop carries
    // forward.
    const HRESULT hr = step(static_cast<const SVolumeLevel &>(frame));
    if (FAILED(hr))
      return hr;
    // The target sizes become the next source sizes. This happens only after a successful step,
    // because the next level reads what this one wrote.
    frame.width = frame.nwidth;
    frame.height = frame.nheight;
    frame.depth = frame.ndepth;
  }
  return S_OK;
}

// Decodes row `row` of each of `count` slices into the matching buffer.
bool DecodeSliceRows(const MipImage *const *slices, std::uint64_t count,
                     std::uint64_t row, std::uint64_t width,
                     MipFilterFlags flags, SFloat4Pixel *const *buffers) {
  // Buffer m belongs to slice m. The first failure ends the loop and leaves the buffers before it
  // already overwritten, so callers give up on the level.
  for (std::uint64_t m = 0; m < count; ++m)
    if (!DecodeImageRow(*slices[m], row, width, flags, buffers[m]))
      return false;
  return true;
}

// Averages source slices a.source and b into the one slice a.target. Target row y is made from
// source rows 2y and 2y + 1 of both slices, which takes four row buffers. Sizes come from step `a`
// and are taken to hold for b as well.
HRESULT BoxSlice(const SLevelStep &a, const MipImage &b, MipFilterFlags flags,
                 SFloat4Pixel *rows[4], SFloat4Pixel *targetRow) {
  // In a level one pixel wide there is no right neighbour, so q falls back to p and the pixel
  // counts twice. The sum then still has eight terms and the factor 0.125 stays correct.
  const std::uint64_t qOffset = a.width > 1 ? 1 : 0;
  const MipImage *slices[2] = {a.source, &b};
  for (std::uint64_t y = 0; y < a.nheight; ++y) {
    // rows: A0, A1 of slice a, B0, B1 of slice b.
    SFloat4Pixel *even[2] = {rows[0], rows[2]};
    // Index 0 is slice a and index 1 is slice b in both arrays, matching the order of `slices`.
    SFloat4Pixel *odd[2] = {rows[1], rows[3]};
    if (!DecodeSliceRows(slices, 2, 2 * y, a.width, flags, even))
      return E_FAIL;
    if (a.height > 1) {
      if (!DecodeSliceRows(slices, 2, 2 * y + 1, a.width, flags, odd))
        return E_FAIL;
    } else {
      // With a single row there is no row 2y + 1 to decode, so the odd pointers reuse the even
      // rows. In a 1 by 1 level with slice values 0.2 and 0.6, each is added four times: (0.8 +
      // 2.4) * 0.125 = 0.4.
      odd[0] = even[0];
      odd[1] = even[1];
    }
    for (std::uint64_t x = 0; x < a.nwidth; ++x) {
      const std::uint64_t p = 2 * x;
      const std::uint64_t q = p + qOffset;
      // Eight samples are added: p and q in the even and odd rows of slice a, then the same four
      // of slice b. For x = 3 in a level wider than one pixel, p is 6 and q is 7.
      Float4 sum = LoadPixel(even[0][p]) + LoadPixel(odd[0][p]);
      sum = sum + LoadPixel(even[0][q]);
      sum = sum + LoadPixel(odd[0][q]);
      sum = sum + LoadPixel(even[1][p]);
      sum = sum + LoadPixel(odd[1][p]);
      sum = sum + LoadPixel(even[1][q]);
      sum = sum + LoadPixel(odd[1][q]);
      StorePixel(targetRow[x], sum * 0.125f);
    }
    if (!EncodeImageRow(*a.target, y, a.nwidth, flags, targetRow))
      return E_FAIL;
  }
  return S_OK;
}

// The x, y and z taps of a volume level.
template <class Tap> struct SVolumeTaps { Tap *x, *y, *z; };

// The linear and cubic volume filters: N by N source rows (slots[k][m]:
// slot k of source slice m), a target row, and the taps. A level one slice
// deep is made by the 2D step planar(), any other by volume(level, taps,
// slots, target row).
template <class Tap, int N, class Planar, class Volume>
HRESULT FilterLevelsSeparable3D(std::uint64_t depth, std::uint64_t levels,
                                MipFilterFlags flags, MipImageSet &chain,
                                Planar &&planar, Volume &&volume) {
  // A depth of 0 has to be refused here, since the test for f.depth > 1 further down would treat
  // it like a single slice.
  if (depth == 0 || chain.GetImages() == nullptr)
    return E_INVALIDARG;
  const std::uint64_t width = chain.GetDesc().width;
  const std::uint64_t height = chain.GetDesc().height;
  SRowBuffers rows;
  // One target row plus N rows for each of N slices: 5 rows for the linear filter and 17 for the
  // cubic one.
  if (!AllocateRows(1 + N * N, width, &rows))
    return E_OUTOFMEMORY;
  // The three tap lists share one block, placed one after the other by top-level sizes. For 64 by
  // 32 by 16 it has 112 taps, with y starting at 64 and z at 96.
  auto block = AllocateTaps<Tap>(width + height + depth);
  if (!block)
    return E_OUTOFMEMORY;
  const SVolumeTaps<Tap> taps{block.get(), block.get() + width,
                              block.get() + width + height};
  SFloat4Pixel *slots[N][N];
  // The first index is the row slot and the second the source slice, so the N buffers of one row
  // slot lie next to each other and slots[k] can be passed as one decode target. For the cubic
  // filter slots[2][3] is row 1 + 8 + 3 = 12.
  for (int k = 0; k < N; ++k)
    for (int m = 0; m < N; ++m)
      slots[k][m] = rows.Row(1 + N * k + m, width);
  SFloat4Pixel *targetRow = rows.Row(0, width);
  // The choice is made anew at each level by the source depth, so a chain of 8 by 8 by 2 uses
  // volume() for level 1 and planar() for the levels after it.
  return ForEachVolumeLevel(depth, levels, chain, [&](const SVolumeLevel &f) {
    if (f.depth > 1)
      return volume(f, taps, slots, targetRow);
    SLevelStep step;
    if (!f.Step(chain, 0, 0, &step))
      return E_POINTER;
    // A 2D step reads from one slice and needs only N rows, so it borrows the buffers of slice 0
    // in each slot. The z taps are not used on this path.
    SFloat4Pixel *planarSlots[N];
    for (int k = 0; k < N; ++k)
      planarSlots[k] = slots[k][0];
    return planar(step, flags, taps.x, taps.y, planarSlots, targetRow);
  });
}

} // namespace

HRESULT FilterLevelsPoint3D(std::uint64_t depth, std::uint64_t levels,
                            MipImageSet &chain) {
  if (depth == 0 || chain.GetImages() == nullptr)
    return E_INVALIDARG;
  const std::uint64_t width = chain.GetDesc().width;
  SRowBuffers rows;
  if (!AllocateRows(2, width, &rows))
    return E_OUTOFMEMORY;
  return ForEachVolumeLevel(depth, levels, chain, [&](const SVolumeLevel &f) {
    // 16.16 slice positions, as the rows and columns.
    const std::uint64_t targets = f.depth > 1 ? f.depth / 2 : 1;
    // The step is the source depth over the target depth in 16.16. A depth of 5 gives 2 targets
    // and a step of 163840, or 2.5 slices, so the positions 0 and 2.5 pick slices 0 and 2. The
    // position stays below the source depth because j stays below `targets`; a depth of 1 gives
    // one target that reads slice 0.
    const std::uint64_t zStep = (f.depth << 16) / targets;
    std::uint64_t sz = 0;
    for (std::uint64_t j = 0; j < targets; ++j, sz += zStep) {
      SLevelStep step;
      if (!f.Step(chain, sz >> 16, j, &step))
        return E_POINTER;
      const HRESULT hr =
          PointStep(step, rows.Row(1, width), rows.Row(0, width));
      if (FAILED(hr))
        return hr;
    }
    return S_OK;
  });
}

HRESULT FilterLevelsBox3D(std::uint64_t depth, std::uint64_t levels,
                          MipFilterFlags flags, MipImageSet &chain) {
  if (depth == 0 || chain.GetImages() == nullptr)
    return E_INVALIDARG;
  const std::uint64_t width = chain.GetDesc().width;
  // The depth has to be a power of two as well, so that the slices of every level pair up until
  // one is left.
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(chain.GetDesc().height) ||
      !IsPowerOfTwo(depth))
    return E_FAIL;
  SRowBuffers rows;
  // One target row and two source rows for each of two slices.
  if (!AllocateRows(5, width, &rows))
    return E_OUTOFMEMORY;
  SFloat4Pixel *sliceRows[4] = {rows.Row(1, width), rows.Row(2, width),
                                rows.Row(3, width), rows.Row(4, width)};
  return ForEachVolumeLevel(depth, levels, chain, [&](const SVolumeLevel &f) {
    SLevelStep step;
    // A single slice has no partner, so the 2D step makes the level with two of the four source
    // rows.
    if (f.depth == 1) {
      if (!f.Step(chain, 0, 0, &step))
        return E_POINTER;
      return BoxStep(step, flags, sliceRows[0], sliceRows[1],
                     rows.Row(0, width));
    }
    for (std::uint64_t s = 0; s < f.depth / 2; ++s) {
      // Target slice s averages source slices 2s and 2s + 1; with a depth of 8, s = 3 takes slices
      // 6 and 7.
      const std::uint64_t a = std::min(2 * s, f.depth - 1);
      const std::uint64_t b = std::min(a + 1, f.depth - 1);
      // A step carries just one source image, so the second slice is looked up separately and
      // checked along with the step.
      const MipImage *sliceB = chain.FindImage(f.level - 1, 0, b);
      if (!f.Step(chain, a, s, &step) || sliceB == nullptr)
        return E_POINTER;
      const HRESULT hr =
          BoxSlice(step, *sliceB, flags, sliceRows, rows.Row(0, width));
      if (FAILED(hr))
        return hr;
    }
    return S_OK;
  });
}

HRESULT FilterLevelsLinear3D(std::uint64_t depth, std::uint64_t levels,
                             MipFilterFlags flags, MipImageSet &chain) {
  return FilterLevelsSeparable3D<LinearTap, 2>(
      depth, levels, flags, chain, LinearStep,
      [&](const SVolumeLevel &f, const SVolumeTaps<LinearTap> &taps,
          SFloat4Pixel *(&slots)[2][2], SFloat4Pixel *targetRow) {
        // Taps depend on the source and target size of the level, so all three lists are rebuilt
        // before any pixel is read, each with the wrap flag of its own axis.
        BuildLinearTaps(f.width, f.nwidth, (flags & MIP_FILTER_WRAP_U) != 0,
                        taps.x);
        BuildLinearTaps(f.height, f.nheight, (flags & MIP_FILTER_WRAP_V) != 0,
                        taps.y);
        BuildLinearTaps(f.depth, f.ndepth, (flags & MIP_FILTER_WRAP_W) != 0,
                        taps.z);
        for (std::uint64_t j = 0; j < f.ndepth; ++j) {
          // The z tap names the two source slices of target slice j, u0 and u1, and their weights
          // x0 and x1. Step() fetches slice u0 and the extra lookup fetches u1.
          const LinearTap &z = taps.z[j];
          SLevelStep step;
          const MipImage *sliceB = chain.FindImage(f.level - 1, 0, z.u1);
          if (!f.Step(chain, z.u0, j, &step) || sliceB == nullptr)
            return E_POINTER;
          const MipImage *slices[2] = {step.source, sliceB};
          auto decode = [&](std::uint64_t row, SFloat4Pixel *const *slot) {
            return DecodeSliceRows(slices, 2, row, f.width, flags, slot);
          };
          // `held` tells which source row each slot contains. It starts empty for every target
          // slice, because the slots then belong to other source slices and an old row number
          // would pass off their pixels as current ones.
          std::uint64_t held[2] = {kNoRow, kNoRow};
          for (std::uint64_t y = 0; y < f.nheight; ++y) {
            const LinearTap &t = taps.y[y];
            // After HoldRows, slots[k][m] must contain row wanted[k] of slice m; the blends below
            // depend on that order. `held` and `slots` outlive the row loop's passes, so rows
            // shared by neighbouring target rows need not be decoded again.
            const std::uint64_t wanted[2] = {t.u0, t.u1};
            if (!HoldRows<2>(wanted, held, slots, decode))
              return E_FAIL;
            for (std::uint64_t x = 0; x < f.nwidth; ++x) {
              const LinearTap &tap = taps.x[x];
              // Each value blends along x inside a row, then along y with the weights of t; a
              // comes from slice u0 and b from slice u1.
              const Float4 a =
                  Lerp(slots[0][0], tap) * t.x0 + Lerp(slots[1][0], tap) * t.x1;
              const Float4 b =
                  Lerp(slots[0][1], tap) * t.x0 + Lerp(slots[1][1], tap) * t.x1;
              // The z weights join the two slices last: with weights 0.75 and 0.25, values 0.4 and
              // 0.8 give 0.3 + 0.2 = 0.5.
              StorePixel(targetRow[x], a * z.x0 + b * z.x1);
            }
            if (!EncodeImageRow(*step.target, y, f.nwidth, flags, targetRow))
              return E_FAIL;
          }
        }
        return S_OK;
      });
}

HRESULT FilterLevelsCubic3D(std::uint64_t depth, std::uint64_t levels,
                            MipFilterFlags flags, MipImageSet &chain) {
  return FilterLevelsSeparable3D<CubicTap, 4>(
      depth, levels, flags, chain, CubicStep,
      [&](const SVolumeLevel &f, const SVolumeTaps<CubicTap> &taps,
          SFloat4Pixel *(&slots)[4][4], SFloat4Pixel *targetRow) {
        // Unlike the linear taps, these take a mirror flag beside the wrap flag for each axis.
        BuildCubicTaps(f.width, f.nwidth, (flags & MIP_FILTER_WRAP_U) != 0,
                       (flags & MIP_FILTER_MIRROR_U) != 0, taps.x);
        BuildCubicTaps(f.height, f.nheight, (flags & MIP_FILTER_WRAP_V) != 0,
                       (flags & MIP_FILTER_MIRROR_V) != 0, taps.y);
        BuildCubicTaps(f.depth, f.ndepth, (flags & MIP_FILTER_WRAP_W) != 0,
                       (flags & MIP_FILTER_MIRROR_W) != 0, taps.z);
        for (std::uint64_t j = 0; j < f.ndepth; ++j) {
          const CubicTap &z = taps.z[j];
          // Four source slices feed each target slice. With a source depth of 2 the indices must
          // repeat, and a repeated slice is simply decoded into its own set of buffers again.
          const std::uint64_t sliceIndex[4] = {z.u0, z.u1, z.u2, z.u3};
          const MipImage *slices[4];
          for (int m = 0; m < 4; ++m)
            if ((slices[m] = chain.FindImage(f.level - 1, 0, sliceIndex[m])) ==
                nullptr)
              return E_POINTER;
          // Only the target image of this step is used below; the source rows come through
          // `slices`.
          SLevelStep step;
          if (!f.Step(chain, z.u0, j, &step))
            return E_POINTER;
          auto decode = [&](std::uint64_t row, SFloat4Pixel *const *slot) {
            return DecodeSliceRows(slices, 4, row, f.width, flags, slot);
          };
          // The held rows are forgotten for each target slice, as in the linear filter, because
          // the set of source slices changes with j.
          std::uint64_t held[4] = {kNoRow, kNoRow, kNoRow, kNoRow};
          for (std::uint64_t y = 0; y < f.nheight; ++y) {
            const CubicTap &t = taps.y[y];
            const std::uint64_t wanted[4] = {t.u0, t.u1, t.u2, t.u3};
            if (!HoldRows<4>(wanted, held, slots, decode))
              return E_FAIL;
            for (std::uint64_t x = 0; x < f.nwidth; ++x) {
              const CubicTap &tap = taps.x[x];
              // The 4 by 4 by 4 neighbourhood is reduced one axis at a time: CubicAt works along x
              // in each row, the inner blend along y with t.x gives one value c[m] per slice, and
              // the last blend along z with z.x joins the four. The order of the arguments must
              // follow the taps u0 to u3.
              SFloat4Pixel c[4];
              for (int m = 0; m < 4; ++m)
                c[m] = CubicBlend(
                    CubicAt(slots[0][m], tap), CubicAt(slots[1][m], tap),
                    CubicAt(slots[2][m], tap), CubicAt(slots[3][m], tap), t.x);
              targetRow[x] = CubicBlend(c[0], c[1], c[2], c[3], z.x);
            }
            if (!EncodeImageRow(*step.target, y, f.nwidth, flags, targetRow))
              return E_FAIL;
          }
        }
        return S_OK;
      });
}

HRESULT FilterLevelsTriangle3D(std::uint64_t depth, std::uint64_t levels,
                               MipFilterFlags flags, MipImageSet &chain) {
  if (depth == 0 || chain.GetImages() == nullptr)
    return E_INVALIDARG;
  // A single source row is held at a time, while whole target slices accumulate in the pool,
  // indexed by target slice. The top-level depth gives the pool enough entries for every level.
  PixelBuffer sourceRow = AllocatePixels(chain.GetDesc().width);
  AccumulationPool slices(depth);
  if (!sourceRow || !slices.Allocate())
    return E_OUTOFMEMORY;
  TriangleWeights xWeights, yWeights, zWeights;
  TriangleGather xGather;
  // There is no separate path for a single slice: a level of depth 1 runs through the same loops
  // with z weights built from 1 to 1.
  return ForEachVolumeLevel(depth, levels, chain, [&](const SVolumeLevel &f) {
    HRESULT hr = BuildTriangleWeights(
        f.width, f.nwidth, (flags & MIP_FILTER_WRAP_U) != 0, xWeights);
    if (SUCCEEDED(hr))
      hr = BuildTriangleWeights(f.height, f.nheight,
                                (flags & MIP_FILTER_WRAP_V) != 0, yWeights);
    if (SUCCEEDED(hr))
      hr = BuildTriangleWeights(f.depth, f.ndepth,
                                (flags & MIP_FILTER_WRAP_W) != 0, zWeights);
    if (FAILED(hr))
      return hr;
    if (!xGather.Build(xWeights, f.width, f.nwidth))
      return E_OUTOFMEMORY;
    // Each accumulation buffer covers a full target slice of nwidth by nheight pixels. A product
    // that does not fit is reported as lack of memory, before any buffer is requested.
    std::uint64_t slicePixels;
    if (!CheckedMultiply(f.nwidth, f.nheight, &slicePixels))
      return E_OUTOFMEMORY;

    // The pool is started with the z weights, so here `remaining` counts contributions of source
    // slices, not of rows.
    slices.BeginLevel(zWeights, f.depth, slicePixels);

    SFloat4Pixel *pixels = sourceRow.get();
    // As with the rows of the 2D filter, entry z belongs to source slice z and must advance with
    // it.
    const TrianglePair *zEntry = zWeights.First();
    for (std::uint64_t z = 0; z < f.depth;
         ++z, zEntry = TriangleWeights::Next(zEntry)) {
      const std::uint64_t zCount = TriangleWeights::Count(zEntry);
      const TrianglePair *zPairs = TriangleWeights::Pairs(zEntry);
      // Every target slice that this source slice reaches needs its buffer before the rows are
      // read, because each row is added to all of them at once.
      for (std::uint64_t i = 0; i < zCount; ++i)
        if (!slices.Provide(zPairs[i].target, slicePixels))
          return E_OUTOFMEMORY;
      const MipImage *source = chain.FindImage(f.level - 1, 0, z);
      if (source == nullptr)
        return E_POINTER;

      // The y weights are the same for every source slice, so their list is walked again from the
      // start each time.
      const TrianglePair *yEntry = yWeights.First();
      for (std::uint64_t y = 0; y < f.height;
           ++y, yEntry = TriangleWeights::Next(yEntry)) {
        // A row past the end of the source slice.
        if (y >= source->height)
          return E_FAIL;
        if (!DecodeImageRow(*source, y, f.width, flags, pixels))
          return E_FAIL;
        const std::uint64_t yCount = TriangleWeights::Count(yEntry);
        const TrianglePair *yPairs = TriangleWeights::Pairs(yEntry);
        // Every target row this source row reaches, a few at a time.
        TriangleRowBatch batch(xGather, pixels);
        // One source row goes to zCount * yCount target rows, each with the product of its y and z
        // weights: 0.5 and 0.25 give 0.125. The x weights come from xGather, so they are not part
        // of this product. Rows are packed without gaps, so with an nwidth of 64 target row 3
        // begins at pixel 192.
        for (std::uint64_t i = 0; i < zCount; ++i) {
          SFloat4Pixel *buffer = slices[zPairs[i].target].buffer.get();
          if (buffer == nullptr)
            return E_POINTER;
          for (std::uint64_t k = 0; k < yCount; ++k)
            batch.Add(yPairs[k].weight * zPairs[i].weight,
                      buffer + yPairs[k].target * f.nwidth);
        }
        // Pending additions have to be completed before the next row is decoded into the same
        // `pixels`, and before a finished slice is encoded below.
        batch.Flush();
      }

      // This runs after all rows of source slice z have been added. Counting down once per row
      // instead would write target slices that are still missing most of their pixels.
      for (std::uint64_t i = 0; i < zCount; ++i) {
        const std::uint64_t v = zPairs[i].target;
        AccumulationRow &slice = slices[v];
        if (--slice.remaining != 0)
          continue;
        // The target image is looked up only once its slice is complete.
        const MipImage *target = chain.FindImage(f.level, 0, v);
        if (target == nullptr || !slice.buffer)
          return E_POINTER;
        // The finished slice is biased and encoded row by row in place. Nothing is added to it
        // afterwards, so changing the sums does no harm.
        for (std::uint64_t j = 0; j < f.nheight; ++j) {
          SFloat4Pixel *row = slice.buffer.get() + j * f.nwidth;
          BiasTriangleAlpha(target->format, row, f.nwidth);
          if (!EncodeImageRow(*target, j, f.nwidth, flags, row))
            return E_FAIL;
        }
        // Retiring waits until all rows are encoded, since `row` points into this buffer.
        slices.Retire(v);
      }
    }
    return S_OK;
  });
}

// MipFilters2D.cpp: the level loops of the own 2D mip filters.
#include "d3d11/MipFilters2D.h"

#include "d3d11/MipFilterSteps.h"
#include "d3d11/PixelMath.h"

#include <memory>
#include <new>

namespace {

// Walks the levels of one item: calls step(SLevelStep) for levels 1 to
// levels - 1 with sizes halved from the top level.
template <class Step>
HRESULT ForEachLevel(std::uint64_t levels, const MipImageSet &chain,
                     std::uint64_t item, Step &&step) {
  // The sizes are worked out here and carried from level to level, not read back from the images,
  // so every step gets sizes that follow from the top level alone.
  std::uint64_t width = chain.GetDesc().width;
  std::uint64_t height = chain.GetDesc().height;
  // With levels at 0 or 1 the loop body never runs and the result is S_OK with nothing written.
  for (std::uint64_t level = 1; level < levels; ++level) {
    // The source is the top level or the image that the previous pass has just written, so the
    // levels must be made in ascending order, and a failed step must end the walk.
    const MipImage *source = chain.FindImage(level - 1, item, 0);
    const MipImage *target = chain.FindImage(level, item, 0);
    if (source == nullptr || target == nullptr)
      return E_POINTER;
    const SLevelStep frame{
        source, target, width, height, HalveExtent(width), HalveExtent(height)};
    const HRESULT hr = step(frame);
    if (FAILED(hr))
      return hr;
    width = frame.nwidth;
    height = frame.nheight;
  }
  return S_OK;
}

// The linear and cubic filters: `Slots` decoded source rows, a target row
// and the x and y taps, handed to step() at every level.
template <class Tap, int Slots, class Step>
HRESULT FilterLevelsSeparable2D(std::uint64_t levels, MipFilterFlags flags,
                                MipImageSet &chain, std::uint64_t item,
                                Step &&step) {
  if (chain.GetImages() == nullptr)
    return E_INVALIDARG;
  // Buffers are sized once from the top level; later levels are no larger, so the same rows and
  // taps serve them all.
  const std::uint64_t width = chain.GetDesc().width;
  const std::uint64_t height = chain.GetDesc().height;
  SRowBuffers rows;
  if (!AllocateRows(Slots + 1, width, &rows))
    return E_OUTOFMEMORY;
  // One block holds both tap lists: x taps from index 0, y taps from index `width`. For a 256 by
  // 64 top level that is 320 taps with the y list at 256, and this split stays put at every level.
  auto taps = AllocateTaps<Tap>(width + height);
  if (!taps)
    return E_OUTOFMEMORY;
  SFloat4Pixel *slots[Slots];
  // Row 0 is kept for the target, so slot k sits in row 1 + k; the cubic filter fills rows 1 to 4.
  for (int k = 0; k < Slots; ++k)
    slots[k] = rows.Row(1 + k, width);
  return ForEachLevel(levels, chain, item, [&](const SLevelStep &level) {
    return step(level, flags, taps.get(), taps.get() + width, slots,
                rows.Row(0, width));
  });
}

} // namespace

HRESULT FilterLevelsPoint2D(std::uint64_t levels, MipImageSet &chain,
                            std::uint64_t item) {
  if (chain.GetImages() == nullptr)
    return E_INVALIDARG;
  const std::uint64_t width = chain.GetDesc().width;
  SRowBuffers rows;
  if (!AllocateRows(2, width, &rows))
    return E_OUTOFMEMORY;
  return ForEachLevel(levels, chain, item, [&](const SLevelStep &step) {
    return PointStep(step, rows.Row(1, width), rows.Row(0, width));
  });
}

HRESULT FilterLevelsBox2D(std::uint64_t levels, MipFilterFlags flags,
                          MipImageSet &chain, std::uint64_t item) {
  if (chain.GetImages() == nullptr)
    return E_INVALIDARG;
  const std::uint64_t width = chain.GetDesc().width;
  // Checking the top level is enough, because halving a power of two gives a power of two again. A
  // width of 6 would reach 3, which does not split into pairs of pixels.
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(chain.GetDesc().height))
    return E_FAIL;
  SRowBuffers rows;
  if (!AllocateRows(3, width, &rows))
    return E_OUTOFMEMORY;
  return ForEachLevel(levels, chain, item, [&](const SLevelStep &step) {
    return BoxStep(step, flags, rows.Row(1, width), rows.Row(2, width),
                   rows.Row(0, width));
  });
}

HRESULT FilterLevelsLinear2D(std::uint64_t levels, MipFilterFlags flags,
                             MipImageSet &chain, std::uint64_t item) {
  return FilterLevelsSeparable2D<LinearTap, 2>(levels, flags, chain, item,
                                               LinearStep);
}

HRESULT FilterLevelsCubic2D(std::uint64_t levels, MipFilterFlags flags,
                            MipImageSet &chain, std::uint64_t item) {
  return FilterLevelsSeparable2D<CubicTap, 4>(levels, flags, chain, item,
                                              CubicStep);
}

HRESULT FilterLevelsTriangle2D(std::uint64_t levels, MipFilterFlags flags,
                               MipImageSet &chain, std::uint64_t item) {
  if (chain.GetImages() == nullptr)
    return E_INVALIDARG;
  const std::uint64_t width = chain.GetDesc().width;
  // One source row is enough because a row is spread over all the target rows it reaches as soon
  // as it is decoded. The unfinished target rows live in the pool, indexed by target row.
  PixelBuffer sourceRow = AllocatePixels(width);
  AccumulationPool rows(chain.GetDesc().height);
  if (!sourceRow || !rows.Allocate())
    return E_OUTOFMEMORY;
  // These live outside the lambda and are rebuilt by each level for its own pair of sizes.
  TriangleWeights xWeights, yWeights;
  TriangleGather xGather;
  return ForEachLevel(levels, chain, item, [&](const SLevelStep &step) {
    HRESULT hr = BuildTriangleWeights(
        step.width, step.nwidth, (flags & MIP_FILTER_WRAP_U) != 0, xWeights);
    if (SUCCEEDED(hr))
      hr = BuildTriangleWeights(step.height, step.nheight,
                                (flags & MIP_FILTER_WRAP_V) != 0, yWeights);
    if (FAILED(hr))
      return hr;
    if (!xGather.Build(xWeights, step.width, step.nwidth))
      return E_OUTOFMEMORY;

    // This follows the building of yWeights, since the pool is set up from this level's weights
    // before any row is provided.
    rows.BeginLevel(yWeights, step.height, step.nwidth);

    const MipImage &source = *step.source;
    SFloat4Pixel *pixels = sourceRow.get();
    // Entry y lists the target rows, with weights, that source row y contributes to. Entries have
    // their own counts, so the pointer must advance together with y or rows would get the wrong
    // weights.
    const TrianglePair *entry = yWeights.First();
    for (std::uint64_t y = 0; y < step.height;
         ++y, entry = TriangleWeights::Next(entry)) {
      const std::uint64_t yCount = TriangleWeights::Count(entry);
      const TrianglePair *yPairs = TriangleWeights::Pairs(entry);
      for (std::uint64_t i = 0; i < yCount; ++i)
        if (!rows.Provide(yPairs[i].target, step.nwidth))
          return E_OUTOFMEMORY;
      // A row past the end of the source image.
      if (y >= source.height)
        return E_FAIL;
      if (!DecodeImageRow(source, y, step.width, flags, pixels))
        return E_FAIL;

      // Each target pixel sums its contributions in source order, whichever
      // target row is visited first.
      TriangleRowBatch batch(xGather, pixels);
      for (std::uint64_t i = 0; i < yCount; ++i) {
        SFloat4Pixel *target = rows[yPairs[i].target].buffer.get();
        if (target == nullptr)
          return E_POINTER;
        batch.Add(yPairs[i].weight, target);
      }
      // The batch must be flushed before the loop below, which may encode a target row that this
      // source row completes.
      batch.Flush();

      for (std::uint64_t i = 0; i < yCount; ++i) {
        const std::uint64_t v = yPairs[i].target;
        AccumulationRow &row = rows[v];
        // `remaining` drops once per contribution, so a row reached by source rows 2, 3, 4 and 5
        // is written after row 5 and not before. Rows can finish out of order when the edges wrap.
        if (--row.remaining != 0)
          continue;
        if (!row.buffer)
          return E_POINTER;
        // The bias works on finished sums only, and in place, so it runs once for each target row,
        // right before encoding.
        BiasTriangleAlpha(step.target->format, row.buffer.get(), step.nwidth);
        if (!EncodeImageRow(*step.target, v, step.nwidth, flags,
                            row.buffer.get()))
          return E_FAIL;
        // The buffer is given up only here, after encoding has read it.
        rows.Retire(v);
      }
    }
    return S_OK;
  });
}

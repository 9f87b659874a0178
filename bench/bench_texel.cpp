// bench_texel.cpp: throughput of the channel conversion rule over the
// channels of a 4096 x 4096 four-channel image, against moving the same
// bytes: a memcpy for the same-size copy; for the conversions between floats
// and bytes, as many bytes read and written as they read and write (each
// side credited with the bytes it reads plus those it writes). The float
// memcpy stays for comparison with earlier figures.
#include "bench/harness/BenchHarness.h"

#include "texel/ChannelConversion.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using gvbench::SetBytes;

// The channels of a 4096 x 4096 image; of a 256 x 256 one in the smoke
// run, which looks for faults only.
std::size_t Elements() {
  return (gvbench::Smoke() ? std::size_t{256} * 256
                           : std::size_t{4096} * 4096) *
         4;
}
std::size_t FloatBytes() { return Elements() * sizeof(float); }
constexpr ORV_SCALAR_TYPE UCN = ORVST_UNSIGNED_CHAR_NORMALIZED;

// Values across and beyond [0, 1], so that wrapping takes its share.
std::vector<float> MakeFloats() {
  std::vector<float> values(Elements());
  for (std::size_t i = 0; i < Elements(); ++i)
    values[i] = static_cast<float>(i % 1021) / 1000.0f - 0.01f;
  return values;
}

std::vector<std::uint8_t> MakeBytes() {
  std::vector<std::uint8_t> values(Elements());
  for (std::size_t i = 0; i < Elements(); ++i)
    values[i] = static_cast<std::uint8_t>(i * 7);
  return values;
}

// Made once: every repetition of every benchmark reads the same source.
const std::vector<float> &Floats() {
  static const std::vector<float> values = MakeFloats();
  return values;
}

const std::vector<std::uint8_t> &Bytes() {
  static const std::vector<std::uint8_t> values = MakeBytes();
  return values;
}

// The destinations, allocated and touched once per element type, for the
// same reason.
template <class T> std::vector<T> &Destination() {
  static std::vector<T> values(Elements());
  return values;
}

// The rule one element at a time, as a loop over texels applies it.
template <ORV_SCALAR_TYPE S, ORV_SCALAR_TYPE D>
void ConvertEachElement(
    const typename SScalarTypeTraits<S>::Storage *__restrict in,
    typename SScalarTypeTraits<D>::Storage *__restrict out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    out[i] = ConvertChannel<S, D>(in[i]);
}

// The baseline for the float-sized conversions: memcpy of the float bytes.
void BM_MemcpyFloatImage(benchmark::State &state) {
  const std::vector<float> &src = Floats();
  std::vector<float> &dst = Destination<float>();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), FloatBytes());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, FloatBytes());
}
BENCHMARK(BM_MemcpyFloatImage)->Unit(benchmark::kMillisecond);

// The baselines of the conversions between floats and bytes: as many bytes
// read and written as the conversion reads and writes.
void BM_MoveFloatsToBytes(benchmark::State &state) {
  gvbench::MoveBytes(state, FloatBytes(), Elements());
}
BENCHMARK(BM_MoveFloatsToBytes)->Unit(benchmark::kMillisecond);

void BM_MoveBytesToFloats(benchmark::State &state) {
  gvbench::MoveBytes(state, Elements(), FloatBytes());
}
BENCHMARK(BM_MoveBytesToFloats)->Unit(benchmark::kMillisecond);

// Same type: a copy, 64 MiB like the shared memcpy baseline.
void BM_ConvertUcnToUcn(benchmark::State &state) {
  const std::vector<std::uint8_t> &src = Bytes();
  std::vector<std::uint8_t> &dst = Destination<std::uint8_t>();
  for (auto _ : state) {
    ConvertChannelRun<UCN, UCN>(src.data(), dst.data(), Elements());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, Elements());
}
BENCHMARK(BM_ConvertUcnToUcn)->Unit(benchmark::kMillisecond);

// Scale, truncate, keep the low byte: packed, with the rare lanes beyond 32
// bits redone one by one.
void BM_ConvertFloatToUcn(benchmark::State &state) {
  const std::vector<float> &src = Floats();
  std::vector<std::uint8_t> &dst = Destination<std::uint8_t>();
  for (auto _ : state) {
    ConvertChannelRun<ORVST_FLOAT, UCN>(src.data(), dst.data(), Elements());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, FloatBytes() + Elements());
}
BENCHMARK(BM_ConvertFloatToUcn)->Unit(benchmark::kMillisecond);

// Through the table the rule fills: exact, without a division per channel.
void BM_ConvertUcnToFloat(benchmark::State &state) {
  const std::vector<std::uint8_t> &src = Bytes();
  std::vector<float> &dst = Destination<float>();
  for (auto _ : state) {
    ConvertChannelRun<UCN, ORVST_FLOAT>(src.data(), dst.data(), Elements());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, FloatBytes() + Elements());
}
BENCHMARK(BM_ConvertUcnToFloat)->Unit(benchmark::kMillisecond);

// For comparison, no targets: the two pairs one element at a time.
void BM_ConvertFloatToUcnEach(benchmark::State &state) {
  const std::vector<float> &src = Floats();
  std::vector<std::uint8_t> &dst = Destination<std::uint8_t>();
  for (auto _ : state) {
    ConvertEachElement<ORVST_FLOAT, UCN>(src.data(), dst.data(), Elements());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, FloatBytes());
}
BENCHMARK(BM_ConvertFloatToUcnEach)->Unit(benchmark::kMillisecond);

void BM_ConvertUcnToFloatEach(benchmark::State &state) {
  const std::vector<std::uint8_t> &src = Bytes();
  std::vector<float> &dst = Destination<float>();
  for (auto _ : state) {
    ConvertEachElement<UCN, ORVST_FLOAT>(src.data(), dst.data(), Elements());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, FloatBytes());
}
BENCHMARK(BM_ConvertUcnToFloatEach)->Unit(benchmark::kMillisecond);

const bool g_targets[] = {
    gvbench::DeclareTarget("BM_ConvertUcnToUcn", gvbench::kMemcpyBaseline, 1.5),
    gvbench::DeclareTarget("BM_ConvertFloatToUcn", "BM_MoveFloatsToBytes", 2.0),
    gvbench::DeclareTarget("BM_ConvertUcnToFloat", "BM_MoveBytesToFloats", 2.0),
};

} // namespace

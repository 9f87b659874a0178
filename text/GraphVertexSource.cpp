// GraphVertexSource.cpp: sampling the x axis of a plot into graph segments,
// and the graph vertex source with its archive layout.
#include "text/GraphVertexSource.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "foundation/CausalException.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The samples from lo to hi; none for the degenerate cases.
std::vector<float> Sample(const SAxis &axis, float samplesPerPixel) {
  // Returning this empty vector is how the degenerate cases turn into a graph without segments.
  std::vector<float> samples;
  const float lo = std::min(axis.Minimum, axis.Maximum);
  const float hi = std::max(axis.Minimum, axis.Maximum);
  const float count = static_cast<float>(axis.PixelLength) * samplesPerPixel;
  // The comparisons are negated so that a NaN fails them too. Equal bounds give no samples.
  if (!std::isfinite(axis.Minimum) || !std::isfinite(axis.Maximum) ||
      !(lo < hi) || !std::isfinite(count) || !(count > 0.0f))
    return samples;
  const float step = (hi - lo) / count;
  // An axis from 0 to 1 over 4 pixels at 1 sample per pixel has step 0.25 and yields 0, 0.25, 0.5,
  // 0.75 and 1: one sample more than the count. The other extra place is for rounding.
  samples.reserve(static_cast<std::size_t>(count) + 2);
  for (float x = lo; x <= hi;) {
    samples.push_back(x);
    const float next = x + step;
    // Far from zero a small step can vanish in rounding: 16777216 + 0.5 is 16777216 again in
    // single precision. Without this test the loop would never end.
    if (!(next > x))
      break;
    x = next;
  }
  return samples;
}

// Advances the caller's pointer by the 8 bytes of one vertex. It checks no bounds, so the array
// must already have room for each call.
void Write(std::uint8_t *&out, float x, float offset) {
  const float vertex[2] = {x, offset};
  std::memcpy(out, vertex, sizeof vertex);
  out += sizeof vertex;
}

} // namespace

bool BuildGraphVertices(const SAxis &axis, float lineWidth,
                        float samplesPerPixel, bool useTriangles,
                        CVertexArray &array) {
  const float count = static_cast<float>(axis.PixelLength) * samplesPerPixel;
  // Tested before sampling, so that an excessive count never reaches the reservation. Exactly
  // 1048576 passes, and an infinite count goes on to give an empty graph.
  if (std::isfinite(count) && count > kMaxGraphSamples)
    return false;
  const std::vector<float> samples = Sample(axis, samplesPerPixel);
  // The guard keeps the unsigned subtraction from wrapping when there are no samples.
  const std::size_t segments = samples.size() > 1 ? samples.size() - 1 : 0;
  const CVertexStructure &structure = GetGraphVertexStructure();
  assert(structure.GetStride() == 8 && "a graph vertex is two floats");
  // The vertex count must match the writes in the loop below: 4 segments take 24 vertices as
  // triangles or 8 as lines.
  array.Reset(structure,
              static_cast<std::uint32_t>(segments * (useTriangles ? 6 : 2)));
  const float h = lineWidth * 0.5f;
  std::uint8_t *out = array.GetVertexData();
  for (std::size_t i = 0; i < segments; ++i) {
    const float x0 = samples[i];
    const float x1 = samples[i + 1];
    Write(out, x0, h);
    Write(out, x1, h);
    if (!useTriangles)
      continue;
    Write(out, x0, -h);
    Write(out, x0, -h);
    Write(out, x1, h);
    Write(out, x1, -h);
  }
  return true;
}

CGraphVertexSource::CGraphVertexSourceTable::CGraphVertexSourceTable()
    : Domain("Domain", false, ORVCS_RESOLVED, true) {
  AddBinding(&Domain);
}

CGraphVertexSource::CGraphVertexSource(const std::string &name, float lineWidth,
                                       float samplePerPixel, bool useTriangles)
    : CVertexSource(name), LineWidth(lineWidth), SamplePerPixel(samplePerPixel),
      UseTriangles(useTriangles) {}

CGraphVertexSource::~CGraphVertexSource() = default;

CGraphVertexSource::CGraphVertexSourceTable &
CGraphVertexSource::GetStaticBindingTable() {
  // One table serves all instances; DoCompile looks the domain up through this same Domain
  // binding.
  static CGraphVertexSourceTable table;
  return table;
}

const CBindingTable &CGraphVertexSource::GetBindingTable() const {
  return GetStaticBindingTable();
}

CContext *CGraphVertexSource::CreateContext() {
  return new CGraphVertexSourceContext();
}

template <class Archive>
void CGraphVertexSource::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  using boost::serialization::make_nvp;
  // The same function saves and loads, so the order and names of these entries are the archive
  // format.
  archive &make_nvp("BaseType",
                    boost::serialization::base_object<CVertexSource>(*this));
  archive &make_nvp("LineWidth", LineWidth);
  archive &make_nvp("SamplePerPixel", SamplePerPixel);
  archive &make_nvp("UseTriangles", UseTriangles);
}

GV_REGISTER_COMPONENT("GraphVertexSource", CGraphVertexSource);

CGraphVertexSourceContext::~CGraphVertexSourceContext() = default;

bool CGraphVertexSourceContext::DoCompile() {
  // Dropping the old array first means that each early return or throw below leaves the context
  // without one.
  SetVertexArray(nullptr);
  const auto *source = dynamic_cast<const CGraphVertexSource *>(
      GetState() >= ORVCS_COMPONENT_SET ? GetComponent() : nullptr);
  // Any context class will do here, because only the component behind it is read; the cast to
  // CDomain below does the type check.
  const auto *domainContext = GetBoundContextAs<CContext>(
      this, CGraphVertexSource::GetStaticBindingTable().Domain);
  const auto *domain = dynamic_cast<const CDomain *>(
      domainContext && domainContext->GetState() >= ORVCS_COMPONENT_SET
          ? domainContext->GetComponent()
          : nullptr);
  if (!source || !domain)
    return false;
  // Until the handover the local pointer owns the array, so the throw frees it. The number in the
  // message repeats kMaxGraphSamples and has to change with it.
  auto array = std::make_unique<CVertexArray>();
  if (!BuildGraphVertices(domain->XAxis, source->LineWidth,
                          source->SamplePerPixel, source->UseTriangles, *array))
    throw CCausalException("Failed to compile the graph vertex source context "
                           "at " +
                               GetPathString() + ".",
                           "The graph would need more than 1048576 samples.");
  SetVertexArray(std::move(array));
  return true;
}

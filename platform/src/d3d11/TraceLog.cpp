// TraceLog.cpp: frames of the record and the text of stored calls.
#include "platform/src/d3d11/TraceLog.h"

#include "platform/src/dxgi/FormatTable.h"

#include <cstdio>

namespace platform::d3d11 {
namespace {

// %g keeps six significant digits and drops trailing zeros: 0.5 prints as 0.5, 1234567 as
// 1.23457e+06.
std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

std::string Hex(UINT v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

// Null for a value without a name here, such as the patch lists, tells PrintArgument to print the
// number instead.
const char *TopologyName(D3D11_PRIMITIVE_TOPOLOGY t) {
  switch (t) {
  case D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED:
    return "UNDEFINED";
  case D3D11_PRIMITIVE_TOPOLOGY_POINTLIST:
    return "POINTLIST";
  case D3D11_PRIMITIVE_TOPOLOGY_LINELIST:
    return "LINELIST";
  case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP:
    return "LINESTRIP";
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
    return "TRIANGLELIST";
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
    return "TRIANGLESTRIP";
  case D3D11_PRIMITIVE_TOPOLOGY_LINELIST_ADJ:
    return "LINELIST_ADJ";
  case D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ:
    return "LINESTRIP_ADJ";
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ:
    return "TRIANGLELIST_ADJ";
  case D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ:
    return "TRIANGLESTRIP_ADJ";
  }
  return nullptr;
}

const char *MapName(D3D11_MAP m) {
  switch (m) {
  case D3D11_MAP_READ:
    return "READ";
  case D3D11_MAP_WRITE:
    return "WRITE";
  case D3D11_MAP_READ_WRITE:
    return "READ_WRITE";
  case D3D11_MAP_WRITE_DISCARD:
    return "WRITE_DISCARD";
  case D3D11_MAP_WRITE_NO_OVERWRITE:
    return "WRITE_NO_OVERWRITE";
  }
  return nullptr;
}

const char *HazardText(ORV_HAZARD h) {
  switch (h) {
  case HZ_INPUT_BOUND_AS_OUTPUT:
    return "input bound as output";
  case HZ_OUTPUT_UNBINDS_INPUT:
    return "output unbinds input";
  case HZ_TARGET_UNBINDS_UAV:
    return "target unbinds UAV";
  case HZ_UAV_UNBINDS_TARGET:
    return "UAV unbinds target";
  }
  return "hazard";
}

const char *UsageName(D3D11_USAGE u) {
  switch (u) {
  case D3D11_USAGE_DEFAULT:
    return "DEFAULT";
  case D3D11_USAGE_IMMUTABLE:
    return "IMMUTABLE";
  case D3D11_USAGE_DYNAMIC:
    return "DYNAMIC";
  case D3D11_USAGE_STAGING:
    return "STAGING";
  }
  return "?";
}

} // namespace

// A kind at or past DXO_COUNT marks the absence of an object. Otherwise the id follows the kind's
// name, as in Name#7.
std::string ObjectNameText(SObjectName name) {
  if (name.kind >= testing::DXO_COUNT)
    return "null";
  return std::string(ObjectKindName(name.kind)) + "#" + std::to_string(name.id);
}

// The PrintArgument overloads append the text of one stored argument to out, and the argument's
// type picks the overload. They return true except for SSkipped. The frame matters only to types
// whose elements are fetched from it, or that pass it on.
bool PrintArgument(std::string &out, const SFrame &, UINT v) {
  out += std::to_string(v);
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, INT v) {
  out += std::to_string(v);
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, FLOAT v) {
  out += Number(v);
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, UINT8 v) {
  out += std::to_string(unsigned(v));
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, DXGI_FORMAT v) {
  // A format the table gives an empty name prints as its number. The name is dereferenced, so it
  // must not be null.
  const char *name = dxgi::FormatInfo(v).name;
  out += *name ? std::string(name) : std::to_string(unsigned(v));
  return true;
}
bool PrintArgument(std::string &out, const SFrame &,
                   D3D11_PRIMITIVE_TOPOLOGY v) {
  const char *name = TopologyName(v);
  out += name ? std::string(name) : std::to_string(int(v));
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, D3D11_MAP v) {
  const char *name = MapName(v);
  out += name ? std::string(name) : std::to_string(int(v));
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, ORV_SHADER_STAGE v) {
  out += StageName(v);
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, ORV_HAZARD v) {
  out += HazardText(v);
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, SObjectName v) {
  out += ObjectNameText(v);
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, const SColor &v) {
  out += "(" + Number(v.rgba[0]) + ", " + Number(v.rgba[1]) + ", " +
         Number(v.rgba[2]) + ", " + Number(v.rgba[3]) + ")";
  return true;
}
// "rgba", "rrr1", "r111": a letter per source channel, or the constant.
bool PrintArgument(std::string &out, const SFrame &, const SSwizzle &v) {
  // The enum value is the index, so the letters must stay in the order of ORV_SWIZZLE. Anything
  // from SW_COUNT up prints as a question mark.
  static const char kSources[] = "rgba01";
  for (ORV_SWIZZLE source : v.rgba)
    out += source < SW_COUNT ? kSources[source] : '?';
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, const char *v) {
  out += v ? v : "null";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, HWND v) {
  out += v ? "window" : "null";
  return true;
}
// A 256-byte dynamic constant buffer prints {256 bytes, DYNAMIC, bind 0x4, cpu 0x10000} after its
// name.
bool PrintArgument(std::string &out, const SFrame &f, const SResourceDesc &v) {
  out += ObjectNameText(v.name) + " {";
  if (v.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) {
    out += std::to_string(v.width) + " bytes";
  } else {
    out += std::to_string(v.width) + "x" + std::to_string(v.height);
    if (v.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
      out += "x" + std::to_string(v.depth);
    out += ", ";
    PrintArgument(out, f, v.format);
    out += ", mips " + std::to_string(v.mipLevels);
    // An array size or sample count of 1 is the plain case and stays out of the text, as do zero
    // CPU and misc flags below.
    if (v.arraySize != 1)
      out += ", array " + std::to_string(v.arraySize);
    if (v.sampleCount != 1)
      out += ", samples " + std::to_string(v.sampleCount);
  }
  out += std::string(", ") + UsageName(v.usage) + ", bind " + Hex(v.bindFlags);
  if (v.cpuAccessFlags)
    out += ", cpu " + Hex(v.cpuAccessFlags);
  if (v.miscFlags)
    out += ", misc " + Hex(v.miscFlags);
  out += "}";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &f,
                   const SStoredViewDesc &v) {
  out += ObjectNameText(v.name) + " of " + ObjectNameText(v.resource) + " {";
  PrintArgument(out, f, v.format);
  // The pairs are first+count, so mips 2+3 means levels 2, 3 and 4.
  out += ", mips " + std::to_string(v.firstMip) + "+" +
         std::to_string(v.mipCount) + ", slices " +
         std::to_string(v.firstSlice) + "+" + std::to_string(v.sliceCount) +
         "}";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &,
                   const SStoredLayoutDesc &v) {
  out +=
      ObjectNameText(v.name) + " {" + std::to_string(v.elements) + " elements}";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, const SStoredBox &v) {
  if (!v.present) {
    out += "null";
    return true;
  }
  // The near corner comes first, then the far one: left, top, front, right, bottom, back. In D3D11
  // the far edges are exclusive.
  const D3D11_BOX &b = v.box;
  out += "(" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " +
         std::to_string(b.front) + ", " + std::to_string(b.right) + ", " +
         std::to_string(b.bottom) + ", " + std::to_string(b.back) + ")";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, const SStoredData &v) {
  out += v.present ? "data" : "null";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &, const SStoredCount &v) {
  out += std::to_string(v.count) + " initial";
  return true;
}
// Prints nothing and says so by returning false, which lets the caller tell a skipped argument
// from a printed one.
bool PrintArgument(std::string &, const SFrame &, SSkipped) { return false; }
// Border colour, LOD bias, anisotropy limit and comparison function are not printed, so two
// different samplers can give the same text.
bool PrintArgument(std::string &out, const SFrame &,
                   const D3D11_SAMPLER_DESC &v) {
  out += "{filter " + Hex(v.Filter) + ", address " +
         std::to_string(v.AddressU) + " " + std::to_string(v.AddressV) + " " +
         std::to_string(v.AddressW) + ", lod " + Number(v.MinLOD) + " to " +
         Number(v.MaxLOD) + "}";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &,
                   const D3D11_RASTERIZER_DESC &v) {
  out += "{fill " + std::to_string(v.FillMode) + ", cull " +
         std::to_string(v.CullMode) + ", depth clip " +
         std::to_string(v.DepthClipEnable) + "}";
  return true;
}
// The stencil masks and both stencil faces are left out, even with stencil on.
bool PrintArgument(std::string &out, const SFrame &,
                   const D3D11_DEPTH_STENCIL_DESC &v) {
  out += "{depth " + std::to_string(v.DepthEnable) + ", write " +
         std::to_string(v.DepthWriteMask) + ", func " +
         std::to_string(v.DepthFunc) + ", stencil " +
         std::to_string(v.StencilEnable) + "}";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &,
                   const D3D11_BLEND_DESC &v) {
  // Only target 0 is printed, so with independent blending the settings of the others don't show.
  // The alpha factors are left out too.
  const D3D11_RENDER_TARGET_BLEND_DESC &t = v.RenderTarget[0];
  out += "{blend " + std::to_string(t.BlendEnable) + ", " +
         std::to_string(t.SrcBlend) + " " + std::to_string(t.DestBlend) + " " +
         std::to_string(t.BlendOp) + ", mask " + Hex(t.RenderTargetWriteMask) +
         "}";
  return true;
}
// The names are fetched through f.At, so f must be the frame the span was stored in. An empty span
// prints [].
bool PrintArgument(std::string &out, const SFrame &f,
                   TArenaSpan<SObjectName> v) {
  out += "[";
  for (std::uint32_t i = 0; i < v.count; ++i) {
    if (i)
      out += ", ";
    out += ObjectNameText(f.At(v, i));
  }
  out += "]";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &f, TArenaSpan<UINT> v) {
  out += "[";
  for (std::uint32_t i = 0; i < v.count; ++i) {
    if (i)
      out += ", ";
    out += std::to_string(f.At(v, i));
  }
  out += "]";
  return true;
}
bool PrintArgument(std::string &out, const SFrame &f,
                   TArenaSpan<D3D11_VIEWPORT> v) {
  out += "[";
  for (std::uint32_t i = 0; i < v.count; ++i) {
    const D3D11_VIEWPORT p = f.At(v, i);
    if (i)
      out += ", ";
    // Position, size, then depth range: a full 1920x1080 viewport reads (0, 0, 1920, 1080, 0, 1).
    out += "(" + Number(p.TopLeftX) + ", " + Number(p.TopLeftY) + ", " +
           Number(p.Width) + ", " + Number(p.Height) + ", " +
           Number(p.MinDepth) + ", " + Number(p.MaxDepth) + ")";
  }
  out += "]";
  return true;
}

bool PrintArgument(std::string &out, const SFrame &f,
                   TArenaSpan<D3D11_RECT> v) {
  out += "[";
  for (std::uint32_t i = 0; i < v.count; ++i) {
    const D3D11_RECT r = f.At(v, i);
    if (i)
      out += ", ";
    // Edges, not sizes as in the viewports: a 100x50 rectangle at (10, 20) reads (10, 20, 110,
    // 70).
    out += "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
  }
  out += "]";
  return true;
}

// Two frames take turns, so the last finished frame stays readable while the next is recorded.
// With keepEverything there is no switch, and the current frame keeps its calls until a later
// switch or Clear.
void CTraceLog::EndFrame(bool keepEverything) {
  if (keepEverything)
    return;
  // m_current is 0 or 1 and flips. The flip must come before the clearing, which is meant for the
  // older frame; the other way round the calls just recorded would be lost.
  m_current = 1 - m_current;
  m_frames[m_current].Clear();
}

void CTraceLog::Clear() {
  m_frames[0].Clear();
  m_frames[1].Clear();
}

// The caller keeps index below frame.entries.size(). The entry's call id selects the call type,
// whose Traits get the frame, the call's name and the offset of its stored arguments.
std::string CTraceLog::PrintCall(const SFrame &frame, std::size_t index) {
  const SFrame::SEntry &e = frame.entries[index];
  std::string out;
  switch (e.call) {
// ExecutorCalls.inc lists the calls, and these macros turn each one into a case, so a call added
// there needs no new case here.
#define GV_DEVICE_CALL(result, name, parameters, arguments)                    \
  case ECall::name:                                                            \
    TCallOf<ECall::name>::Traits::Print(out, frame, #name, e.offset);          \
    break;
// Context calls print just as device calls do. This macro expands to the other, so both must be
// defined across the include.
#define GV_CONTEXT_CALL(result, name, parameters, arguments)                   \
  GV_DEVICE_CALL(result, name, parameters, arguments)
#include "platform/src/d3d11/ExecutorCalls.inc"
#undef GV_DEVICE_CALL
#undef GV_CONTEXT_CALL
  case ECall::Count:
    break;
  }
  return out;
}

// Appends in the order of the entries and keeps what lines already holds.
void CTraceLog::PrintCalls(const SFrame &frame,
                           std::vector<std::string> *lines) {
  for (std::size_t i = 0; i < frame.entries.size(); ++i)
    lines->push_back(PrintCall(frame, i));
}

} // namespace platform::d3d11

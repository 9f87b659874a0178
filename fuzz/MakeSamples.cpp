// MakeSamples.cpp: writes the sample inputs of the fuzz targets with the
// engine's own writers: small valid files of every kind each target reads.
//
//   fuzz_make_samples <source-dir>
//
// writes tests/<folder>/fuzz/<NAME>/sample_* below the source folder. The
// sample inputs are kept in the tree; run again after a format changes.
#include "demo/GloamviewQuicksave.h"

#include "function/FXFile.h"
#include "function/FunctionCodeHLSL.h"

#include "framework/ComponentArchive.h"
#include "framework/PlainParentComponent.h"

#include "foundation/VertexArray.h"
#include "geometry/IndexArray.h"

#include "image/FreeImageStream.h"

#include "fuzz/FuzzSupport.h"

#include "tests/model/ModelSamples.h"

#include "platform/src/hlsl/CompileCache.h"

#include <d3dcompiler.h>
#include <d3dx9.h>

#include "platform/testing.h"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_binary_oarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes sample inputs for the fuzz targets, with one function for each kind of input. The
// functions build their bytes from literals, the engine's writers, FreeImage or the shader
// compilers, and pass them to Write, which stores them below g_root. Many samples carry a leading
// byte that tells the target how to read the rest; it is added here and is not part of the format
// itself. main must therefore set g_root before it calls the first function.
fs::path g_root;

// Write("model", "model_text", "static.txt", ...) ends up in
// tests/model/fuzz/model_text/sample_static.txt below the root. Missing folders are created, and a
// sample of the same name is replaced.
void Write(const std::string &folder, const std::string &target,
           const std::string &name, const std::string &bytes) {
  const fs::path dir = g_root / "tests" / folder / "fuzz" / target;
  fs::create_directories(dir);
  // Binary mode keeps line ends and archive bytes exactly as given on every platform.
  std::ofstream file(dir / ("sample_" + name), std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::printf("%s/sample_%s (%zu bytes)\n", dir.string().c_str(), name.c_str(),
              bytes.size());
}

// The default value float3(0, 0, 1) has commas of its own and the body of Shade has a nested
// block, so a parser has to match brackets and cannot stop at the first comma or closing brace.
const char kLibrary[] =
    "// A small library.\n"
    "#include \"Common.fx\"\n"
    "typedef float3 Direction;\n"
    "struct SLight { float3 Direction; float4 Color; };\n"
    "/* block */ inline void Scale(in float4 a, float s, out float4 r) {\n"
    "  r = a * s; }\n"
    "float4 Shade(SLight light : LIGHT, Direction n = float3(0, 0, 1)) {\n"
    "  { return light.Color * saturate(dot(n, light.Direction)); } }\n";

void FxFile() {
  Write("function", "fx_file", "library.fx", kLibrary);
  Write("function", "fx_file", "one_function.fx",
        "void F(out float4 c){c=2;}\n");
}

void HlslText() {
  // The first byte selects the parser: 0 for a type, 1 for a signature, 2 for the members of a
  // structure and 3 for a path. std::string(1, parser) can hold the 0, which would end a C string.
  auto put = [](const char *name, char parser, const std::string &text) {
    Write("function", "hlsl_text", name, std::string(1, parser) + text);
  };
  put("type_matrix", 0, "float4x4");
  put("type_array", 0, "float3\n[4]");
  put("type_template", 0, "Texture2DMS<float4, 4>");
  put("signature", 1,
      "float4\nin float3 a, out float4 b : COLOR, "
      "uniform float c = 1.0f, inout int2 d[2]");
  put("structure", 2, "float3 Direction; linear float4 Color; float W[2];");
  put("path", 3, "/Engine/Application/Parent/Window");
}

void VertexArrays() {
  CVertexStructure structure;
  structure.BuildModelLayout(2, true, {2, 0, 4});
  CVertexArray array(structure, 3);
  // Gives every byte a known value, so the sample does not depend on what the memory held. Read as
  // a 32-bit float, 0x3f3f3f3f is about 0.747, an ordinary finite number.
  std::memset(array.GetVertexData(), 0x3f, array.GetByteSize());
  std::ostringstream binary;
  {
    // The inner block destroys the archive before the stream is read, because a Boost archive may
    // still write when it is destroyed. The other archives here are scoped for the same reason.
    boost::archive::binary_oarchive archive(binary);
    SaveCVertexArrayBinary(archive, array);
  }
  // A leading 0 marks a whole vertex array in a binary archive, and a leading 1 below marks a
  // structure alone in a text archive.
  Write("geometry", "vertex_array_file", "array.bin",
        std::string(1, '\0') + binary.str());
  std::ostringstream text;
  {
    boost::archive::polymorphic_text_oarchive output(text);
    // Saving through the polymorphic base picks the serialize code for polymorphic_oarchive
    // instead of the code for the concrete archive class.
    boost::archive::polymorphic_oarchive &archive = output;
    archive << boost::serialization::make_nvp("Structure", structure);
  }
  Write("geometry", "vertex_array_file", "structure.txt",
        std::string(1, '\1') + text.str());
}

void IndexArrays() {
  for (const bool wide : {false, true}) {
    CIndexArray array(4, wide);
    for (std::uint32_t i = 0; i < 4; ++i) {
      // The wide indices run from 70000 to 70003, above the 16-bit limit of 65535, so they are
      // values that only the 32-bit form can hold.
      if (wide)
        array.Get32BitIndices()[i] = 70000 + i;
      else
        array.Get16BitIndices()[i] = static_cast<std::uint16_t>(i);
    }
    std::ostringstream bytes;
    {
      boost::archive::binary_oarchive archive(bytes);
      SaveCIndexArrayBinary(archive, array);
    }
    Write("geometry", "index_array_file", wide ? "32bit.bin" : "16bit.bin",
          bytes.str());
  }
}

void ComponentArchives() {
  CPlainParentComponent root("Root");
  // The child gives the sample a nested component, so the archive holds more than a lone root.
  root.AddChild(std::make_unique<CPlainParentComponent>("Child"));
  auto library = std::make_unique<CFXFile>();
  ParseFXFile(*library, "struct SLight { float3 Direction; float4 Color; };\n"
                        "#include <System.fx>\n"
                        "void F(out float4 c){c=2;}\n");
  // The components are saved through base class pointers, so Boost has to know the derived types
  // beforehand. That is why RegisterAllTypes comes before the save in each archive.
  const CComponent *components[] = {&root, library.get()};
  const char *names[] = {"parent", "fx_file"};
  // Each component is written in three forms, told apart by the first byte: 0 for the plain binary
  // archive, 1 for the polymorphic text archive and 2 for the polymorphic binary archive. Two
  // components thus give six files.
  for (int i = 0; i < 2; ++i) {
    const CComponent *component = components[i];
    std::ostringstream binary;
    {
      boost::archive::binary_oarchive archive(binary);
      RegisterAllTypes(archive);
      archive << component;
    }
    Write("persistence", "component_archive", std::string(names[i]) + ".bin",
          std::string(1, '\0') + binary.str());
    std::ostringstream text;
    {
      boost::archive::polymorphic_text_oarchive output(text);
      boost::archive::polymorphic_oarchive &archive = output;
      RegisterAllTypes(archive);
      archive << boost::serialization::make_nvp("Component", component);
    }
    Write("persistence", "component_archive", std::string(names[i]) + ".txt",
          std::string(1, '\1') + text.str());
    std::ostringstream polymorphic;
    {
      boost::archive::polymorphic_binary_oarchive output(polymorphic);
      boost::archive::polymorphic_oarchive &archive = output;
      RegisterAllTypes(archive);
      archive << boost::serialization::make_nvp("Component", component);
    }
    Write("persistence", "component_archive", std::string(names[i]) + ".pbin",
          std::string(1, '\2') + polymorphic.str());
  }
}

// The smallest image of each format and pixel type FreeImage writes.
void Images() {
  // Has to come before the format queries below, which depend on FreeImage's loaded plugins.
  InitialiseFreeImageOnce();
  const struct {
    FREE_IMAGE_TYPE type;
    unsigned bpp;
    const char *name;
  } kinds[] = {{FIT_BITMAP, 8, "8bit"},   {FIT_BITMAP, 24, "24bit"},
               {FIT_BITMAP, 32, "32bit"}, {FIT_UINT16, 16, "uint16"},
               {FIT_FLOAT, 32, "float"},  {FIT_RGBF, 96, "rgbf"},
               {FIT_RGBAF, 128, "rgbaf"}, {FIT_RGB16, 48, "rgb16"},
               {FIT_RGBA16, 64, "rgba16"}};
  for (int f = 0; f < FreeImage_GetFIFCount(); ++f) {
    const auto format = static_cast<FREE_IMAGE_FORMAT>(f);
    // A format that can be written but not read is passed over too, since the target reads its
    // samples.
    if (!FreeImage_FIFSupportsWriting(format) ||
        !FreeImage_FIFSupportsReading(format))
      continue;
    for (const auto &kind : kinds) {
      // The bit depth is asked about only for FIT_BITMAP, where it varies. For the other types the
      // pixel type already fixes it.
      if (!FreeImage_FIFSupportsExportType(format, kind.type) ||
          (kind.type == FIT_BITMAP &&
           !FreeImage_FIFSupportsExportBPP(format, static_cast<int>(kind.bpp))))
        continue;
      FIBITMAP *bitmap = FreeImage_AllocateT(kind.type, 2, 2, kind.bpp);
      // Pixels of 8 bits are indices into a palette. This one maps index i to grey level i, so the
      // byte 0x40 stands for grey 64.
      if (kind.type == FIT_BITMAP && kind.bpp == 8) {
        RGBQUAD *palette = FreeImage_GetPalette(bitmap);
        for (int i = 0; i < 256; ++i)
          palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue =
              static_cast<BYTE>(i);
      }
      // The first scan line is filled with 0x40 and the second with 0x60, so the two rows differ.
      // GetLine gives the row's bytes without padding, which fits every pixel type.
      for (unsigned y = 0; y < 2; ++y)
        std::memset(FreeImage_GetScanLine(bitmap, static_cast<int>(y)),
                    0x40 + 0x20 * static_cast<int>(y),
                    FreeImage_GetLine(bitmap));
      std::ostringstream bytes;
      CFreeImageOutputStream adapter(&bytes);
      // The adapter is also the handle that FreeImage passes back to the callbacks, so it and the
      // stream must live until the save returns.
      FreeImageIO io{};
      adapter.FillIO(io);
      // Support for a type does not promise that this small image can be saved. If the save fails,
      // no sample is written, but the bitmap is still freed below.
      if (FreeImage_SaveToHandle(format, bitmap, &io, &adapter, 0)) {
        // The format's name serves as the extension, so a 24-bit PNG becomes sample_24bit.png. The
        // cast to unsigned char is needed because std::tolower is undefined for negative values.
        std::string extension = FreeImage_GetFormatFromFIF(format);
        for (char &c : extension)
          c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        Write("image", "image_file", std::string(kind.name) + "." + extension,
              bytes.str());
      }
      FreeImage_Unload(bitmap);
    }
  }
}

// The three shaders differ in stage and in the resources they bind: a constant buffer, then a
// texture with a sampler, then a writable texture with an array of textures. Explicit registers
// such as b1 and t2 put bindings at slots other than 0.
void ShaderContainers() {
  const struct {
    const char *name;
    const char *profile;
    const char *source;
  } shaders[] = {
      {"vertex.bin", "vs_5_0",
       "cbuffer C : register(b1) { float4x4 M; float4 Tint[2]; };\n"
       "struct VIn { float3 p : POSITION; float2 t : TEXCOORD0; };\n"
       "struct VOut { float4 p : SV_Position; float2 t : TEXCOORD0; };\n"
       "VOut Main(VIn v) { VOut o; o.p = mul(float4(v.p, 1), M) * Tint[1];\n"
       "  o.t = v.t; return o; }\n"},
      {"pixel.bin", "ps_4_0",
       "Texture2D T : register(t2); SamplerState S : register(s1);\n"
       "float4 Main(float4 p : SV_Position, float2 t : TEXCOORD0) : "
       "SV_Target { return T.Sample(S, t); }\n"},
      {"compute.bin", "cs_5_0",
       "RWTexture2D<float4> O : register(u1); Texture2D<float4> I[2];\n"
       "[numthreads(8, 8, 1)] void Main(uint3 id : SV_DispatchThreadID) {\n"
       "  O[id.xy] = I[0][id.xy] + I[1][id.xy]; }\n"},
  };
  for (const auto &s : shaders) {
    ID3DBlob *code = nullptr;
    ID3DBlob *errors = nullptr;
    const HRESULT hr =
        D3DCompile(s.source, std::strlen(s.source), s.name, nullptr, nullptr,
                   "Main", s.profile, 0, 0, &code, &errors);
    // A shader that does not compile is reported and skipped, and the loop goes on with the next
    // one.
    if (FAILED(hr)) {
      std::fprintf(stderr, "%s: %s\n", s.name,
                   errors
                       ? static_cast<const char *>(errors->GetBufferPointer())
                       : "failed");
    } else {
      // Bytecode contains NUL bytes, so the length has to come from the blob.
      Write("platform", "shader_container", s.name,
            std::string(static_cast<const char *>(code->GetBufferPointer()),
                        code->GetBufferSize()));
    }
    if (code)
      code->Release();
    // The compiler can return messages, such as warnings, for a successful compilation too, so
    // this blob is released on both paths.
    if (errors)
      errors->Release();
  }
}

// A static, a tweened and a skinned model.
void ModelChunks() {
  // These bytes are stored as the model samples give them, without a leading byte.
  Write("model", "model_chunks", "static.orv",
        modelsamples::WriteStaticModel());
  Write("model", "model_chunks", "tweened.orv",
        modelsamples::WriteTweenedModel());
  Write("model", "model_chunks", "skinned.orv",
        modelsamples::WriteSkinnedModel());
}

// Configuration files: every option, the empty file, spacing and the
// characters that comment nothing out, unknown names and a decimal point,
// values beyond 32 bits.
void ConfigurationFiles() {
  Write("library", "configuration_file", "all_options.cfg",
        "output_width = 1280\noutput_height = 720\nmultisample_count = 4\n"
        "fullscreen_mode = 0\nvsync = 1\nbackend = 1\n"
        "ui_scale_percent = 150\n");
  Write("library", "configuration_file", "empty.cfg", "");
  Write("library", "configuration_file", "spacing_and_comments.cfg",
        "output_width \t=\t 640\n#vsync = 0\n;backend=0\nvsync : 0\n");
  Write("library", "configuration_file", "unknown_and_decimal.cfg",
        "xoutput_width = 5\nOutput_Width = 6\noutput_width = 12.5\n"
        "fullscreen_mode = 5\n");
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit integer holds. The long
  // row of zeros ends in the value 2, so it tests length without size, while the row of nines is
  // beyond 64 bits as well. multisample_count also appears twice.
  Write("library", "configuration_file", "out_of_range.cfg",
        "output_width = 4294967296\n"
        "multisample_count = 0000000000000000000000000000002\n"
        "output_height = 99999999999999999999999999999999\n"
        "multisample_count=4\n");
}

// Quick saves as the application context writes them: a turned camera
// with lights and time, and the zeros of unbound lights.
void QuicksaveFiles() {
  SGloamviewQuicksave view;
  // Yaw, roll and position are exact in binary, while values such as -0.6 and 1e-30 are not, so
  // the text has to cope with rounded and very small numbers. The directional light's vector has
  // length 1, as 0.36 + 0.64 = 1.
  view.Yaw = 12.75f;
  view.Pitch = -1.5707964f;
  view.Roll = 0.25f;
  view.Position = C3DVector(1.5f, 2.0f, -30.125f);
  view.DirectionalLightDirection = CVectorValue<3, 4>{0.0f, -0.6f, 0.8f};
  view.SpotLightPosition = CVectorValue<3, 4>{-1.0f, 7.5f, 2.0f};
  view.SpotLightDirection = CVectorValue<3, 4>{0.0f, -1.0f, 1e-30f};
  view.Time = CScalarValue<4>(4096.5f);
  std::ostringstream full;
  WriteQuicksave(full, view);
  Write("demo", "quicksave_file", "view.txt", full.str());
  std::ostringstream zeros;
  // A default-constructed view supplies the zeros.
  WriteQuicksave(zeros, SGloamviewQuicksave());
  Write("demo", "quicksave_file", "zeros.txt", zeros.str());
}

// A bitmap font (BDF) of 16-pixel glyphs: 'A', 'g' and U+FFFD. The first
// byte asks for 12 points and the default characters.
void FontFiles() {
  // BDF pads each bitmap row to whole bytes: FC is 11111100, which sets all six pixels of a row of
  // 'A'. The offset of -2 in the box of 'g' puts it below the baseline. Ascent 12 and descent 4
  // add up to the 16 pixels of the font box. The raw string keeps the line breaks that the format
  // needs.
  Write("text", "font_file", "bitmap.bdf", std::string(1, 11) + R"(STARTFONT 2.1
FONT -Gloamview-Sample-Medium-R-Normal--16-120-96-96-C-80-ISO10646-1
SIZE 12 96 96
FONTBOUNDINGBOX 8 16 0 -4
STARTPROPERTIES 2
FONT_ASCENT 12
FONT_DESCENT 4
ENDPROPERTIES
CHARS 3
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 8 0
BBX 6 4 1 0
BITMAP
30
48
FC
84
ENDCHAR
STARTCHAR g
ENCODING 103
SWIDTH 500 0
DWIDTH 8 0
BBX 5 3 1 -2
BITMAP
70
88
78
ENDCHAR
STARTCHAR uniFFFD
ENCODING 65533
SWIDTH 500 0
DWIDTH 8 0
BBX 8 2 0 -2
BITMAP
FF
81
ENDCHAR
ENDFONT
)");
}

// UTF-8 texts in layouts of each alignment: four bytes of layout, then the
// text.
void TextLayouts() {
  auto put = [](const char *name, std::uint16_t width, std::uint8_t height,
                std::uint8_t flags, const std::string &text) {
    std::string bytes;
    // The width is stored low byte first: 1000 is 0x03E8 and becomes E8, then 03. Writing single
    // bytes makes the sample independent of the machine's byte order.
    bytes += static_cast<char>(width & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += static_cast<char>(height);
    bytes += static_cast<char>(flags);
    Write("text", "text_layout", name, bytes + text);
  };
  // The shift binds tighter than the bitwise or, so the flags are 4 | 128 = 132. The low three
  // bits and the upper five are separate fields.
  put("left.txt", 40, 20, 4 | 16 << 3, "ab ab\nWAVg  b\n\nAV\tab");
  // The bytes E3 80 80 are U+3000, the ideographic space, a wide space outside ASCII.
  put("centred.txt", 24, 8, 1, "W W W abababab\xE3\x80\x80g");
  // 31 is the largest value the upper five bits can hold, and 2 | 248 = 250 still fits the byte.
  // The text mixes UTF-8 sequences of two, three and four bytes and ends its first line with CR
  // LF.
  put("right_offset.txt", 1000, 3, 2 | 31 << 3,
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 b\r\nA");
}

// Model descriptions: the model writer's own samples.
void ModelTexts() {
  // Reads from the source tree, so the three files must exist below the folder given on the
  // command line.
  for (const char *name : {"static.txt", "tweened.txt", "skinned.txt"}) {
    std::ifstream file(g_root / "tests" / "model" / "modelwriter" / name,
                       std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    Write("model", "model_text", name, text.str());
  }
}

// HLSL texts for the compile server: a profile byte, the main text, and
// after a NUL the text of its include files.
void HlslCompiles() {
  // The profile byte is 0 for vertex, 1 for pixel, 2 for geometry and 3 for compute shaders, as
  // the samples below use it.
  auto put = [](const char *name, char profile, const std::string &text) {
    Write("platform", "hlsl_compile", name, std::string(1, profile) + text);
  };
  put("vertex.hlsl", 0,
      "cbuffer C : register(b1) { float4x4 M; float4 Tint[2]; };\n"
      "struct VOut { float4 p : SV_Position; float2 t : TEXCOORD0; };\n"
      "VOut main(float3 p : POSITION, float2 t : TEXCOORD0) { VOut o;\n"
      "  o.p = mul(float4(p, 1), M) * Tint[1]; o.t = t; return o; }\n");
  // The NUL is appended as a character of its own, because one inside the literal would end the
  // text there. What follows it stands in for Common.fxh and defines the Shade that the main text
  // calls.
  put("pixel_include.hlsl", 1,
      std::string("#include \"Common.fxh\"\n"
                  "float4 main(float4 p : SV_Position, float2 t : TEXCOORD0)"
                  " : SV_Target { return Shade(t); }\n") +
          '\0' +
          "Texture2D T : register(t2); SamplerState S : register(s1);\n"
          "float4 Shade(float2 t) { return T.Sample(S, t); }\n");
  put("compute.hlsl", 3,
      "RWTexture2D<float4> O : register(u1); Texture2D<float4> I[2];\n"
      "[numthreads(8, 8, 1)] void main(uint3 id : SV_DispatchThreadID) {\n"
      "  O[id.xy] = I[0][id.xy] + I[1][id.xy]; }\n");
  put("geometry.hlsl", 2,
      "struct V { float4 p : SV_Position; };\n"
      "[maxvertexcount(3)] void main(triangle V i[3],"
      " inout TriangleStream<V> s) {\n"
      "  for (int k = 0; k < 3; ++k) s.Append(i[k]); }\n");
  // The missing operand after the plus makes this a sample of a failed compilation.
  put("syntax_error.hlsl", 1, "float4 main() : SV_Target { return 1 +; }\n");
}

// Entries of the compile cache as its directory holds them: whole files
// (first byte 1) and their contents alone (first byte 0).
void CompileCacheEntries() {
  const fs::path directory =
      fs::temp_directory_path() / "gv_fuzz_make_samples_cache";
  // Entries left by an interrupted run are removed first, so the cache starts empty. The folder is
  // removed again at the end.
  fs::remove_all(directory);
  platform::hlsl::CCompileCache cache;
  cache.UseDirectory(directory.string(), "sample compiler");
  // These events describe a.h, which includes b.h, then a system include, then the end of a file.
  // The parent 0 and the of 1 are positions in the list stored below, where a.h is at 0 and b.h at
  // 1, so the order of that list matters.
  platform::hlsl::SIncludeEvent open;
  open.name = "a.h";
  open.opened = true;
  open.text = "a.h";
  // Copied from the outer event, so opened stays true and only the fields that differ are set.
  platform::hlsl::SIncludeEvent nested = open;
  nested.name = "b.h";
  nested.text = "b.h";
  nested.parent = 0;
  platform::hlsl::SIncludeEvent system;
  system.system = true;
  system.name = "missing.h";
  platform::hlsl::SIncludeEvent close;
  close.open = false;
  close.of = 1;
  // The successful result has both bytecode and a warning, while the failed one has only a
  // message, so the two entries cover both shapes.
  platform::hlsl::CompileResult compiled;
  compiled.succeeded = true;
  compiled.bytecode = {1, 2, 3, 4, 5};
  compiled.messages = "memory(1,1): warning: sample\n";
  platform::hlsl::CompileResult failed;
  failed.messages = "memory(2,3): error: sample\n";
  const struct {
    const char *name;
    const char *key;
    std::vector<platform::hlsl::SIncludeEvent> includes;
    // A reference, so compiled and failed must outlive the table. They are locals of the same
    // function and do.
    const platform::hlsl::CompileResult &result;
  } entries[] = {
      {"includes",
       "key with includes",
       {open, nested, system, close},
       compiled},
      {"failed", "key of a failure", {}, failed},
  };
  for (const auto &entry : entries) {
    // Store writes the entry, and the file is then found again from the same directory and key, so
    // both must match in the two calls.
    cache.Store(entry.key, entry.includes, entry.result);
    std::ifstream file(
        platform::hlsl::CompileCacheEntryPath(directory.string(), entry.key),
        std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    // The contents are the file without its 12 + 20 = 32 outer bytes: a file of 100 bytes gives
    // the 68 bytes from offset 12. The size test below keeps the subtraction from wrapping round
    // for a shorter file.
    const std::string whole = bytes.str();
    Write("platform", "compile_cache", std::string(entry.name) + "_file",
          '\x01' + whole);
    // The contents lie between the 12-byte header and the 20-byte digest.
    if (whole.size() >= 32)
      Write("platform", "compile_cache", std::string(entry.name) + "_contents",
            '\x00' + whole.substr(12, whole.size() - 32));
  }
  fs::remove_all(directory);
}

// Direct3D 9 shaders: texts to compile (first byte: twice the profile
// index), and the constant tables and shader blobs the compiler made of
// them (first byte 1 for the vertex stage, 3 for the pixel stage).
void D3DX9Shaders() {
  const struct {
    const char *name;
    char profile; // twice the fuzz target's profile index
    const char *source;
  } shaders[] = {
      {"vertex", 4,
       "float4 main(uniform float4x4 World, uniform float4 Tint,"
       " float3 P : POSITION0) : POSITION0\n"
       "{ return mul(float4(P, 1), World) + Tint; }\n"},
      {"pixel", 6,
       "float4 Tint; sampler2D Diffuse;\n"
       "float4 main(float2 uv : TEXCOORD0) : COLOR0\n"
       "{ return tex2D(Diffuse, uv) * Tint; }\n"},
  };
  for (const auto &s : shaders) {
    // Without the std::string, adding the char would move the pointer instead of putting a byte in
    // front. The first bytes 4 and 6 are even and mark source text, while the compiled samples
    // below use the odd values 1 and 3.
    Write("d3d9", "d3dx9_shader", std::string(s.name) + ".hlsl",
          s.profile + std::string(s.source));
    // The byte 4 goes with vs_3_0 and the only other value in the table, 6, with ps_3_0. A further
    // shader with another profile would need this choice and the one of the stage byte extended.
    const char *profile = s.profile == 4 ? "vs_3_0" : "ps_3_0";
    ID3DXBuffer *shader = nullptr;
    ID3DXBuffer *errors = nullptr;
    ID3DXConstantTable *constants = nullptr;
    if (FAILED(D3DXCompileShader(
            s.source, static_cast<UINT>(std::strlen(s.source)), nullptr,
            nullptr, "main", profile, 0, &shader, &errors, &constants))) {
      std::fprintf(stderr, "%s: %s\n", s.name,
                   errors
                       ? static_cast<const char *>(errors->GetBufferPointer())
                       : "failed");
    } else {
      const char stage = s.profile == 4 ? 1 : 3;
      // The constant table and the shader itself are separate samples with the same stage byte.
      // Both are binary, so their lengths come from the objects.
      Write("d3d9", "d3dx9_shader", std::string(s.name) + "_table.bin",
            stage + std::string(static_cast<const char *>(
                                    constants->GetBufferPointer()),
                                constants->GetBufferSize()));
      Write("d3d9", "d3dx9_shader", std::string(s.name) + "_blob.bin",
            stage + std::string(
                        static_cast<const char *>(shader->GetBufferPointer()),
                        shader->GetBufferSize()));
    }
    // All three interfaces derive from IUnknown, so one loop can release them. Those the compiler
    // did not set are still null and are skipped.
    for (IUnknown *object :
         std::initializer_list<IUnknown *>{shader, errors, constants})
      if (object)
        object->Release();
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_samples <source-dir>\n");
    return 2;
  }
  // Must be set before the first sample is written, as Write and ModelTexts build their paths from
  // it.
  g_root = argv[1];
  fuzzsupport::SilenceLogger();
  FxFile();
  HlslText();
  VertexArrays();
  IndexArrays();
  ComponentArchives();
  Images();
  ShaderContainers();
  ModelChunks();
  ConfigurationFiles();
  QuicksaveFiles();
  FontFiles();
  TextLayouts();
  ModelTexts();
  HlslCompiles();
  CompileCacheEntries();
  D3DX9Shaders();
  return 0;
}

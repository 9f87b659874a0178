// ShaderBytecodeTest.cpp: the compiled-shader container's byte form, its
// reader's handling of damaged input, and the constant-buffer packing rules.
#include "platform/src/hlsl/ShaderBytecode.h"
#include "platform/src/hlsl/ConstantLayout.h"

#include "tests/support/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace platform::hlsl;

namespace {

// Fields not set here keep the defaults of ShaderType. Tests that need an offset or an element
// count set it on the returned copy.
ShaderType Scalar(const char *name, ScalarType s = ScalarType::Float) {
  ShaderType t;
  t.typeClass = VariableClass::Scalar;
  t.scalar = s;
  t.name = name;
  return t;
}

// Builds on Scalar and replaces class, column count and name, so Vector(3) is a float type named
// "float3".
ShaderType Vector(std::uint32_t n) {
  ShaderType t = Scalar("float");
  t.typeClass = VariableClass::Vector;
  t.columns = n;
  t.name = "float" + std::to_string(n);
  return t;
}

// A shader description with at least one record of each kind the tests damage. They reach into it
// by index, such as resources[0], inputs[1] and constantBuffers[0].variables[1], so changing the
// order here changes what they test.
ShaderBytecode Sample() {
  ShaderBytecode code;
  code.profile = {ShaderStage::Geometry, 5, 0, "gs_5_0"};
  code.entryPoint = "Main";
  code.spirv = {0x07230203u, 0x00010000u, 8u, 20u, 0u, 0x00020011u, 1u};
  ShaderType light;
  light.typeClass = VariableClass::Struct;
  light.scalar = ScalarType::Void;
  light.name = "SLight";
  light.members = {{"Direction", Vector(3)}, {"Intensity", Scalar("float")}};
  // Direction fills bytes 0 to 11, so Intensity at 12 completes one 16-byte register. That is the
  // size given to Light below.
  light.members[1].type.offset = 12;
  code.constantBuffers.push_back(
      {"ConstantBuffer",
       BufferKind::Constant,
       48,
       {{"Flag", 0, 4, true, Scalar("bool", ScalarType::Bool)},
        {"Light", 16, 16, false, light}}});
  BoundResource texture;
  texture.name = "NTexture";
  texture.kind = ResourceKind::Texture;
  texture.bindPoint = 3;
  texture.explicitRegister = true;
  texture.dimension = ResourceDimension::Texture2D;
  texture.returnType = ReturnType::Float;
  texture.components = 4;
  texture.numSamples = 0xffffffffu;
  texture.spirvId = 17;
  code.resources.push_back(texture);
  SignatureElement position;
  position.semanticName = "SV_POSITION";
  position.systemValue = SystemValue::Position;
  position.mask = 0xf;
  code.inputs.push_back(position);
  SignatureElement texcoord;
  texcoord.semanticName = "TEXCOORD";
  texcoord.semanticIndex = 3;
  texcoord.registerIndex = 1;
  texcoord.componentType = ComponentType::UInt32;
  texcoord.mask = 0x3;
  texcoord.readWriteMask = 0x1;
  texcoord.location = 0;
  code.inputs.push_back(texcoord);
  code.outputs = code.inputs;
  code.geometryInput = GeometryInput::Triangle;
  code.geometryOutput = GeometryOutput::TriangleStrip;
  code.maxVertexCount = 3;
  code.geometryInstanceCount = 1;
  return code;
}

// Compares the bytes of a second serialization instead of the structures. A field that writer and
// reader both dropped would pass that comparison, so some nested and late fields are also checked
// by value.
TEST(ShaderBytecode, RoundTrips) {
  const std::vector<std::uint8_t> bytes = SerializeShaderBytecode(Sample());
  EXPECT_TRUE(IsShaderBytecode(bytes.data(), bytes.size()));
  ShaderBytecode read;
  std::string error;
  ASSERT_TRUE(ParseShaderBytecode(bytes.data(), bytes.size(), &read, &error))
      << error;
  EXPECT_EQ(SerializeShaderBytecode(read), bytes);
  EXPECT_EQ(read.constantBuffers[0].variables[1].type.members[1].name,
            "Intensity");
  EXPECT_EQ(read.constantBuffers[0].variables[1].type.members[1].type.offset,
            12u);
  EXPECT_EQ(read.inputs[1].semanticIndex, 3u);
  EXPECT_EQ(read.resources[0].spirvId, 17u);
  EXPECT_EQ(read.spirv, Sample().spirv);
}

// Cuts the container at every length, in two ways. With the header untouched, its length field
// already gives the cut away. With that field corrected, the reader has to notice the shortage
// while reading the records.
TEST(ShaderBytecode, EveryTruncationIsRejected) {
  const std::vector<std::uint8_t> bytes = SerializeShaderBytecode(Sample());
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    std::string error;
    EXPECT_FALSE(ParseShaderBytecode(bytes.data(), n, nullptr, &error)) << n;
    EXPECT_FALSE(error.empty());
    // The same prefix with a header that claims exactly its length.
    if (n < 12)
      continue;
    std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + n);
    // Bytes 8 to 11 hold the total length, lowest byte first: n = 300 (0x12C) writes 0x2C, 0x01,
    // 0, 0. Prefixes under 12 bytes cannot hold the field and are skipped.
    for (int i = 0; i < 4; ++i)
      prefix[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    EXPECT_FALSE(ParseShaderBytecode(prefix.data(), n, nullptr, nullptr)) << n;
  }
  // Bytes after the length given in the header are ignored, so a buffer larger than the container
  // still parses.
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_TRUE(
      ParseShaderBytecode(longer.data(), longer.size(), nullptr, nullptr));
}

// Sets each byte in turn to 0x00, to 0xff and to itself with the top bit flipped. The result is
// not checked, since some damage, such as a changed letter in a name, still leaves a valid
// container.
TEST(ShaderBytecode, DamagedBytesNeverCrashTheReader) {
  const std::vector<std::uint8_t> bytes = SerializeShaderBytecode(Sample());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xff},
                               static_cast<std::uint8_t>(bytes[i] ^ 0x80)}) {
      std::vector<std::uint8_t> damaged = bytes;
      damaged[i] = value;
      ShaderBytecode read;
      ParseShaderBytecode(damaged.data(), damaged.size(), &read, nullptr);
    }
  EXPECT_FALSE(IsShaderBytecode(nullptr, 100));
  EXPECT_FALSE(ParseShaderBytecode(nullptr, 0, nullptr, nullptr));
}

TEST(ShaderBytecode, HugeCountsAndDeepTypesAreRejected) {
  // A variable count claiming far more records than the bytes hold.
  ShaderBytecode code = Sample();
  std::vector<std::uint8_t> bytes = SerializeShaderBytecode(code);
  const std::string name = "ConstantBuffer";
  auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(at, bytes.end());
  // The variable count starts 8 bytes after the end of the buffer's name. It is stored lowest byte
  // first, so setting its fourth byte to 0x7f turns 2 into 0x7f000002.
  const std::size_t count =
      static_cast<std::size_t>(at - bytes.begin()) + name.size() + 8;
  bytes[count + 3] = 0x7f;
  std::string error;
  EXPECT_FALSE(
      ParseShaderBytecode(bytes.data(), bytes.size(), nullptr, &error));
  // The message must mention the count, which shows that the count itself was refused and not some
  // later effect of it.
  EXPECT_NE(error.find("count"), std::string::npos) << error;

  ShaderType deep = Scalar("float");
  // Wraps the float in 40 structures, one inside the other. The reader must stop at a depth limit
  // and not follow whatever nesting the bytes ask for.
  for (int i = 0; i < 40; ++i) {
    ShaderType outer;
    outer.typeClass = VariableClass::Struct;
    outer.name = "S";
    outer.members = {{"m", deep}};
    deep = outer;
  }
  // Only the serialized bytes were damaged above, so code is still intact and can be used again.
  code.constantBuffers[0].variables[0].type = deep;
  bytes = SerializeShaderBytecode(code);
  EXPECT_FALSE(
      ParseShaderBytecode(bytes.data(), bytes.size(), nullptr, &error));
}

TEST(ShaderBytecode, ContentBeyondTheShaderLimitsIsRejected) {
  // A bind count of 0xFFFFFFFF once made shader creation loop for seconds.
  const struct {
    const char *label;
    // Spoils one aspect of a fresh Sample(), so each rejection comes from that limit. The lambdas
    // capture nothing, which lets them convert to this function pointer.
    void (*damage)(ShaderBytecode &);
  } cases[] = {
      {"bind count 0xFFFFFFFF",
       [](ShaderBytecode &c) { c.resources[0].bindCount = 0xffffffffu; }},
      {"bind count 0", [](ShaderBytecode &c) { c.resources[0].bindCount = 0; }},
      {"texture past slot 127",
       [](ShaderBytecode &c) {
         // Slots 120 to 128: the first is valid and only the end of the range is too high, so
         // checking bindPoint alone would miss it.
         c.resources[0].bindPoint = 120;
         c.resources[0].bindCount = 9;
       }},
      {"sampler slot 16",
       [](ShaderBytecode &c) {
         // Changing the kind changes the limit that applies. Slot 16 is the first one past the
         // sampler slots 0 to 15; the two cases below do the same for their kinds.
         c.resources[0].kind = ResourceKind::Sampler;
         c.resources[0].bindPoint = 16;
       }},
      {"constant buffer slot 14",
       [](ShaderBytecode &c) {
         c.resources[0].kind = ResourceKind::ConstantBuffer;
         c.resources[0].bindPoint = 14;
       }},
      {"unordered access slot 8",
       [](ShaderBytecode &c) {
         c.resources[0].kind = ResourceKind::ReadWriteTyped;
         c.resources[0].bindPoint = 8;
       }},
      {"15 constant buffers",
       [](ShaderBytecode &c) {
         c.constantBuffers.resize(15, c.constantBuffers[0]);
       }},
      {"buffer of 4097 registers",
       [](ShaderBytecode &c) { c.constantBuffers[0].size = 4097 * 16; }},
      {"variable past its buffer",
       [](ShaderBytecode &c) {
         // The variable is 16 bytes long, so in 32 bits its offset plus its size wraps to 0. A
         // plain sum would look as if it fitted into the 48-byte buffer.
         c.constantBuffers[0].variables[1].offset = 0xfffffff0u;
       }},
      {"33 inputs",
       [](ShaderBytecode &c) { c.inputs.resize(33, c.inputs[0]); }},
      {"1025 threads",
       [](ShaderBytecode &c) {
         // The other two dimensions are 1, so the first one is what breaks the limit.
         c.threadGroupSize[0] = 1025;
         c.threadGroupSize[1] = c.threadGroupSize[2] = 1;
       }},
      {"2048 geometry vertices",
       [](ShaderBytecode &c) { c.maxVertexCount = 2048; }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    ShaderBytecode code = Sample();
    c.damage(code);
    const std::vector<std::uint8_t> bytes = SerializeShaderBytecode(code);
    std::string error;
    EXPECT_FALSE(
        ParseShaderBytecode(bytes.data(), bytes.size(), nullptr, &error));
    EXPECT_NE(error.find("damaged bytecode: "), std::string::npos) << error;
  }
  // The last slots of each class are accepted.
  ShaderBytecode code = Sample();
  // The counterpart of the rejected texture: 8 slots from 120 end exactly at 127.
  code.resources[0].bindPoint = 120;
  code.resources[0].bindCount = 8;
  const std::vector<std::uint8_t> bytes = SerializeShaderBytecode(code);
  std::string error;
  EXPECT_TRUE(ParseShaderBytecode(bytes.data(), bytes.size(), nullptr, &error))
      << error;
}

TEST(ShaderBytecode, SavedBindCountInputIsRefusedAtOnce) {
  // The saved fuzz input whose bind count of 0xFFFFFFFF made shader
  // creation loop for seconds.
  std::ifstream in(testsupport::SourcePath("tests/platform/fuzz/"
                                           "shader_container/"
                                           "bytecode_bindcount_hang.bin")
                       .string(),
                   std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  // A file that did not open would give an empty vector, which the parser also rejects. The size
  // check keeps the test from passing without its input.
  ASSERT_EQ(bytes.size(), 976u);
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(
      ParseShaderBytecode(bytes.data(), bytes.size(), nullptr, &error));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_NE(error.find("damaged bytecode: "), std::string::npos) << error;
  // The bound is generous for 976 bytes, yet far below the seconds that a loop over the bind count
  // would take.
  EXPECT_LT(seconds, 0.5);
}

TEST(ConstantLayout, StructuresArraysAndMatrices) {
  ShaderType s;
  s.typeClass = VariableClass::Struct;
  s.scalar = ScalarType::Void;
  s.name = "S";
  s.members = {{"a", Scalar("float")}, {"b", Vector(3)}, {"c", Vector(2)}};
  ShaderType array = Vector(3);
  array.elements = 2;
  ShaderType structArray = s;
  structArray.elements = 2;
  // Offsets and sizes start at 0, and LayOutConstantBuffer fills them in, inside the structure
  // types as well.
  std::vector<ShaderVariable> vars = {
      {"f", 0, 0, true, Scalar("float")}, {"s", 0, 0, true, s},
      {"g", 0, 0, true, Scalar("float")}, {"h", 0, 0, true, Scalar("float")},
      {"arr", 0, 0, true, array},         {"sa", 0, 0, true, structArray}};
  // The last variable starts at 80 and takes 56 bytes, ending at 136. The buffer size is rounded
  // up to whole 16-byte registers, hence 144.
  EXPECT_EQ(LayOutConstantBuffer(vars), 144u);
  // A structure starts a register; its members pack inside it: b fits next
  // to a, c starts the next register.
  EXPECT_EQ(vars[1].offset, 16u);
  // a takes bytes 0 to 3 and the 12 bytes of b end exactly at 16. The structure's size of 24 is
  // where c ends, not rounded up.
  EXPECT_EQ(vars[1].type.members[1].type.offset, 4u);
  EXPECT_EQ(vars[1].type.members[2].type.offset, 16u);
  EXPECT_EQ(vars[1].size, 24u);
  // The next variable uses the structure's free tail.
  EXPECT_EQ(vars[2].offset, 40u);
  // g at 40 and h at 44 fill the register that c began, so the array after them starts at 48.
  EXPECT_EQ(vars[3].offset, 44u);
  // Array elements are a register apart, the last one unpadded.
  EXPECT_EQ(vars[4].offset, 48u);
  // One full register plus the 12 bytes of the last float3. That ends at 76, and the next array
  // moves up to 80.
  EXPECT_EQ(vars[4].size, 28u);
  // Arrays of structures: elements start at registers too.
  EXPECT_EQ(vars[5].offset, 80u);
  // Each 24-byte structure is padded to 32 except the last one.
  EXPECT_EQ(vars[5].size, 32u + 24u);
}

} // namespace

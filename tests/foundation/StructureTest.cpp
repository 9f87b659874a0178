// StructureTest.cpp: structure bodies, the member rules with their warnings,
// declarations, registers and member-wise register pairing.
#include "foundation/Structure.h"

#include "foundation/HLSLTypeName.h"
#include "foundation/SamplerType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include "tests/foundation/TypeLibraryDouble.h"

#include <gtest/gtest.h>

namespace {

using testsupport::LogCaptureTest;
using typetest::CTypeLibraryDouble;
using typetest::FullName;
using typetest::Warnings;

// The expected texts below are compared with the log as a whole, so a change to the wording of a
// message has to be made here too.
const char kNotScalars[] =
    "Trying to give a HLSL structure a member, which is not based upon "
    "scalars (e.g. a sampler). This is not allowed. The attempt has failed.";

std::string Inconsistent(const std::string &name) {
  return "The structure \"" + name +
         "\" is about to get an inconsistent type. All members need to be "
         "based upon a single scalar type. The new member has been ignored.";
}

std::string TooMany(const std::string &name) {
  return "The structure \"" + name +
         "\" uses too many members or registers. The maximum is 256.";
}

// The type is given with its array suffix, as in float4[MAX_LIGHTS].
std::string DefineSized(const std::string &type, const std::string &member,
                        const std::string &name) {
  return "The type " + type + " of the member " + member +
         " of the structure \"" + name +
         "\" has a size that depends on a define. A structure member whose "
         "size depends on a define is not possible. The member has been "
         "ignored.";
}

// Unlike the messages above, this one has the structure name without quotation marks.
std::string NotParsed(const std::string &type, const std::string &member,
                      const std::string &name) {
  return "Failed to parse the type " + type + " for the member " + member +
         " of the structure " + name + ". The member will be ignored.";
}

// "Name Type" for each member, in order.
std::vector<std::string> Members(const CStructure &structure) {
  std::vector<std::string> members;
  // FullName adds the array suffix to the type name, so an array member is listed as "Colors
  // float4[2]". Indices below the member count have a type, which is why it is dereferenced
  // unchecked.
  for (std::uint32_t i = 0; i < structure.GetMemberCount(); ++i)
    members.push_back(structure.GetMemberName(i) + " " +
                      FullName(*structure.GetMemberType(i)));
  return members;
}

class StructureBody : public LogCaptureTest {};

// One structure body with the members, the scalar type and the warnings it must lead to. Members
// that are expected to be left out appear in none but the warnings, if there at all.
struct SBodyCase {
  const char *Body;
  std::vector<std::string> Members;
  ORV_SHADER_SCALAR_TYPE ScalarType;
  std::vector<std::string> Warnings;
};

} // namespace

TEST_F(StructureBody, MembersAndWarnings) {
  // A member with the semantic SV_POSITION is left out without a warning, and interpolation
  // modifiers are dropped. The first member taken fixes the scalar type, so a uint after a float4
  // is refused. A repeated name is reported with the message for types that fail to parse,
  // although float4 itself is a known type. One array of 255 registers is taken, while one of 256
  // is refused.
  const SBodyCase cases[] = {
      {"float4 Position : SV_POSITION; float2 UV;",
       {"UV float2"},
       ORVSST_FLOAT,
       {}},
      {"linear float4 Color; nointerpolation uint Id;",
       {"Color float4"},
       ORVSST_FLOAT,
       {Inconsistent("S")}},
      {"sample float2 A; centroid float B; noperspective float3 C;",
       {"A float2", "B float", "C float3"},
       ORVSST_FLOAT,
       {}},
      {"float4 Colors [ 2 ] ;\n\tint2x2 M;",
       {"Colors float4[2]"},
       ORVSST_FLOAT,
       {Inconsistent("S")}},
      {"SSamplerTexturePair2D Texture; float A;",
       {"A float"},
       ORVSST_FLOAT,
       {kNotScalars}},
      {"float A; float4 A;",
       {"A float"},
       ORVSST_FLOAT,
       {NotParsed("float4", "A", "S")}},
      {"Unknown X; float4x5 Y; uint Z;",
       {"Z uint"},
       ORVSST_UINT,
       {NotParsed("Unknown", "X", "S"), NotParsed("float4x5", "Y", "S")}},
      {"float4 Lights[MAX_LIGHTS];",
       {},
       ORVSST_VOID,
       {DefineSized("float4[MAX_LIGHTS]", "Lights", "S")}},
      {"float4 Big[256];", {}, ORVSST_VOID, {TooMany("S")}},
      {"float4 Most[255];", {"Most float4[255]"}, ORVSST_FLOAT, {}},
      // A rejected first member does not fix the scalar type.
      {"float4 L[N]; int Count;",
       {"Count int"},
       ORVSST_INT,
       {DefineSized("float4[N]", "L", "S")}},
      {"float4 Big[256]; uint Count;",
       {"Count uint"},
       ORVSST_UINT,
       {TooMany("S")}},
      {"", {}, ORVSST_VOID, {}},
  };
  for (const SBodyCase &c : cases) {
    SCOPED_TRACE(c.Body);
    // The log keeps the warnings of earlier cases, so their number is noted and only what comes
    // after it is compared.
    const std::size_t before = Warnings(Log()).size();
    const CStructure structure("S", c.Body, nullptr);
    EXPECT_EQ(Members(structure), c.Members);
    EXPECT_EQ(structure.GetScalarType(), c.ScalarType);
    // Kept in a variable because both iterators below must belong to the same vector.
    const std::vector<std::string> all = Warnings(Log());
    EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()),
              c.Warnings);
  }
}

TEST_F(StructureBody, LibraryTypesAndNesting) {
  const CTypeLibraryDouble library;
  // The name SInner is not built in; it is resolved through the library passed as the last
  // argument.
  const CStructure outer("SOuter", "SInner First; SInner Second; float Last;",
                         &library);
  EXPECT_EQ(Members(outer),
            (std::vector<std::string>{"First SInner", "Second SInner",
                                      "Last float"}));
  // The two SInner members take two registers each and the float one: 2 + 2 + 1 = 5.
  EXPECT_EQ(outer.GetRegisterCount(), 5);
  // The inner declaration comes once, before the outer guard.
  const std::string inner = library.CloneType("SInner")->GetDeclaration();
  EXPECT_EQ(outer.GetDeclaration(),
            inner + "#ifndef __SOuter__\n#define __SOuter__\nstruct SOuter{\n"
                    "\tSInner First;\n\tSInner Second;\n\tfloat Last;\n};\n"
                    "#endif\n");
  EXPECT_TRUE(Warnings(Log()).empty());
}

TEST(Structure, Declaration) {
  const CStructure light("SLight", "float4 Color; float4x4 Matrix[2];",
                         nullptr);
  // The array suffix has to follow the member name, as HLSL requires, and not the type. The guard
  // lets the same declaration occur more than once in a shader without a redefinition.
  EXPECT_EQ(light.GetDeclaration(),
            "#ifndef __SLight__\n#define __SLight__\nstruct SLight{\n"
            "\tfloat4 Color;\n\tfloat4x4 Matrix[2];\n};\n#endif\n");
  EXPECT_EQ(light.GetName(), "SLight");
  EXPECT_EQ(light.GetNameSuffix(), "");
  EXPECT_TRUE(light.IsUserDefined());
  EXPECT_TRUE(light.IsCopyable());
  EXPECT_FALSE(light.CreateRegisterLayout());
  // One register for Color and four for each of the two matrices: 1 + 2 * 4 = 9.
  EXPECT_EQ(light.GetRegisterCount(), 9);
}

TEST(Structure, RegistersAndAccessors) {
  const CStructure light("SLight", "float4x4 World; float3 Direction;",
                         nullptr);
  EXPECT_EQ(light.GetRegisterCount(), 5);
  // The accessor of a register is a dot, the member name and the member's own accessor. World
  // covers registers 0 to 3, so register 4 is the first of Direction, whose own accessor is empty.
  // Register 5 is past the end and gives an empty text.
  EXPECT_EQ(light.GetRegisterAccessor(0), ".World._m00_m10_m20_m30");
  EXPECT_EQ(light.GetRegisterAccessor(2), ".World._m02_m12_m22_m32");
  EXPECT_EQ(light.GetRegisterSize(2), 4u);
  EXPECT_EQ(light.GetRegisterAccessor(4), ".Direction");
  EXPECT_EQ(light.GetRegisterSize(4), 3u);
  EXPECT_EQ(light.GetRegisterAccessor(5), "");
  EXPECT_EQ(light.CountComponents(), 19u);
  // World has the components 0 to 15. Component 17 is therefore number 1 within Direction, its y.
  // There are 16 + 3 = 19 components, so index 19 is already out of range.
  EXPECT_EQ(light.GetComponentAccessor(17), ".Direction.y");
  EXPECT_EQ(light.GetComponentAccessor(19), "");
}

TEST(Structure, ValidityAndEmptyStructures) {
  // A structure needs a name to be valid, even if its body is fine. It does not need members, as
  // the empty one below shows.
  const CStructure unnamed("", "float A;", nullptr);
  EXPECT_FALSE(unnamed.IsValid());
  // The number creates no members: the count stays 0 until AddMember is called.
  const CStructure empty("SEmpty", 4u);
  EXPECT_TRUE(empty.IsValid());
  EXPECT_EQ(empty.GetRegisterCount(), 0);
  EXPECT_EQ(empty.GetScalarType(), ORVSST_VOID);
  EXPECT_EQ(empty.GetMemberCount(), 0u);
  // An index out of range gives an empty name and a null type instead of an error.
  EXPECT_EQ(empty.GetMemberName(0), "");
  EXPECT_FALSE(empty.GetMemberType(0));
}

class StructureMembers : public LogCaptureTest {};

// A repeated name, an empty name and an invalid type are refused by the return value alone. When
// the repeated name or invalid type comes from a structure body, a warning is logged as well, so
// callers of AddMember have to check the result themselves.
TEST_F(StructureMembers, AddMemberRefusesQuietly) {
  CStructure structure("S", 2u);
  const CScalarType scalar(ORVSST_FLOAT);
  EXPECT_TRUE(structure.AddMember(scalar, "A"));
  EXPECT_FALSE(structure.AddMember(scalar, "A"));
  EXPECT_FALSE(structure.AddMember(scalar, ""));
  EXPECT_FALSE(structure.AddMember(CVectorType(5, ORVSST_FLOAT), "B"));
  EXPECT_TRUE(Warnings(Log()).empty());
  EXPECT_EQ(Members(structure), std::vector<std::string>{"A float"});
  EXPECT_EQ(structure.GetMemberName(1), "");
  EXPECT_FALSE(structure.GetMemberType(1));
}

TEST_F(StructureMembers, AddMemberAppliesTheRules) {
  // A 0 here does not keep members out, as the int added below shows.
  CStructure structure("S", 0u);
  const auto sampler = ParseHLSLTypeName("SSamplerTexturePair2D", "", nullptr);
  const auto sized = ParseHLSLTypeName("float4", "[N]", nullptr);
  const auto big = ParseHLSLTypeName("float4", "[256]", nullptr);
  EXPECT_FALSE(structure.AddMember(*sampler, "T"));
  EXPECT_FALSE(structure.AddMember(*sized, "L"));
  EXPECT_FALSE(structure.AddMember(*big, "Big"));
  // The three refused members must not have fixed the scalar type. Only the int does, and so the
  // float after it is refused.
  EXPECT_EQ(structure.GetScalarType(), ORVSST_VOID);
  EXPECT_TRUE(structure.AddMember(CScalarType(ORVSST_INT), "I"));
  EXPECT_FALSE(structure.AddMember(CScalarType(ORVSST_FLOAT), "F"));
  EXPECT_EQ(structure.GetScalarType(), ORVSST_INT);
  // The four refusals log one warning each, in the order of the calls.
  EXPECT_EQ(
      Warnings(Log()),
      (std::vector<std::string>{kNotScalars, DefineSized("float4[N]", "L", "S"),
                                TooMany("S"), Inconsistent("S")}));
}

TEST_F(StructureMembers, AtMost256Members) {
  CStructure structure("S", 256u);
  const CScalarType scalar(ORVSST_FLOAT);
  // Members of one register each fill the structure exactly to its limit of 256 registers.
  for (int i = 0; i < 256; ++i)
    ASSERT_TRUE(structure.AddMember(scalar, "M" + std::to_string(i)));
  EXPECT_FALSE(structure.AddMember(scalar, "Extra"));
  // A member without registers is not limited.
  EXPECT_TRUE(structure.AddMember(*ParseHLSLTypeName("float", "[0]", nullptr),
                                  "Empty"));
  EXPECT_EQ(structure.GetMemberCount(), 257u);
  // The array of length 0 counts as a member but brings no register, so the two counts differ by
  // one.
  EXPECT_EQ(structure.GetRegisterCount(), 256);
  EXPECT_EQ(Warnings(Log()), std::vector<std::string>{TooMany("S")});
}

TEST(Structure, CloneIsIndependent) {
  auto original =
      std::make_unique<CStructure>("S", "float4 A; float2 B;", nullptr);
  const std::unique_ptr<CType> clone = original->Clone();
  // The original is changed after cloning and then destroyed. The clone must show neither the new
  // member C nor a reference to the members that are gone.
  original->AddMember(CScalarType(ORVSST_FLOAT), "C");
  const std::string declaration = clone->GetDeclaration();
  original.reset();
  const auto &copy = dynamic_cast<const CStructure &>(*clone);
  EXPECT_EQ(Members(copy), (std::vector<std::string>{"A float4", "B float2"}));
  EXPECT_EQ(copy.GetRegisterCount(), 2);
  EXPECT_EQ(copy.GetScalarType(), ORVSST_FLOAT);
  EXPECT_EQ(copy.GetRegisterAccessor(1), ".B");
  EXPECT_EQ(clone->GetDeclaration(), declaration);
}

class StructureMapRegisters : public LogCaptureTest {};

TEST_F(StructureMapRegisters, PairsMembersByName) {
  const CStructure source("SSource", "float4 A; float4x4 B; float4 C;",
                          nullptr);
  RegisterPairList pairs;
  std::uint32_t count = 99;
  // In the source, A is register 0, B covers 1 to 4 and C is 5. In the destination A and C are at
  // 20 and 21, so B is skipped and C pairs as {5, 21}.
  EXPECT_TRUE(source.MapRegisters(
      pairs, count, CStructure("SDest", "float4 A; float4 C;", nullptr), 20,
      0));
  EXPECT_EQ(pairs, (RegisterPairList{{0, 20}, {5, 21}}));
  EXPECT_EQ(count, 2u);

  // Members in another order are not found.
  pairs.clear();
  // C is found first, at source register 5. A lies before it and is no longer found, which gives a
  // warning and the result false.
  EXPECT_FALSE(source.MapRegisters(
      pairs, count, CStructure("SDest", "float4 C; float4 A;", nullptr), 20,
      0));
  // The pairs found are kept even though the call reports failure, so a caller can still use them.
  EXPECT_EQ(pairs, (RegisterPairList{{5, 20}}));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Warnings(Log()),
            std::vector<std::string>{
                "A destination structure contains a member called \"A\", but "
                "this member could not be found in the source structure "
                "\"SSource\". This will probably lead to wrong constant values "
                "in your shader."});
}

TEST_F(StructureMapRegisters, NonStructuresUseTheBasePairing) {
  const CStructure source("SSource", "float4 A; float4 B;", nullptr);
  RegisterPairList pairs;
  std::uint32_t count = 0;
  // The destination has no members to look up, so registers are paired by position: two of the
  // source, from 1, with the two matrix columns, from 3. The counts are equal, so nothing is
  // logged.
  EXPECT_TRUE(source.MapRegisters(
      pairs, count, *ParseHLSLTypeName("float4x2", "", nullptr), 3, 1));
  EXPECT_EQ(pairs, (RegisterPairList{{1, 3}, {2, 4}}));
  EXPECT_TRUE(Warnings(Log()).empty());
}

TEST_F(StructureBody, LongWordsBetweenMembers) {
  // A long run of word characters between members is passed over.
  const std::string word(1000, '_');
  const CStructure structure("S", "float A; // " + word + "\nfloat B;",
                             nullptr);
  EXPECT_EQ(Members(structure),
            (std::vector<std::string>{"A float", "B float"}));
  EXPECT_TRUE(Warnings(Log()).empty());
}

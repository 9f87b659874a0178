// FXFileTest.cpp: loading HLSL library files: what the tokeniser finds
// (includes, typedefs, structures, functions, comments), the warnings, the
// missing file, the typedef type and the archive copy of a loaded file.
#include "function/FXFile.h"

#include "function/FunctionCodeHLSL.h"
#include "function/FunctionDefinition.h"
#include "function/TypeDef.h"

#include "framework/Component.h"

#include "foundation/HLSLTypeName.h"
#include "foundation/Structure.h"

#include "persistence/Archive.h"

#include "tests/support/LogCapture.h"
#include "tests/support/SourceTree.h"

#include <boost/archive/polymorphic_xml_iarchive.hpp>
#include <boost/archive/polymorphic_xml_oarchive.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Loads small HLSL texts and checks what is made of them: function definitions as children, types,
// the include list and the logged messages. The fixture writes a text to a temporary file and
// constructs a CFXFile from its path, which does the parsing at once. Small helpers then flatten
// the loaded object into names or pairs that can be compared as a whole. Children and types are
// expected in name order, includes in the order of the text. Further tests send a loaded file
// through CloneComponent or an XML archive and compare the result by the same helpers.
typedef std::vector<std::pair<std::string, bool>> CIncludes;

CIncludes IncludesOf(const CFXFile &file) {
  CIncludes includes;
  // The flag is true for the angle form and false for the quoted one.
  for (const auto &[path, system] : file.GetIncludeList())
    includes.emplace_back(path.string(), system);
  return includes;
}

std::vector<std::string> ChildNames(const CFXFile &file) {
  std::vector<std::string> names;
  // The names come sorted and not in the order of the text, so the expected lists in the tests are
  // alphabetical.
  for (const SChildEntry &entry : file.GetChildren())
    names.push_back(entry.Name);
  return names;
}

std::vector<std::string> TypeNames(const CFXFile &file) {
  std::vector<std::string> names;
  for (const auto &entry : file.GetTypes())
    names.push_back(entry.first);
  return names;
}

const CFunctionDefinition *DefinitionOf(const CFXFile &file,
                                        const std::string &name) {
  // The const_cast is there only because FindChild takes a pointer to a non-const component. The
  // result is null both for a missing child and for one that is no function definition.
  return dynamic_cast<const CFunctionDefinition *>(
      FindChild(const_cast<CFXFile *>(&file), name));
}

// The complete HLSL text of the named function; "" when there is none.
std::string TextOf(const CFXFile &file, const std::string &name) {
  const CFunctionDefinition *definition = DefinitionOf(file, name);
  if (!definition)
    return std::string();
  const auto entry = definition->GetImplementations().find("HLSL");
  if (entry == definition->GetImplementations().end())
    return std::string();
  // The cast is unchecked and relies on the entry under "HLSL" being a CFunctionCodeHLSL.
  return static_cast<const CFunctionCodeHLSL &>(*entry->second).GetDefinition();
}

class FXFileTest : public testsupport::LogCaptureTest {
protected:
  // Writes the text into Dir()/<fileName> and loads it.
  std::unique_ptr<CFXFile> Load(const std::string &text,
                                const std::string &fileName = "Lib.fx") {
    const std::string path = Dir().File(fileName);
    {
      // Binary mode keeps each line break as the single character given. The inner block closes
      // the stream, so the whole text is on disk before the CFXFile opens it.
      std::ofstream file(path, std::ios::binary);
      file << text;
    }
    return std::make_unique<CFXFile>(boost::filesystem::path(path));
  }
};

// An empty file is a valid library: unlike a missing one, it logs nothing.
TEST_F(FXFileTest, EmptyFileGivesNothing) {
  const std::unique_ptr<CFXFile> file = Load("");
  EXPECT_EQ(file->GetName(), "Lib");
  EXPECT_TRUE(file->GetChildren().empty());
  EXPECT_TRUE(file->GetTypes().empty());
  EXPECT_TRUE(file->GetIncludeList().empty());
  EXPECT_TRUE(Log().Messages().empty());
}

// The name is the file name without its last extension, made into an identifier. "Light
// Sources.v2.fx" loses only ".fx", then the blank and the remaining dot become underscores;
// "3Lights" gets an underscore in front, as it starts with a digit.
TEST_F(FXFileTest, MissingFileWarnsAndKeepsTheStemAsName) {
  // The working directory is a fresh temporary one, so these are missing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Shaders/_2DDrawing.fx", "_2DDrawing"},
      {"3Lights.fx", "_3Lights"},
      {"Shaders/Light Sources.v2.fx", "Light_Sources_v2"},
  };
  for (const auto &[path, name] : cases) {
    SCOPED_TRACE(path);
    const std::size_t before = Log().Messages().size();
    // The braces matter: with round ones this line would declare a function taking a parameter
    // named path.
    CFXFile file{boost::filesystem::path(path)};
    EXPECT_EQ(file.GetName(), name);
    EXPECT_TRUE(file.GetChildren().empty());
    EXPECT_TRUE(file.GetTypes().empty());
    const std::vector<std::string> messages = Log().Messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_NE(messages.back().find("Failed to open the FX file at \"" + path +
                                   "\". No functions or types were loaded."),
              std::string::npos)
        << messages.back();
  }
}

TEST_F(FXFileTest, Includes) {
  // Both forms go into one list without merging, so B, A, B stays three entries. A name with a
  // slash or a hyphen is passed over, which leaves only Y.fxh of the three in that case.
  const struct {
    const char *label;
    const char *text;
    CIncludes expected;
  } cases[] = {
      {"quoted and angle forms",
       "#include \"Common.fxh\"\n#include <System.fxh>\n",
       {{"Common.fxh", false}, {"System.fxh", true}}},
      {"order and duplicates kept",
       "#include <B.fxh>\n#include \"A.fxh\"\n#include <B.fxh>\n",
       {{"B.fxh", true}, {"A.fxh", false}, {"B.fxh", true}}},
      {"directory separator and other characters ignored",
       "#include \"Sub/X.fxh\"\n#include <a-b.fxh>\n#include \"Y.fxh\"\n",
       {{"Y.fxh", false}}},
      {"inside a body unseen",
       "void F(out float r) {\n#include \"Inner.fxh\"\n  r = 0;\n}\n"
       "#include \"Outer.fxh\"\n",
       {{"Outer.fxh", false}}},
      {"commented out unseen",
       "// #include \"Line.fxh\"\n/* #include <Block.fxh> */\n",
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    // The loaded file lives only within this expression, which is enough because IncludesOf
    // returns copies of the paths.
    EXPECT_EQ(IncludesOf(*Load(c.text)), c.expected);
  }
  // Includes that are passed over are dropped silently.
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(FXFileTest, TypedefsAndStructures) {
  const std::unique_ptr<CFXFile> file =
      Load("typedef const float4 Color4[2];\n"
           "typedef Color4 Tint;\n"
           "typedef float3 Color4;\n"
           "struct SB { float4 a; };\n"
           // Uses a typedef and an earlier structure.
           "struct SA { Color4 c; SB b; float w; };\n"
           "struct SB { float x; };\n"
           // Typedefs are filed before all structures: the typedef wins.
           "struct Tint { float4 t; };\n"
           "struct SNoSemicolon { float a; }\n"
           "void F(out float r) { typedef float Inner; r = 0; }\n");
  // SNoSemicolon is missing because no semicolon follows its closing brace, and Inner because it
  // stands inside a function body. The repeated names Color4, SB and Tint appear once each.
  EXPECT_EQ(TypeNames(*file),
            (std::vector<std::string>{"Color4", "SA", "SB", "Tint"}));

  auto *color =
      dynamic_cast<const CTypeDef *>(file->GetTypes().at("Color4").get());
  ASSERT_NE(color, nullptr);
  // Of "const float4 Color4[2]" only float4 is kept: the const and the array bound are dropped.
  // The later typedef of Color4 to float3 changes nothing, as the first of a name stays.
  EXPECT_EQ(color->GetAliasedType()->GetName(), "float4");
  EXPECT_EQ(color->GetAliasedType()->GetNameSuffix(), "");
  EXPECT_EQ(color->GetDeclaration(), "\ntypedef float4 Color4;\n");

  auto *tint =
      dynamic_cast<const CTypeDef *>(file->GetTypes().at("Tint").get());
  ASSERT_NE(tint, nullptr);
  // The alias refers to the other typedef by name and is not resolved down to float4. This works
  // because Color4 comes before Tint in the text.
  EXPECT_EQ(tint->GetAliasedType()->GetName(), "Color4");

  auto *sa = dynamic_cast<const CStructure *>(file->GetTypes().at("SA").get());
  ASSERT_NE(sa, nullptr);
  // Stops the test on a wrong count, so that the indexed accesses below stay in range.
  ASSERT_EQ(sa->GetMemberCount(), 3u);
  // A member keeps the name of the typedef it was declared with.
  EXPECT_EQ(sa->GetMemberType(0)->GetName(), "Color4");
  EXPECT_EQ(sa->GetMemberType(1)->GetName(), "SB");
  EXPECT_EQ(sa->GetMemberType(2)->GetName(), "float");

  auto *sb = dynamic_cast<const CStructure *>(file->GetTypes().at("SB").get());
  ASSERT_NE(sb, nullptr);
  // The member "a" belongs to the first SB; the second one has "x" and was dropped.
  EXPECT_EQ(sb->GetMemberName(0), "a");
  EXPECT_EQ(ChildNames(*file), std::vector<std::string>{"F"});
  // Neither the repeated names nor the structure without a semicolon cause a message, in contrast
  // to the typedef of an unknown type in the next test.
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(FXFileTest, TypedefOfUnknownTypeIsSkippedWithWarning) {
  // Structures are filed after all typedefs, so SLight is unknown here.
  const std::unique_ptr<CFXFile> file =
      Load("typedef SLight Light;\nstruct SLight { float4 c; };\n");
  // The failed typedef is left out by itself; the structure after it is still filed.
  EXPECT_EQ(TypeNames(*file), std::vector<std::string>{"SLight"});
  const std::vector<std::string> messages = Log().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Failed to parse the typedef Light in the FX file "
                             "loaded as Lib. Please check its syntax and the "
                             "used type identifiers."),
            std::string::npos)
      << messages[0];
}

TEST_F(FXFileTest, CloneType) {
  const std::unique_ptr<CFXFile> file =
      Load("typedef float2 Pair;\nstruct SLight { float4 c; };\n");
  const std::unique_ptr<CType> pair = file->CloneType("Pair");
  ASSERT_NE(pair, nullptr);
  // The caller gets an object of its own, not the one stored in the file.
  EXPECT_NE(pair.get(), file->GetTypes().at("Pair").get());
  EXPECT_EQ(pair->GetName(), "Pair");
  EXPECT_NE(file->CloneType("SLight"), nullptr);
  // Names are compared with their case.
  EXPECT_EQ(file->CloneType("slight"), nullptr);
  // Only the types of the file itself are searched, so a built-in type is not found here.
  EXPECT_EQ(file->CloneType("float2"), nullptr);
  EXPECT_EQ(file->CloneType(""), nullptr);

  // AddType keeps the first of a name and ignores null.
  file->AddType(std::make_unique<CStructure>("Pair", "float x;", nullptr));
  file->AddType(nullptr);
  EXPECT_NE(dynamic_cast<const CTypeDef *>(file->GetTypes().at("Pair").get()),
            nullptr);
  // Pair and SLight, as before the two calls of AddType.
  EXPECT_EQ(file->GetTypes().size(), 2u);
}

TEST_F(FXFileTest, Functions) {
  const std::unique_ptr<CFXFile> file =
      Load("struct SLight { float3 Direction; float4 Color; };\n"
           "typedef float3 Radiance;\n"
           "inline precise void UsesTypes(out Radiance d, SLight light)\n"
           "{ d = light.Direction; }\n"
           "void Nested(out float r, float x) { if (x > 0) { r = x; } else { r "
           "= -x; } }\n"
           "void Over(out float r) { r = 1; }\n"
           "void Over(out float r, float x) { r = x; }\n"
           "void Parent(out float r) { r = 0; }\n"
           "void Empty() {}\n"
           "void Bad(out unknowntype r) { r = 0; }\n"
           "float Returns(float x) { return x; }\n");
  // Seven names were written and five remain. Bad has a parameter of unknown type. Parent, the
  // word that component paths use for the step upwards, is left out without a message.
  EXPECT_EQ(ChildNames(*file),
            (std::vector<std::string>{"Empty", "Nested", "Over", "Returns",
                                      "UsesTypes"}));

  const CFunctionDefinition *uses = DefinitionOf(*file, "UsesTypes");
  ASSERT_NE(uses, nullptr);
  ASSERT_EQ(uses->GetParameters().size(), 2u);
  // The parameters carry the names of the file's own typedef and structure, so these have to be
  // known before the functions are parsed.
  EXPECT_EQ(uses->GetParameters()[0].pType->GetName(), "Radiance");
  EXPECT_EQ(uses->GetParameters()[1].pType->GetName(), "SLight");
  // The text is put together anew: "inline precise" and the line break before the body are gone,
  // the body is copied as it stands, and one line break ends it.
  EXPECT_EQ(
      TextOf(*file, "UsesTypes"),
      "void UsesTypes(out Radiance d, SLight light){ d = light.Direction; "
      "}\n");

  EXPECT_EQ(TextOf(*file, "Nested"),
            "void Nested(out float r, float x){ if (x > 0) { r = x; } else { r "
            "= -x; } }\n");
  // Two parameters mean that the later overload has replaced the earlier one. This is the reverse
  // of types, where the first of a name stays.
  EXPECT_EQ(DefinitionOf(*file, "Over")->GetParameters().size(), 2u);
  EXPECT_EQ(TextOf(*file, "Empty"), "void Empty(){}\n");
  // The return value counts as a parameter too, next to x.
  EXPECT_EQ(DefinitionOf(*file, "Returns")->GetParameters().size(), 2u);

  const std::vector<std::string> messages = Log().Messages();
  // Only Bad is reported; the replaced overload and Parent are not.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Failed to parse the function Bad in the FX file "
                             "loaded as Lib. Please check its syntax and the "
                             "used type identifiers."),
            std::string::npos)
      << messages[0];
}

TEST_F(FXFileTest, MissingClosingBrace) {
  // The brace counting runs through the next function to the end, so the
  // search for headers goes on after the last brace and finds no more.
  const std::unique_ptr<CFXFile> file =
      Load("void Open(out float r) { if (true) { r = 1; }\n"
           "void Later(out float r) { r = 2; }\n");
  // The depth goes 1 at Open, 2 at the if, back to 1, 2 at Later and 1 at the end. It never
  // returns to 0, so Later counts as part of the body of Open.
  EXPECT_EQ(ChildNames(*file), std::vector<std::string>{"Open"});
  // The function stays as a child with its header and an empty body instead of the unfinished one.
  EXPECT_EQ(TextOf(*file, "Open"), "void Open(out float r){}\n");
  const std::vector<std::string> messages = Log().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Failed to locate the body of the function Open. "
                             "Is there a missing closing curly brace?"),
            std::string::npos)
      << messages[0];
}

TEST_F(FXFileTest, HeaderSearchGoesOnAfterTheLastBraceFound) {
  // A header with no brace after it: the search goes on right after it.
  const std::unique_ptr<CFXFile> file =
      Load("void A(out float r) { r = 1; }\nvoid Open(out float r) {");
  // A is complete and unaffected; Open is kept although its only brace is the opening one.
  EXPECT_EQ(ChildNames(*file), (std::vector<std::string>{"A", "Open"}));
  EXPECT_EQ(Log().Messages().size(), 1u);
}

TEST_F(FXFileTest, Comments) {
  const struct {
    const char *label;
    const char *text;
    std::vector<std::string> children;
  } cases[] = {
      {"block comment hides a function",
       "/* void Hidden(out float r) { r = 1; } */\n"
       "void Seen(out float r) { r = 1; }\n",
       {"Seen"}},
      {"line comment inside a block goes with it",
       "/* // */ void After(out float r) { r = 1; }\n",
       {"After"}},
      {"line comments",
       "// void A(out float r) { r = 1; }\n"
       "void B(out float r) { r = 1; } // void C() {}\n",
       {"B"}},
      {"line comment on the last line without a line break",
       "void B(out float r) { r = 1; }\n// void Last(out float r) { r = 3; }",
       {"B"}},
      {"only a line comment, no line break", "// void Last() {}", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::unique_ptr<CFXFile> file = Load(c.text);
    EXPECT_EQ(ChildNames(*file), c.children);
  }
  // The blanks before a line comment and its line break go with it.
  EXPECT_EQ(TextOf(*Load("void F(out float r) {  // set\n r = 1; }\n"), "F"),
            "void F(out float r){ r = 1; }\n");
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(FXFileTest, TooComplexTextIsAnError) {
  // A long run of blanks before a character that starts no comment makes the
  // comment search exceed the complexity bound of the expression engine:
  // nothing of the file can be read, and the error names the file.
  const std::unique_ptr<CFXFile> file =
      Load("typedef float2 Pair;\nvoid A(out float r) { r = 1; }\n" +
           std::string(20000, ' ') + "x\nvoid B(out float r) { r = 2; }\n");
  // The typedef and the function A stand before the long run and are lost all the same, since the
  // comment search covers the whole text before anything is read from it.
  EXPECT_TRUE(ChildNames(*file).empty());
  const std::vector<std::string> messages = Log().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Error"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("Failed to parse the FX file loaded as Lib "
                             "completely: "),
            std::string::npos)
      << messages[0];
}

TEST_F(FXFileTest, LongWordsAreSearchedToTheEnd) {
  // A run of 800 word characters once made the function header search give
  // up after the first function.
  const std::unique_ptr<CFXFile> file =
      Load("typedef float2 Pair;\nvoid A(out float r) { r = 1; }\n" +
           std::string(800, 'a') + "\nvoid B(out float r) { r = 2; }\n");
  // B stands behind the long word, so it is only found if the search gets past that word.
  EXPECT_EQ(ChildNames(*file), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(TypeNames(*file), std::vector<std::string>{"Pair"});
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(FXFileTest, LongTopLevelNamesKeepTheFunctions) {
  // Names of 130 characters and more once made the expressions give up, and
  // the file lost all its functions.
  const std::string name(300, 'B');
  // Puts the long name into a different kind of declaration each time, always before F, so that
  // the search has to pass it to reach the function.
  const struct {
    const char *label;
    std::string text;
  } cases[] = {
      {"macro", "#define " + name + " 1\n"},
      {"global", "float " + name + ";\n"},
      {"structure", "struct " + name + " { float X; };\n"},
      {"typedef", "typedef float " + name + ";\n"},
      {"parameter", "void G(float " + name + ") {}\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    const std::unique_ptr<CFXFile> file =
        Load(c.text + "void F(out float4 c){c=2;}\n");
    // Looks only for F and does not compare the whole list, because the parameter case adds G as a
    // second child.
    const std::vector<std::string> children = ChildNames(*file);
    EXPECT_NE(std::find(children.begin(), children.end(), "F"), children.end());
  }
  EXPECT_TRUE(Log().Messages().empty());
}

TEST_F(FXFileTest, SavedLongNameInputKeepsItsFunction) {
  // The saved fuzz input of a 130-character macro name: its function stays,
  // read at once.
  std::ifstream in(
      testsupport::SourcePath(
          "tests/function/fuzz/fx_file/fx_long_toplevel_identifier.fx")
          .string(),
      std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // A file that could not be opened gives an empty text, which this check catches before the
  // loading is timed.
  ASSERT_EQ(text.size(), 168u);
  // A steady clock is not moved by changes of the system time. The span measured includes writing
  // the temporary file in Load.
  const auto start = std::chrono::steady_clock::now();
  const std::unique_ptr<CFXFile> file = Load(text);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_EQ(ChildNames(*file), std::vector<std::string>{"F"});
  EXPECT_LT(seconds, 0.5);
  EXPECT_TRUE(Log().Messages().empty());
}

// Needs neither a file nor the captured log, so it does without the fixture.
TEST(TypeDefTest, ForwardsToTheAliasedType) {
  const CStructure light("SLight", "float3 Direction; float4 Color;", nullptr);
  const CTypeDef typedefOfLight(light, "Light");
  EXPECT_EQ(typedefOfLight.GetName(), "Light");
  EXPECT_EQ(typedefOfLight.GetNameSuffix(), "");
  EXPECT_TRUE(typedefOfLight.IsUserDefined());
  EXPECT_TRUE(typedefOfLight.IsCopyable());
  EXPECT_TRUE(typedefOfLight.IsValid());
  // For a user-defined type the declaration of the aliased type comes first and the typedef line
  // after it, so the result can stand alone in HLSL. A built-in type, such as the matrix below,
  // gives the typedef line only.
  EXPECT_EQ(typedefOfLight.GetDeclaration(),
            light.GetDeclaration() + "\ntypedef SLight Light;\n");
  EXPECT_EQ(typedefOfLight.GetScalarType(), light.GetScalarType());
  // One register for each member of SLight: Direction is register 0 with three components, Color
  // is register 1.
  ASSERT_EQ(typedefOfLight.GetRegisterCount(), 2);
  EXPECT_EQ(typedefOfLight.GetRegisterSize(0), 3u);
  EXPECT_EQ(typedefOfLight.GetRegisterAccessor(1), ".Color");

  // A matrix has a constant-buffer layout, which the typedef passes on.
  const std::unique_ptr<CType> matrix =
      ParseHLSLTypeName("float3x4", "", nullptr);
  ASSERT_NE(matrix, nullptr);
  const CTypeDef typedefOfMatrix(*matrix, "Frame");
  EXPECT_NE(typedefOfMatrix.CreateRegisterLayout(), nullptr);
  EXPECT_EQ(typedefOfMatrix.GetRegisterCount(), matrix->GetRegisterCount());
  EXPECT_EQ(typedefOfMatrix.GetDeclaration(), "\ntypedef float3x4 Frame;\n");

  // The copy owns its own aliased type.
  const std::unique_ptr<CType> clone = typedefOfLight.Clone();
  const auto *copy = dynamic_cast<const CTypeDef *>(clone.get());
  ASSERT_NE(copy, nullptr);
  // Different pointers to the aliased type show a deep copy, so neither typedef depends on the
  // lifetime of the other.
  EXPECT_NE(copy->GetAliasedType(), typedefOfLight.GetAliasedType());
  EXPECT_EQ(copy->GetDeclaration(), typedefOfLight.GetDeclaration());

  EXPECT_FALSE(CTypeDef(light, "").IsValid());
  EXPECT_FALSE(CTypeDef(CStructure("", "float x;", nullptr), "X").IsValid());
}

TEST_F(FXFileTest, CloneComponentKeepsDefinitionsTypesAndIncludes) {
  const std::unique_ptr<CFXFile> file = Load(
      "#include <System.fxh>\n#include \"Common.fxh\"\n"
      "typedef float3 Radiance;\n"
      "struct SLight { float3 Direction; float4 Color; };\n"
      "void Shade(out Radiance r, SLight light) { r = light.Color.rgb; }\n");
  // CloneComponent hands over a new object, which the unique_ptr takes into ownership.
  std::unique_ptr<CComponent> copied(CloneComponent(file.get()));
  auto *copy = dynamic_cast<CFXFile *>(copied.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), "Lib");
  EXPECT_EQ(ChildNames(*copy), ChildNames(*file));
  EXPECT_EQ(TextOf(*copy, "Shade"), TextOf(*file, "Shade"));
  EXPECT_EQ(IncludesOf(*copy), IncludesOf(*file));
  // Must hold before the loop starts, because at() throws for a name that the copy does not have.
  ASSERT_EQ(TypeNames(*copy), TypeNames(*file));
  for (const auto &[name, type] : file->GetTypes()) {
    SCOPED_TRACE(name);
    const CType *copied = copy->GetTypes().at(name).get();
    // Applied to the objects and not to the pointers, typeid compares the dynamic classes, so a
    // typedef must come back as a typedef and a structure as a structure.
    EXPECT_EQ(typeid(*copied), typeid(*type));
    EXPECT_EQ(copied->GetDeclaration(), type->GetDeclaration());
    EXPECT_NE(copied, type.get());
  }
}

std::string WriteComponentXML(const CComponent *component) {
  std::stringstream stream;
  {
    // The archive writes its closing tags in its destructor, so it has to be gone before the
    // stream is read; the inner block sees to that.
    boost::archive::polymorphic_xml_oarchive output(stream);
    boost::archive::polymorphic_oarchive &archive = output;
    // Has to run before the component is written, because that goes through a base class pointer.
    // The reader registers in the same way, so that the class numbers in the archive agree.
    RegisterAllTypes(archive);
    archive << boost::serialization::make_nvp("Component", component);
  }
  return stream.str();
}

std::unique_ptr<CComponent> ReadComponentXML(const std::string &text) {
  std::stringstream stream(text);
  boost::archive::polymorphic_xml_iarchive input(stream);
  boost::archive::polymorphic_iarchive &archive = input;
  RegisterAllTypes(archive);
  CComponent *component = nullptr;
  // The name has to match the one used for writing, as XML archives check their tags. Loading
  // allocates the component and leaves it to the caller, hence the unique_ptr below.
  archive >> boost::serialization::make_nvp("Component", component);
  return std::unique_ptr<CComponent>(component);
}

TEST_F(FXFileTest, ArchiveLayout) {
  const std::unique_ptr<CFXFile> file =
      Load("#include <System.fxh>\ntypedef float3 Radiance;\n"
           "struct SLight { float4 c; };\n");
  std::string text = WriteComponentXML(file.get());
  // The fields in order, the types in name order.
  std::size_t at = 0;
  // Each search starts at the previous hit, so the fields must not only be present but follow each
  // other in this order.
  for (const char *field :
       {"<BaseType", "<TypeCount>2</TypeCount>", "<Type0", "<pAliasedType",
        "<StandardString>Radiance</StandardString>", "<Type1", "SLight",
        "<IncludeList", "<count>1</count>", "<first", "<Path>System.fxh</Path>",
        "<second>1</second>"}) {
    SCOPED_TRACE(field);
    at = text.find(field, at);
    // Stops here on a miss, since npos would be no useful start for the next search.
    ASSERT_NE(at, std::string::npos) << text;
  }

  // Loading files each type through AddType: with the structure renamed
  // like the typedef, the typedef (read first) stays alone.
  for (std::size_t p = text.find("SLight"); p != std::string::npos;
       p = text.find("SLight", p))
    text.replace(p, 6, "Radiance");
  // The archive still holds two types, but both are now called Radiance, so reading it makes
  // AddType meet a name that is already taken.
  const std::unique_ptr<CComponent> read = ReadComponentXML(text);
  const auto *copy = dynamic_cast<const CFXFile *>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(TypeNames(*copy), std::vector<std::string>{"Radiance"});
  EXPECT_NE(
      dynamic_cast<const CTypeDef *>(copy->GetTypes().at("Radiance").get()),
      nullptr);
  // The flag of the angle form survives as well: it is written as 1 and read back as true.
  EXPECT_EQ(IncludesOf(*copy), (CIncludes{{"System.fxh", true}}));
}

} // namespace

// ParameterDeclarationHLSLTest.cpp: placeholder expansion, code sections
// and their joins, and the order, copies and code of the HLSL declarations.
#include "shader/ParameterDeclarationHLSL.h"
#include "shader/CodeSection.h"
#include "shader/Identifier.h"

#include "foundation/ArrayType.h"
#include "foundation/SamplerType.h"
#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// Makes a new type on every call because CArrayType takes its element type over by unique_ptr.
// Where a test writes *Float4Type(), the temporary lives until the end of that full expression.
std::unique_ptr<CType> Float4Type() {
  return std::make_unique<CVectorType>(4, ORVSST_FLOAT);
}

// The standard subject of these tests. As an array it has a type text, "float4", and a separate
// suffix, "[4]", so a test can see where each of the two ends up.
SIdentifier Weights() {
  return SIdentifier("Weights", 0,
                     std::make_unique<CArrayType>(Float4Type(), 4));
}

// The pieces of one section, in map order.
std::vector<std::string> Pieces(const CodeSectionMap &map,
                                const std::string &section) {
  std::vector<std::string> pieces;
  // The range covers the entries whose key equals the section. For an absent section it is empty,
  // and so is the result.
  const auto [begin, end] = map.equal_range(section);
  for (auto it = begin; it != end; ++it)
    pieces.push_back(it->second);
  return pieces;
}

// The code a declaration inserts for the identifier, section by section.
using Sections = std::map<std::string, std::vector<std::string>>;
// Gathers the whole output into a plain map so that a test can compare it with ==. An unexpected
// extra section or piece then fails the test, and a declaration that inserts nothing gives an
// empty map.
Sections CodeOf(const CParameterCodeDeclaration &declaration,
                const SIdentifier &identifier) {
  CodeSectionMap map;
  declaration.InsertIntoCode(map, identifier);
  Sections sections;
  for (const auto &[section, piece] : map)
    sections[section].push_back(piece);
  return sections;
}

// Each text is expanded for the same identifier. Every occurrence is replaced, so two
// $(Identifier) in a row give "WeightsWeights", and text without a placeholder comes back
// unchanged, including the empty text.
TEST(DeclarationExpansion, PlaceholdersAreReplacedInOrder) {
  const SIdentifier weights = Weights();
  struct SCase {
    const char *Text;
    const char *Expanded;
  };
  const SCase cases[] = {
      {"$(Type) $(Identifier)$(ArraySuffix)", "float4 Weights[4]"},
      {"[numthreads(8,8,1)]", "[numthreads(8,8,1)]"},
      {"", ""},
      {"$(Identifier)$(Identifier) $(Type)", "WeightsWeights float4"},
      // Only the exact spellings are placeholders.
      {"$(identifier) $Type $(Type", "$(identifier) $Type $(Type"},
      {"uniform $(Type) $(Identifier)$(ArraySuffix);",
       "uniform float4 Weights[4];"},
  };
  for (const SCase &test : cases) {
    // The section name only satisfies the constructor here. It does not appear in the expanded
    // text.
    const CParameterDeclarationHLSL declaration(test.Text, "Section");
    EXPECT_EQ(ExpandDeclarationPlaceholders(declaration, weights),
              test.Expanded)
        << test.Text;
  }

  // The name is put in first, so a placeholder spelled in it is expanded by
  // the later steps; a "$" in a name or type is plain text.
  const CParameterDeclarationHLSL declaration("$(Identifier)", "Section");
  // Traced through: the name gives "A$(Type)$(ArraySuffix)$1", the type turns it into
  // "Afloat4$(ArraySuffix)$1", and the suffix into "Afloat4[2]$1". Another order of the steps
  // would leave placeholders in the result. The final "$1" has to survive, so replacement text
  // must not be read as a pattern.
  EXPECT_EQ(ExpandDeclarationPlaceholders(
                declaration,
                SIdentifier("A$(Type)$(ArraySuffix)$1", 0,
                            std::make_unique<CArrayType>(Float4Type(), 2))),
            "Afloat4[2]$1");
  // Without a type, type and suffix expand to nothing.
  EXPECT_EQ(ExpandDeclarationPlaceholders(
                CParameterDeclarationHLSL("<", ">", "Section"),
                SIdentifier("X", 0, nullptr)),
            "< X>");
}

TEST(DeclarationExpansion, InsertIntoCodeExpandsIntoTheSection) {
  // The constructor with three arguments puts its first two around the standard declaration text,
  // so "uniform " and an empty ending give "uniform float4 Weights[4]".
  EXPECT_EQ(CodeOf(CParameterDeclarationHLSL("uniform ", "", "ParameterList"),
                   Weights()),
            (Sections{{"ParameterList", {"uniform float4 Weights[4]"}}}));
  // The constructor with two arguments takes its text as complete. It holds no placeholder, so the
  // identifier leaves no trace in the code.
  EXPECT_EQ(CodeOf(CParameterDeclarationHLSL("[numthreads(1,1,1)]",
                                             "MainFunctionAnnotation"),
                   Weights()),
            (Sections{{"MainFunctionAnnotation", {"[numthreads(1,1,1)]"}}}));
}

// The pieces "b", "a", "b" go in with another section between them. They must come back unsorted
// and with the duplicate kept, since generated code may depend on both.
TEST(CodeSections, PiecesKeepTheirInsertionOrder) {
  CodeSectionMap map;
  InsertCode(map, "Section", "b");
  InsertCode(map, "Other", "x");
  InsertCode(map, "Section", "a");
  InsertCode(map, "Section", "b");
  EXPECT_EQ(Pieces(map, "Section"), (std::vector<std::string>{"b", "a", "b"}));
  // Sections order byte by byte.
  std::vector<std::string> keys;
  // Iteration visits one entry per piece, which is why "Section" turns up three times. "Other"
  // comes first although it was inserted second.
  for (const auto &entry : map)
    keys.push_back(entry.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"Other", "Section", "Section",
                                            "Section"}));
}

TEST(CodeSections, Joins) {
  CodeSectionMap map;
  InsertCode(map, "Section", "a");
  InsertCode(map, "Section", "b");
  InsertCode(map, "One", "x");
  InsertCode(map, "Empty", "");
  // The arguments after the section are the separator, the text before each piece and the text
  // after each piece.
  EXPECT_EQ(JoinCodeSection(map, "Section", ",", "", ""), "a,b");
  // With an empty separator the frame alone shapes the lines: every piece gets its own tab,
  // semicolon and newline, the last one included.
  EXPECT_EQ(JoinCodeSection(map, "Section", "", "\t", ";\n"), "\ta;\n\tb;\n");
  // The separator stands between framed pieces and not inside the frames or after the last one,
  // which gives "(a), (b)".
  EXPECT_EQ(JoinCodeSection(map, "Section", ", ", "(", ")"), "(a), (b)");
  EXPECT_EQ(JoinCodeSection(map, "One", ",", "<", ">"), "<x>");
  // One empty piece still gets its frame.
  EXPECT_EQ(JoinCodeSection(map, "Empty", ",", "<", ">"), "<>");
  // An absent section is empty whatever the frame.
  EXPECT_EQ(JoinCodeSection(map, "Absent", ",", "\t", ";\n"), "");
  EXPECT_EQ(JoinCodeSection(CodeSectionMap(), "Section", ",", "<", ">"), "");
}

TEST(CodeSections, FormatVariableDeclaration) {
  // HLSL writes the array size behind the variable name, so type and name have to be formatted
  // together. Joining the type's text and the name would misplace the "[4]".
  EXPECT_EQ(FormatVariableDeclaration(CArrayType(Float4Type(), 4), "Weights"),
            "float4 Weights[4]");
  EXPECT_EQ(FormatVariableDeclaration(CScalarType(ORVSST_BOOL), "Discard"),
            "bool Discard");
}

TEST(HLSLDeclarations, ConstructorsAndCopies) {
  const CParameterDeclarationHLSL withFrame("in ", ":TEXCOORD3",
                                            "ParameterList");
  EXPECT_EQ(withFrame.GetDeclarationText(),
            "in $(Type) $(Identifier)$(ArraySuffix):TEXCOORD3");
  EXPECT_EQ(withFrame.GetSectionName(), "ParameterList");
  // The output flag follows from the constructor: the form with a frame sets it, and the form with
  // a complete text leaves it off, as checked below.
  EXPECT_TRUE(withFrame.RequiresOutputAssignment());
  const CParameterDeclarationHLSL complete("[numthreads(1,1,1)]",
                                           "MainFunctionAnnotation");
  EXPECT_FALSE(complete.RequiresOutputAssignment());

  // A copy keeps all three fields, the output flag among them.
  for (const bool assigns : {false, true}) {
    // CreateWithFields sets the flag independently of the text. Both values are tried because a
    // copy that fell back to a constructor's default would still pass with one of them.
    const auto original =
        CParameterDeclarationHLSL::CreateWithFields("text", "Section", assigns);
    const std::unique_ptr<CParameterDeclaration> copy = original->Clone();
    // Clone returns the base class, so the cast also checks that the copy kept its class. The
    // assertion guards the reads that follow.
    const auto *read =
        dynamic_cast<const CParameterDeclarationHLSL *>(copy.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetDeclarationText(), "text");
    EXPECT_EQ(read->GetSectionName(), "Section");
    EXPECT_EQ(read->RequiresOutputAssignment(), assigns);
  }
  // The copies are temporaries that die at the end of each statement, so the cast pointer is only
  // tested for null and not kept.
  EXPECT_TRUE(dynamic_cast<CSamplerDeclarationHLSL *>(
      CSamplerDeclarationHLSL().Clone().get()));
  EXPECT_TRUE(dynamic_cast<CDiscardOutputDeclarationHLSL *>(
      CDiscardOutputDeclarationHLSL().Clone().get()));

  EXPECT_EQ(withFrame.GetLanguageName(), "HLSL");
  EXPECT_EQ(CSamplerDeclarationHLSL().GetLanguageName(), "HLSL");
  EXPECT_EQ(CDiscardOutputDeclarationHLSL().GetLanguageName(), "HLSL");
}

// Compare is expected to return exactly -1, 0 or 1, not just a value of the right sign.
TEST(HLSLDeclarations, CompareTextThenSection) {
  const auto make = [](const char *text, const char *section, bool assigns) {
    return CParameterDeclarationHLSL::CreateWithFields(text, section, assigns);
  };
  struct SCase {
    const char *TextA, *SectionA, *TextB, *SectionB;
    int Order;
  };
  // In the last row 0xC3 is 195 as an unsigned byte and 'z' is 122, so the first text orders after
  // the second. Read as a signed char it would be -61 and the order would flip.
  const SCase cases[] = {
      {"a", "Z", "b", "A", -1}, // the text decides before the section
      {"b", "A", "a", "Z", 1},
      {"a", "A", "a", "B", -1}, // equal texts: the section decides
      {"a", "B", "a", "A", 1},
      {"a", "A", "a", "A", 0},
      {"a", "A", "ab", "A", -1},  // a prefix orders first
      {"\xC3", "A", "z", "A", 1}, // bytes compare unsigned
  };
  for (const SCase &test : cases) {
    // Both sides carry the same output flag, so a row's result can come only from its text and
    // section.
    const auto a = make(test.TextA, test.SectionA, true);
    const auto b = make(test.TextB, test.SectionB, true);
    EXPECT_EQ(a->Compare(*b), test.Order) << test.TextA << test.SectionA;
  }
  // The output flag takes no part.
  EXPECT_EQ(make("a", "A", true)->Compare(*make("a", "A", false)), 0);
  // Equal texts and sections: the assigned value decides, so that outputs
  // padded differently are told apart; it survives a copy and writes the
  // assignment's value.
  const auto padded = make("a", "A", true);
  padded->SetAssignedValue("float4($(Value),0,1)");
  // The two differ only in the assigned value. One direction gives -1 and the other 1, so the
  // order stays consistent whichever side is asked.
  EXPECT_EQ(make("a", "A", true)->Compare(*padded), -1);
  EXPECT_EQ(padded->Compare(*make("a", "A", true)), 1);
  const std::unique_ptr<CParameterDeclaration> copy = padded->Clone();
  EXPECT_EQ(copy->Compare(*padded), 0);
  // The name passed in takes the place of $(Value). A declaration with no assigned value set
  // returns the name unchanged, as the next check shows.
  EXPECT_EQ(padded->FormatAssignedValue("Moments"), "float4(Moments,0,1)");
  EXPECT_EQ(make("a", "A", true)->FormatAssignedValue("Moments"), "Moments");
  EXPECT_EQ(CSamplerDeclarationHLSL().Compare(CSamplerDeclarationHLSL()), 0);
  EXPECT_EQ(
      CDiscardOutputDeclarationHLSL().Compare(CDiscardOutputDeclarationHLSL()),
      0);
  // Against a declaration of another class, the classes decide.
  const bool templateFirst =
      typeid(CParameterDeclarationHLSL).before(typeid(CSamplerDeclarationHLSL));
  EXPECT_EQ(make("a", "A", true)->Compare(CSamplerDeclarationHLSL()),
            templateFirst ? -1 : 1);
}

TEST(HLSLDeclarations, SamplerCode) {
  const CSamplerDeclarationHLSL declaration;
  // A plain 2D sampler yields two sampler states and a texture, each named with a suffix. This
  // leaves the bare name "ShadowMap" free for the pair that shader code uses. The second
  // constructor argument selects the form: 0 gives this one, and 4 below gives Texture2DMS with 4
  // in its type.
  EXPECT_EQ(
      CodeOf(declaration,
             SIdentifier("ShadowMap", 0,
                         std::make_unique<C2DSamplerType>(*Float4Type(), 0))),
      (Sections{{"GlobalDeclarationList",
                 {"SamplerState ShadowMapSampler{};\n"
                  "SamplerComparisonState ShadowMapSamplerComparison{};\n"
                  "Texture2D<float4> ShadowMapTexture;\n"}},
                {"SamplerPairDefinition",
                 {"const SSamplerTexturePair2D ShadowMap={ShadowMapSampler,"
                  "ShadowMapSamplerComparison,ShadowMapTexture};"}}}));
  // Multisampled: the texture alone, copied into the pair.
  EXPECT_EQ(CodeOf(declaration, SIdentifier("X", 0,
                                            std::make_unique<C2DSamplerType>(
                                                *Float4Type(), 4))),
            (Sections{{"GlobalDeclarationList",
                       {"Texture2DMS<float4,4> XTexture;\n"}},
                      {"SamplerPairDefinition",
                       {"const Texture2DMS<float4,4> X=XTexture;"}}}));
  // A 3D sampler of another texel type.
  const Sections volume = CodeOf(
      declaration,
      SIdentifier("V", 0,
                  std::make_unique<C3DSamplerType>(CScalarType(ORVSST_FLOAT))));
  // The section must be present before at() reads it, since at() throws for a missing key.
  ASSERT_EQ(volume.count("GlobalDeclarationList"), 1u);
  // Only the texture line is looked for, because the point here is that the texel type float
  // reaches the 3D texture. The rest of the section is not compared.
  EXPECT_NE(volume.at("GlobalDeclarationList")[0].find(
                "Texture3D<float> VTexture;\n"),
            std::string::npos);
  // An identifier that is no sampler gets no code.
  EXPECT_TRUE(CodeOf(declaration, Weights()).empty());
  // An identifier without a type is treated like one that is no sampler: nothing is inserted and
  // nothing is thrown.
  EXPECT_TRUE(CodeOf(declaration, SIdentifier("N", 0, nullptr)).empty());
}

TEST(HLSLDeclarations, DiscardCode) {
  const CDiscardOutputDeclarationHLSL declaration;
  // HLSL's clip discards the pixel when its argument is below zero. With N true the argument is
  // -1.0f and the pixel is dropped; with N false it is 0.0f and the pixel stays. The variable gets
  // its own section because it has to be declared before the output processing reads it.
  EXPECT_EQ(
      CodeOf(declaration,
             SIdentifier("N", 0, std::make_unique<CScalarType>(ORVSST_BOOL))),
      (Sections{{"TemporaryDefinition", {"bool N"}},
                {"OutputProcessing", {"clip(((bool)N)?(-1.0f):0.0f)"}}}));
  // Without a type neither section may appear, so no clip can refer to a variable that was not
  // declared.
  EXPECT_TRUE(CodeOf(declaration, SIdentifier("N", 0, nullptr)).empty());
}

} // namespace

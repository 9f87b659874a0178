// ParameterDeclarationHLSL.cpp: expansion of declaration templates and the
// code of the HLSL declarations.
#include "shader/ParameterDeclarationHLSL.h"

#include "shader/Identifier.h"

#include "foundation/SamplerType.h"
#include "foundation/TypeNames.h"

#include <string_view>
#include <typeinfo>

namespace {

const char kLanguageName[] = "HLSL";

// Replaces every occurrence of the placeholder, left to right; the search
// goes on after each replacement, so a replacement is never searched. The
// replacement text is asked for only when the placeholder occurs.
template <class Replacement>
void ReplacePlaceholder(std::string &text, std::string_view placeholder,
                        const Replacement &makeReplacement) {
  std::size_t at = text.find(placeholder);
  if (at == std::string::npos)
    return;
  // The const reference binds to either kind of callback result: a reference to an existing string
  // is used without a copy, and a returned temporary lives until the function ends.
  const auto &replacement = makeReplacement();
  // The search resumes behind the inserted text. An identifier that itself contains the
  // placeholder therefore cannot make this loop run forever.
  for (; at != std::string::npos;
       at = text.find(placeholder, at + replacement.size()))
    text.replace(at, placeholder.size(), replacement);
}

// -1, 0 or 1 from a string comparison.
int Sign(int comparison) { return (comparison > 0) - (comparison < 0); }

} // namespace

// Builds the text round the three placeholders that ExpandDeclarationPlaceholders fills in, and
// marks the declaration as one that assigns the output. The form without a prefix and suffix takes
// its text as it stands and clears that mark.
CParameterDeclarationHLSL::CParameterDeclarationHLSL(const std::string &prefix,
                                                     const std::string &suffix,
                                                     const std::string &section)
    : m_DeclarationText(prefix + "$(Type) $(Identifier)$(ArraySuffix)" +
                        suffix),
      m_SectionName(section), m_bAssignsOutput(true) {}

CParameterDeclarationHLSL::CParameterDeclarationHLSL(const std::string &text,
                                                     const std::string &section)
    : m_DeclarationText(text), m_SectionName(section), m_bAssignsOutput(false) {
}

CParameterDeclarationHLSL::CParameterDeclarationHLSL(
    const CParameterDeclarationHLSL &other) = default;

CParameterDeclarationHLSL::~CParameterDeclarationHLSL() = default;

std::unique_ptr<CParameterDeclarationHLSL>
CParameterDeclarationHLSL::CreateWithFields(const std::string &text,
                                            const std::string &section,
                                            bool assignsOutput) {
  auto declaration = std::make_unique<CParameterDeclarationHLSL>(text, section);
  // Set after construction because the constructor used here always starts with false.
  declaration->m_bAssignsOutput = assignsOutput;
  return declaration;
}

std::string CParameterDeclarationHLSL::GetLanguageName() const {
  return kLanguageName;
}

std::unique_ptr<CParameterDeclaration>
CParameterDeclarationHLSL::Clone() const {
  // Goes through the copy constructor, so the assigned value and the output flag are carried over
  // along with the text and section.
  return std::make_unique<CParameterDeclarationHLSL>(*this);
}

int CParameterDeclarationHLSL::Compare(
    const CParameterDeclaration &other) const {
  const CParameterDeclarationHLSL *declaration = CastToClassOf(*this, other);
  // Without a common class there are no fields to compare, so the order comes from
  // type_info::before. That order is consistent within one run but may change between runs, so it
  // must not be stored.
  if (!declaration)
    return typeid(*this).before(typeid(other)) ? -1 : 1;
  // Text decides first, then section, then assigned value; a later field counts only when the
  // earlier ones are equal. Sign reduces the result of each string comparison to -1, 0 or 1.
  if (const int text =
          m_DeclarationText.compare(declaration->m_DeclarationText))
    return Sign(text);
  if (const int section = m_SectionName.compare(declaration->m_SectionName))
    return Sign(section);
  return Sign(m_AssignedValue.compare(declaration->m_AssignedValue));
}

std::string CParameterDeclarationHLSL::FormatAssignedValue(
    const std::string &source) const {
  // Without an assigned value the source is used unchanged. With "float4($(Value),0,1)" and the
  // source "uv" the result is "float4(uv,0,1)".
  if (m_AssignedValue.empty())
    return source;
  std::string text = m_AssignedValue;
  ReplacePlaceholder(text, "$(Value)",
                     [&]() -> const std::string & { return source; });
  return text;
}

void CParameterDeclarationHLSL::InsertIntoCode(
    CodeSectionMap &map, const SIdentifier &identifier) const {
  InsertCode(map, m_SectionName,
             ExpandDeclarationPlaceholders(*this, identifier));
}

std::string
ExpandDeclarationPlaceholders(const CParameterDeclarationHLSL &declaration,
                              const SIdentifier &identifier) {
  // May be null; the type and array suffix placeholders are then replaced by nothing, while the
  // identifier is still filled in.
  const CType *type = identifier.pType.get();
  std::string text;
  // Room for the name and a type name, so that the text rarely grows.
  text.reserve(declaration.GetDeclarationText().size() +
               identifier.Name.size() + 32);
  // Assigned to the existing string rather than used to construct it, so that the room reserved
  // above is kept.
  text = declaration.GetDeclarationText();
  ReplacePlaceholder(text, "$(Identifier)",
                     [&]() -> const std::string & { return identifier.Name; });
  ReplacePlaceholder(text, "$(Type)",
                     [&] { return type ? type->GetName() : std::string(); });
  // Kept apart from the type name because HLSL writes array bounds behind the identifier, as in
  // "float4 Name[3]".
  ReplacePlaceholder(text, "$(ArraySuffix)", [&] {
    return type ? type->GetNameSuffix() : std::string();
  });
  return text;
}

CSamplerDeclarationHLSL::~CSamplerDeclarationHLSL() = default;

std::string CSamplerDeclarationHLSL::GetLanguageName() const {
  return kLanguageName;
}

std::unique_ptr<CParameterDeclaration> CSamplerDeclarationHLSL::Clone() const {
  return std::make_unique<CSamplerDeclarationHLSL>();
}

int CSamplerDeclarationHLSL::Compare(const CParameterDeclaration &) const {
  // The class has no settings, so two declarations of it are always equal.
  return 0;
}

void CSamplerDeclarationHLSL::InsertIntoCode(
    CodeSectionMap &map, const SIdentifier &identifier) const {
  const auto *type = dynamic_cast<const CSamplerType *>(identifier.pType.get());
  // An identifier with no type, or with one that is not a sampler type, adds no code at all.
  if (!type)
    return;
  const std::string &name = identifier.Name;
  const std::string typeName = type->GetName();
  // A non-zero sample count means a multisampled texture, which HLSL reads by texel and sample
  // index without a sampler state. So only the texture is declared: for the name "Depth" the
  // global is "DepthTexture", and a constant "Depth" is set from it.
  if (type->GetSampleCount() != 0) {
    InsertCode(map, "GlobalDeclarationList",
               typeName + " " + name + "Texture;\n");
    InsertCode(map, "SamplerPairDefinition",
               "const " + typeName + " " + name + "=" + name + "Texture;");
    return;
  }
  const CType *texelType = type->GetTexelType();
  // Three globals take their names from the identifier by suffix, which leaves the plain name free
  // for the constant defined below. The suffixes must stay the same in both texts.
  InsertCode(map, "GlobalDeclarationList",
             "SamplerState " + name + "Sampler{};\nSamplerComparisonState " +
                 name + "SamplerComparison{};\nTexture" +
                 type->GetDimensionText() + "<" +
                 (texelType ? texelType->GetName() : std::string()) + "> " +
                 name + "Texture;\n");
  // Collects the three globals under the identifier's own name. The initializer works by position,
  // so its order of sampler, comparison sampler and texture must match the members of the type
  // named by typeName.
  InsertCode(map, "SamplerPairDefinition",
             "const " + typeName + " " + name + "={" + name + "Sampler," +
                 name + "SamplerComparison," + name + "Texture};");
}

CDiscardOutputDeclarationHLSL::~CDiscardOutputDeclarationHLSL() = default;

std::string CDiscardOutputDeclarationHLSL::GetLanguageName() const {
  return kLanguageName;
}

std::unique_ptr<CParameterDeclaration>
CDiscardOutputDeclarationHLSL::Clone() const {
  return std::make_unique<CDiscardOutputDeclarationHLSL>();
}

int CDiscardOutputDeclarationHLSL::Compare(
    const CParameterDeclaration &) const {
  return 0;
}

void CDiscardOutputDeclarationHLSL::InsertIntoCode(
    CodeSectionMap &map, const SIdentifier &identifier) const {
  // Both insertions are skipped together, since the clip call would otherwise read a variable that
  // was never declared.
  if (!identifier.pType)
    return;
  // The output becomes a temporary variable that the shader code can write; the clip call reads it
  // afterwards, so the definition has to come before the output processing.
  InsertCode(map, "TemporaryDefinition",
             FormatVariableDeclaration(*identifier.pType, identifier.Name));
  // clip discards the pixel only when its argument is below zero. A true value gives -1 and
  // discards; a false one gives 0, which keeps the pixel.
  InsertCode(map, "OutputProcessing",
             "clip(((bool)" + identifier.Name + ")?(-1.0f):0.0f)");
}

// OutputDeclaratorHLSL.cpp: the output declarators with settings, their
// layouts and registration.
#include "shader/OutputDeclaratorHLSL.h"

#include "shader/DeclaratorContextHLSL.h"

#include "framework/ComponentArchive.h"
#include "persistence/ArchiveBounds.h"

#include "foundation/ScalarType.h"
#include "foundation/VectorType.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/unique_ptr.hpp>

namespace {

// Components of a vector or scalar type; 0 for any other type.
std::uint32_t VectorComponents(const CType *type) {
  if (const auto *vector = dynamic_cast<const CVectorType *>(type))
    return vector->GetComponentCount();
  // A null type fails both casts as well, so an identifier without a type counts 0 components.
  return dynamic_cast<const CScalarType *>(type) ? 1 : 0;
}

} // namespace

std::string PaddedOutputValue(const CType &declared, const CType *assigned) {
  // The result is a template: "$(Value)" stays in the text, the same placeholder that
  // CParameterDeclarationHLSL::FormatAssignedValue replaces with the source.
  const std::uint32_t width = VectorComponents(&declared);
  const std::uint32_t given = VectorComponents(assigned);
  // A declared type that is neither vector nor scalar has width 0, so the second test turns it
  // away too. Past this point given is at least 1 and below width, and the loop adds at least one
  // component.
  if (given == 0 || given >= width)
    return "";
  std::string value = declared.GetName() + "($(Value)";
  // The index counts from 0, so 3 is the fourth component. A scalar assigned to a float4 runs from
  // 1 to 3 and gives "float4($(Value),0,0,1)".
  for (std::uint32_t component = given; component != width; ++component)
    value += component == 3 ? ",1" : ",0";
  return value + ")";
}

// Takes over outputType; a null pointer is kept as it is and means that the identifier's own type
// is declared.
COutputDeclaratorHLSL::COutputDeclaratorHLSL(const std::string &name,
                                             const std::string &semantic,
                                             std::unique_ptr<CType> outputType)
    : CParameterDeclarator(name), m_pOutputType(std::move(outputType)),
      m_Semantic(semantic) {}

COutputDeclaratorHLSL::~COutputDeclaratorHLSL() = default;

CContext *COutputDeclaratorHLSL::CreateContext() {
  return new COutputDeclaratorContextHLSL();
}

template <class Archive>
void COutputDeclaratorHLSL::serialize(Archive &archive,
                                      const unsigned int /*version*/) {
  // One function both saves and loads, so the order of these fields is the archive layout; moving
  // or renaming one breaks existing archives. Going through base_object also records the base
  // relation that Boost needs to load the object through a base pointer.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CParameterDeclarator>(*this));
  // Saved through the base pointer, so the concrete type class must be known to Boost
  // serialization; loading replaces the owned type.
  archive &boost::serialization::make_nvp("pOutputType", m_pOutputType);
  SerializeStringField(archive, "Semantic", m_Semantic);
}

GV_REGISTER_COMPONENT("HLSL", COutputDeclaratorHLSL);

CPostGeometryOutputDeclaratorHLSL::CPostGeometryOutputDeclaratorHLSL(
    const std::string &name, const std::string &semantic)
    : CParameterDeclarator(name), m_Semantic(semantic) {}

CPostGeometryOutputDeclaratorHLSL::~CPostGeometryOutputDeclaratorHLSL() =
    default;

CContext *CPostGeometryOutputDeclaratorHLSL::CreateContext() {
  return new CPostGeometryOutputDeclaratorContextHLSL();
}

template <class Archive>
void CPostGeometryOutputDeclaratorHLSL::serialize(
    Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CParameterDeclarator>(*this));
  SerializeStringField(archive, "Semantic", m_Semantic);
}

GV_REGISTER_COMPONENT("HLSL", CPostGeometryOutputDeclaratorHLSL);

CDiscardOutputDeclaratorHLSL::CDiscardOutputDeclaratorHLSL(
    const std::string &name)
    : CParameterDeclarator(name) {}

CDiscardOutputDeclaratorHLSL::~CDiscardOutputDeclaratorHLSL() = default;

CContext *CDiscardOutputDeclaratorHLSL::CreateContext() {
  return new CDiscardOutputDeclaratorContextHLSL();
}

template <class Archive>
void CDiscardOutputDeclaratorHLSL::serialize(Archive &archive,
                                             const unsigned int /*version*/) {
  // The class has no fields of its own, but the base part must still be archived or the declarator
  // would lose its inherited state.
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CParameterDeclarator>(*this));
}

GV_REGISTER_COMPONENT("HLSL", CDiscardOutputDeclaratorHLSL);

// InterpolatorParameter.cpp: interpolator ends, what each kind accepts, the
// check of both ends, and their layouts.
#include "shader/InterpolatorParameter.h"

#include "function/FunctionDefinition.h"
#include "function/FunctionOutputData.h"
#include "function/GeometryImplementation.h"

#include "framework/CollectionArchive.h"
#include "framework/DataSourceContext.h"
#include "framework/TypedBinding.h"

#include "foundation/CausalException.h"
#include "foundation/GeometryStreamType.h"
#include "foundation/VectorType.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/nvp.hpp>

// Defines the two ends of an interpolator and the rules under which they may be joined. The
// parameter classes fix how many registers and scalars an end offers and which packing mode it
// uses, and they save these values. Their contexts decide which data sources and types may travel,
// and DoCompile checks an end against its endpoint. The two ends bind each other through
// "Endpoint", so the endpoint's state is raised during compilation instead of being demanded by
// the binding. The packing code relies on the agreement checked here, because it reads the
// settings from one end only.
template class CTypedBinding<CInterpolatorParameterContext,
                             CInterpolatorParameter>;

// Chains to the table of the base class, so the bindings of a stage parameter, such as Parent,
// stay available beside Endpoint.
CInterpolatorParameter::CInterpolatorParameterTable::
    CInterpolatorParameterTable()
    : CBindingTable(&CPipelineStageParameter::GetStaticBindingTable()),
      Endpoint("Endpoint", false, ORVCS_DEFINED, false) {
  AddBinding(&Endpoint);
}

CInterpolatorParameter::CInterpolatorParameter(const std::string &name,
                                               bool output,
                                               std::int32_t nParameter,
                                               std::uint32_t nScalar,
                                               ORV_INTERPOLATOR_MODE mode)
    : CPipelineStageParameter(name, output, nParameter), m_nScalar(nScalar),
      m_Mode(mode) {
  GetInstanceBindingTable().SetBaseTable(&GetStaticBindingTable());
}

CInterpolatorParameter::~CInterpolatorParameter() = default;

CInterpolatorParameter::CInterpolatorParameterTable &
CInterpolatorParameter::GetStaticBindingTable() {
  // Built on the first call, so code that runs during static initialization can use it whatever
  // the order in which source files are initialized.
  static CInterpolatorParameterTable table;
  return table;
}

template <class Archive>
void CInterpolatorParameter::serialize(Archive &archive,
                                       const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CPipelineStageParameter>(*this));
  archive &boost::serialization::make_nvp("nScalar", m_nScalar);
  // The enum travels as a 32-bit integer. When saving, the local is merely a copy; when loading,
  // the archive overwrites it and the value is cast back. The order of these entries is part of
  // the stored format, so changing it breaks the reading of existing archives.
  std::int32_t mode = static_cast<std::int32_t>(m_Mode);
  archive &boost::serialization::make_nvp("Mode", mode);
  if constexpr (Archive::is_loading::value)
    m_Mode = static_cast<ORV_INTERPOLATOR_MODE>(mode);
}

CInterpolatorVectorParameter::CInterpolatorVectorParameter(
    const std::string &name, bool output, std::int32_t nParameter,
    ORV_INTERPOLATOR_MODE mode)
    : CInterpolatorParameter(name, output, nParameter, 4, mode),
      m_ScalarType(ORVSST_FLOAT) {}

// Starts with zero scalars and a void scalar type. DoCompile refuses zero scalars, so such an
// object is not usable until real values are put in, for example by loading through serialize.
CInterpolatorVectorParameter::CInterpolatorVectorParameter(
    const std::string &name)
    : CInterpolatorParameter(name, false, -1, 0, ORVIM_PACKED),
      m_ScalarType(ORVSST_VOID) {}

CInterpolatorVectorParameter::~CInterpolatorVectorParameter() = default;

CContext *CInterpolatorVectorParameter::CreateContext() {
  return new CInterpolatorVectorParameterContext();
}

template <class Archive>
void CInterpolatorVectorParameter::serialize(Archive &archive,
                                             const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CInterpolatorParameter>(*this));
  std::int32_t scalarType = static_cast<std::int32_t>(m_ScalarType);
  archive &boost::serialization::make_nvp("ScalarType", scalarType);
  if constexpr (Archive::is_loading::value)
    m_ScalarType = static_cast<ORV_SHADER_SCALAR_TYPE>(scalarType);
}

GV_REGISTER_COMPONENT("InterpolatorVectorParameter",
                      CInterpolatorVectorParameter);

// Offers an unlimited number of parameters, as a negative count means, with one parameter per data
// source. That layout does not read the scalar count of 4, but the count must still pass the
// checks in DoCompile.
CInterpolatorPreGeometryParameter::CInterpolatorPreGeometryParameter(
    const std::string &name, bool output)
    : CInterpolatorParameter(name, output, -1, 4, ORVIM_PER_SOURCE) {}

CInterpolatorPreGeometryParameter::~CInterpolatorPreGeometryParameter() =
    default;

CContext *CInterpolatorPreGeometryParameter::CreateContext() {
  return new CInterpolatorPreGeometryParameterContext();
}

template <class Archive>
void CInterpolatorPreGeometryParameter::serialize(
    Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CInterpolatorParameter>(*this));
}

GV_REGISTER_COMPONENT("InterpolatorPreGeometryParameter",
                      CInterpolatorPreGeometryParameter);

// One register of one scalar, packed. The carried data sources may therefore add up to one
// component at most: two would need (1 - 1 + 2) / 1 = 2 registers, and the packing refuses more
// than the single one offered.
CInterpolatorPostGeometryParameter::CInterpolatorPostGeometryParameter(
    const std::string &name, bool output)
    : CInterpolatorParameter(name, output, 1, 1, ORVIM_PACKED) {}

CInterpolatorPostGeometryParameter::~CInterpolatorPostGeometryParameter() =
    default;

CContext *CInterpolatorPostGeometryParameter::CreateContext() {
  return new CInterpolatorPostGeometryParameterContext();
}

template <class Archive>
void CInterpolatorPostGeometryParameter::serialize(
    Archive &archive, const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CInterpolatorParameter>(*this));
}

GV_REGISTER_COMPONENT("InterpolatorPostGeometryParameter",
                      CInterpolatorPostGeometryParameter);

namespace {

// The context bound at the binding, null when none is.
CContext *BoundAt(const CContext *context, const CContextBinding &binding) {
  // The list can be shorter than the binding's index, for instance while the context is not yet
  // resolved, so the index is tested before it is used.
  const std::vector<CContext *> &bound = context->GetBoundContexts();
  return binding.GetIndex() < bound.size() ? bound[binding.GetIndex()]
                                           : nullptr;
}

// Gives null for a null context, for one that is merely created and for a component of another
// kind, so callers need a single test.
const CInterpolatorParameter *ParameterOf(const CContext *context) {
  return dynamic_cast<const CInterpolatorParameter *>(
      context && context->GetState() != ORVCS_CREATED ? context->GetComponent()
                                                      : nullptr);
}

std::string CountText(std::int32_t count) {
  return count < 0 ? std::string("unlimited") : std::to_string(count);
}

} // namespace

// Checks this end against its endpoint, from the link itself through the settings to the order of
// the stages. A missing endpoint or stage makes it return false, while ends that contradict each
// other throw with an explanation. The endpoint is resolved on the way, but not compiled, so the
// two ends do not wait for each other.
bool CInterpolatorParameterContext::DoCompile() {
  if (!CPipelineStageParameterContext::DoCompile())
    return false;
  const std::string text =
      "Failed to compile the interpolator parameter context at " +
      GetPathString() + ".";
  const auto &table = CInterpolatorParameter::GetStaticBindingTable();
  CContext *endpoint = BoundAt(this, table.Endpoint);
  const CInterpolatorParameter *own = ParameterOf(this);
  const CInterpolatorParameter *other = ParameterOf(endpoint);
  if (!own || !other)
    return false;
  // The binding asks only for a defined endpoint, whose bound contexts
  // exist from ORVCS_RESOLVED on.
  if (endpoint->GetState() < ORVCS_RESOLVED)
    endpoint->RaiseState(ORVCS_RESOLVED);
  // The link must be mutual. If A names B while B names C, the layout started from A would pair it
  // with an end that belongs to another interpolator.
  if (BoundAt(endpoint, table.Endpoint) != this)
    throw CCausalException(
        text, "It has the interpolator context at " +
                  endpoint->GetPathString() +
                  " bound as endpoint but the endpoint does not have this "
                  "context as endpoint.");
  // One end has to send and the other receive, because GetSides tells them apart by this flag
  // alone.
  if (own->IsOutput() == other->IsOutput())
    throw CCausalException(text, "Its endpoint has the same input/output "
                                 "flag as this interpolator parameter.");
  // The packing takes the scalar count from one end and creates declarations on both, so a
  // difference would give registers that one end does not expect.
  if (own->GetScalarCount() != other->GetScalarCount())
    throw CCausalException(text, "The two endpoints disagree about the number "
                                 "of scalars which can be transported.");
  if (own->GetMode() != other->GetMode())
    throw CCausalException(
        text, "The two endpoints disagree about the used parameter mode.");
  if (own->GetScalarCount() == 0)
    throw CCausalException(text, "The interpolator parameter is invalid "
                                 "because it intends to transport zero "
                                 "scalars.");
  // A register holds at most four scalars: more would make register types
  // that do not exist, and a packing over every partition of the count.
  if (own->GetScalarCount() > 4)
    throw CCausalException(
        text, "The interpolator parameter is invalid because it intends to "
              "transport " +
                  std::to_string(own->GetScalarCount()) +
                  " scalars, but a register holds at most 4 scalars.");
  const std::int32_t ownCount = own->GetParameterCount();
  const std::int32_t otherCount = other->GetParameterCount();
  // Negative counts all mean unlimited and agree with each other: -1 matches -2, but -1 against 4
  // fails, and so does 4 against 8.
  if ((ownCount < 0) != (otherCount < 0) ||
      (ownCount >= 0 && ownCount != otherCount))
    throw CCausalException(
        text, "The two endpoints disagree about the number of parameters "
              "which can be provided. One says that it is " +
                  CountText(ownCount) + ", the other says that it is " +
                  CountText(otherCount) + ".");
  const auto &parentBinding =
      CPipelineStageParameter::GetStaticBindingTable().Parent;
  const auto *ownStage =
      dynamic_cast<const CPipelineStageContext *>(BoundAt(this, parentBinding));
  auto *otherStage =
      dynamic_cast<CPipelineStageContext *>(BoundAt(endpoint, parentBinding));
  if (!ownStage || !otherStage)
    return false;
  // Resolving the endpoint leaves its stage defined; the index needs the
  // stage's pipeline bound.
  if (otherStage->GetState() < ORVCS_RESOLVED)
    otherStage->RaiseState(ORVCS_RESOLVED);
  const std::uint32_t i = ownStage->GetStageIndex();
  const std::uint32_t j = otherStage->GetStageIndex();
  // Data flows from a lower stage index to a higher one. With this end in stage 1 and the endpoint
  // in stage 3, i < j holds and this end must be the output; seen from the endpoint, 3 < 1 is
  // false and it must be the input. For an output, equal indices fail as well.
  if ((i < j) != own->IsOutput())
    throw CCausalException(
        text, "It attempts to transport information between the stages " +
                  ownStage->GetComponentName() + " (" + std::to_string(i) +
                  ") and " + otherStage->GetComponentName() + " (" +
                  std::to_string(j) +
                  ") but it transports it into the wrong direction because "
                  "it is an " +
                  (own->IsOutput() ? "output" : "input") + " parameter.");
  return true;
}

// Null when nothing is bound or the bound context is not an interpolator end. After a successful
// DoCompile the endpoint is known to have an interpolator parameter.
CInterpolatorParameterContext *
CInterpolatorParameterContext::GetEndpointContext() const {
  return dynamic_cast<CInterpolatorParameterContext *>(
      BoundAt(this, CInterpolatorParameter::GetStaticBindingTable().Endpoint));
}

// False also when the context has no interpolator parameter yet, so the answer tells the ends
// apart only once the component is in place.
bool CInterpolatorParameterContext::IsSending() const {
  const CInterpolatorParameter *parameter = ParameterOf(this);
  return parameter && parameter->IsOutput();
}

// The count is the capacity of one register, not of the whole interpolator: 6 components at 4 per
// register ask for a type of 4 and then one of 2.
std::unique_ptr<CType>
CInterpolatorParameterContext::CreateRegisterType(std::uint32_t count) {
  return std::make_unique<CVectorType>(count, ORVSST_FLOAT);
}

bool CInterpolatorVectorParameterContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  return AcceptsSourceType(*this, dataSource);
}

// Compares scalar types only, so the shape of the type does not matter here. Before the component
// is in place, every type is refused.
bool CInterpolatorVectorParameterContext::AcceptsType(const CType &type) {
  const auto *parameter = dynamic_cast<const CInterpolatorVectorParameter *>(
      GetState() == ORVCS_CREATED ? nullptr : GetComponent());
  return parameter && type.GetScalarType() == parameter->GetScalarType();
}

// Looks at where the data comes from: it must be the output of a function whose "FixedFunction"
// implementation is a pre-geometry one. A null source or one of another kind is refused by the
// cast. The implementation is cloned just for this test and destroyed on return.
bool CInterpolatorPreGeometryParameterContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  auto *output = dynamic_cast<CFunctionOutputContext *>(dataSource);
  if (!output)
    return false;
  const auto *definition = dynamic_cast<const CFunctionDefinition *>(
      CFunctionOutputData::GetStaticBindingTable().Parent.GetBoundComponent(
          output));
  if (!definition)
    return false;
  std::unique_ptr<CFunctionImplementation> implementation =
      definition->CloneImplementation("FixedFunction");
  return dynamic_cast<CPreGeometryImplementation *>(implementation.get()) !=
         nullptr;
}

// The type sets no limit, because the choice is made by the producing function in
// AcceptsDataSource.
bool CInterpolatorPreGeometryParameterContext::AcceptsType(const CType &) {
  return true;
}

bool CInterpolatorPostGeometryParameterContext::AcceptsDataSource(
    CDataSourceContext *dataSource) {
  return AcceptsSourceType(*this, dataSource);
}

// Only the kind of type counts, whatever the stream carries.
bool CInterpolatorPostGeometryParameterContext::AcceptsType(const CType &type) {
  return dynamic_cast<const CGeometryStreamType *>(&type) != nullptr;
}

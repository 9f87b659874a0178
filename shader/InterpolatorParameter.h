// InterpolatorParameter.h: the two ends of an interpolator, which carries
// data from one stage to a later one, and the compile step that checks
// that both ends agree.
#ifndef GV_SHADER_INTERPOLATORPARAMETER_H
#define GV_SHADER_INTERPOLATORPARAMETER_H

#include "shader/PipelineStageParameter.h"

#include "foundation/ShaderScalarType.h"

#include <boost/serialization/assume_abstract.hpp>

#include <cstdint>
#include <memory>
#include <string>

enum ORV_INTERPOLATOR_MODE : std::int32_t {
  ORVIM_PACKED = 0,
  ORVIM_PER_SOURCE = 1
};

class CInterpolatorParameter;
class CInterpolatorParameterContext;

extern template class CTypedBinding<CInterpolatorParameterContext,
                                    CInterpolatorParameter>;

// Binds its stage as "Parent" and the other end, through a reference child,
// as "Endpoint"; its declarators follow. nScalar is the width of one
// register. Archives hold the stage parameter part as "BaseType", then
// "nScalar" and "Mode" (int).
class CInterpolatorParameter : public CPipelineStageParameter {
public:
  class CInterpolatorParameterTable : public CBindingTable {
  public:
    CInterpolatorParameterTable();
    CTypedBinding<CInterpolatorParameterContext, CInterpolatorParameter>
        Endpoint;
  };

  ~CInterpolatorParameter() override;

  static CInterpolatorParameterTable &GetStaticBindingTable();

  std::uint32_t GetScalarCount() const { return m_nScalar; }
  ORV_INTERPOLATOR_MODE GetMode() const { return m_Mode; }

protected:
  CInterpolatorParameter(const std::string &name, bool output,
                         std::int32_t nParameter, std::uint32_t nScalar,
                         ORV_INTERPOLATOR_MODE mode);

private:
  GV_DECLARE_SERIALIZE();

  std::uint32_t m_nScalar;
  ORV_INTERPOLATOR_MODE m_Mode;
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CInterpolatorParameter)

// Between programmable stages; data of ScalarType only. Archives add
// "ScalarType" (int).
class CInterpolatorVectorParameter : public CInterpolatorParameter {
public:
  // nScalar 4, ScalarType ORVSST_FLOAT.
  CInterpolatorVectorParameter(const std::string &name, bool output,
                               std::int32_t nParameter,
                               ORV_INTERPOLATOR_MODE mode);
  // The start of a load: receiving, unlimited, nScalar 0, packed, void.
  explicit CInterpolatorVectorParameter(const std::string &name);
  ~CInterpolatorVectorParameter() override;
  CContext *CreateContext() override;

  ORV_SHADER_SCALAR_TYPE GetScalarType() const { return m_ScalarType; }

private:
  GV_DECLARE_SERIALIZE();

  ORV_SHADER_SCALAR_TYPE m_ScalarType;
};

// Feeds the geometry stage from the fixed-function pre-geometry stage:
// unlimited, nScalar 4, per source.
class CInterpolatorPreGeometryParameter : public CInterpolatorParameter {
public:
  explicit CInterpolatorPreGeometryParameter(const std::string &name,
                                             bool output = true);
  ~CInterpolatorPreGeometryParameter() override;
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

// Carries the geometry stream to the fixed-function post-geometry stage:
// nParameter 1, nScalar 1, packed.
class CInterpolatorPostGeometryParameter : public CInterpolatorParameter {
public:
  explicit CInterpolatorPostGeometryParameter(const std::string &name,
                                              bool output = true);
  ~CInterpolatorPostGeometryParameter() override;
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CInterpolatorVectorParameter)
GV_EXPORT_KEY(CInterpolatorPreGeometryParameter)
GV_EXPORT_KEY(CInterpolatorPostGeometryParameter)

// Compiles when the parameter is an element of its stage and both ends
// agree; a disagreement throws CCausalException.
class CInterpolatorParameterContext : public CPipelineStageParameterContext {
public:
  bool DoCompile() override;
  // A float vector of that many components: one register.
  virtual std::unique_ptr<CType> CreateRegisterType(std::uint32_t count);
  // The other end, bound at "Endpoint"; null while unbound.
  CInterpolatorParameterContext *GetEndpointContext() const;
  // The Output flag of the component: true on the sending end.
  bool IsSending() const;
};

class CInterpolatorVectorParameterContext
    : public CInterpolatorParameterContext {
public:
  bool AcceptsDataSource(CDataSourceContext *dataSource) override;
  // Exactly the component's scalar type.
  bool AcceptsType(const CType &type) override;
};

class CInterpolatorPreGeometryParameterContext
    : public CInterpolatorParameterContext {
public:
  // The output of a function whose fixed-function implementation is a
  // pre-geometry implementation.
  bool AcceptsDataSource(CDataSourceContext *dataSource) override;
  bool AcceptsType(const CType &type) override;
};

class CInterpolatorPostGeometryParameterContext
    : public CInterpolatorParameterContext {
public:
  bool AcceptsDataSource(CDataSourceContext *dataSource) override;
  // A geometry stream type.
  bool AcceptsType(const CType &type) override;
};

#endif

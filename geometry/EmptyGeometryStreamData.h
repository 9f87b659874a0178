// EmptyGeometryStreamData.h: a data source that carries only the type of a
// geometry-shader output stream.
#ifndef GV_GEOMETRY_EMPTYGEOMETRYSTREAMDATA_H
#define GV_GEOMETRY_EMPTYGEOMETRYSTREAMDATA_H

#include "shader/ParameterDataSources.h"

#include "foundation/GeometryStreamType.h"

#include "persistence/Serializable.h"

#include <memory>
#include <string>

// Tells the function graph the type of a stream that has no data behind
// it. Its context is a plain CDataSourceContext. Archives hold the
// CDataSource part as "BaseType", then "GeometryStreamType"; loading
// constructs it named "EmptyGeometryStreamData" with a point stream
// without vertex type.
class CEmptyGeometryStreamData : public CEmptyGeometryStreamDataBase {
public:
  explicit CEmptyGeometryStreamData(const std::string &name);
  // Copies the stream type.
  CEmptyGeometryStreamData(const std::string &name,
                           const CGeometryStreamType &streamType);
  ~CEmptyGeometryStreamData() override;

  // A new copy of the stream type.
  std::unique_ptr<CType> CreateValueType() const override;

  const CGeometryStreamType &GetGeometryStreamType() const {
    return m_streamType;
  }

private:
  GV_DECLARE_SERIALIZE();

  CGeometryStreamType m_streamType;
};

GV_EXPORT_KEY(CEmptyGeometryStreamData)

#endif

// ThreadIDData.h: the data source standing for the thread index of a
// compute invocation.
#ifndef GV_RENDER_THREADIDDATA_H
#define GV_RENDER_THREADIDDATA_H

#include "framework/DataSource.h"

#include <cstdint>
#include <memory>
#include <string>

// Holds no value; the shader code fills it per invocation. Archives hold
// the CDataSource part as "BaseType", then "Type".
class CThreadIDData : public CDataSource {
public:
  explicit CThreadIDData(const std::string &name = "ThreadIDData",
                         std::uint32_t type = 0);
  ~CThreadIDData() override;

  // uint for Type 3 (the index in the group), uint3 for the others.
  std::unique_ptr<CType> CreateValueType() const override;

  // 0 dispatch thread ID, 1 group ID, 2 group thread ID, 3 group index.
  std::uint32_t Type;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CThreadIDData)

#endif

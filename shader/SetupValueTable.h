// SetupValueTable.h: the values a shader setup sets when drawing, by setup
// data ID, and the functions that compute some of them.
#ifndef GV_SHADER_SETUPVALUETABLE_H
#define GV_SHADER_SETUPVALUETABLE_H

#include <boost/container/flat_set.hpp>

#include <cstdint>
#include <vector>

class CDataSourceContext;
class CFunctionContext;
class CValue;

// Filled while the stages of one shader are described; the values belong
// to their data sources.
struct SSetupValueTable {
  // Appends the value and returns its setup data ID, its position. The
  // function context bound to a function output context enters the set.
  std::uint32_t AddValue(CDataSourceContext *dataSource, const CValue *value);
  // Empties both members.
  void Clear();

  std::vector<const CValue *> vpValue;
  boost::container::flat_set<CFunctionContext *> FunctionSet;
};

#endif

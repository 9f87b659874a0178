// Constant.cpp: the constants of every value class in use.
#include "framework/Constant.h"

#define GV_MAKE_CONSTANT(...)                                                  \
  template class CValueDataSource<__VA_ARGS__>;                                \
  template class CConstantContext<__VA_ARGS__>;                                \
  template class CConstant<__VA_ARGS__>;
GV_CONSTANT_INSTANCES(GV_MAKE_CONSTANT)
#undef GV_MAKE_CONSTANT

// Define.cpp: the defines of every value class in use.
#include "framework/Define.h"

#define GV_MAKE_DEFINE(...)                                                    \
  template class CValueDataSource<__VA_ARGS__ const>;                          \
  template class CDefine<__VA_ARGS__>;
GV_DEFINE_INSTANCES(GV_MAKE_DEFINE)
#undef GV_MAKE_DEFINE

// CustomData.cpp: the custom data sources of every value class in use.
#include "framework/CustomDataArchive.h"

#define GV_MAKE_CUSTOM_DATA(...)                                               \
  template class CCustomDataContext<__VA_ARGS__>;                              \
  template class CCustomData<__VA_ARGS__>;                                     \
  GV_INSTANTIATE_ARCHIVES(CCustomData<__VA_ARGS__>);
GV_CUSTOM_DATA_INSTANCES(GV_MAKE_CUSTOM_DATA)
#undef GV_MAKE_CUSTOM_DATA

// VolatileDataContext.h: the base of the contexts of data sources whose value
// may change at any time without a recompilation.
#ifndef GV_FRAMEWORK_VOLATILEDATACONTEXT_H
#define GV_FRAMEWORK_VOLATILEDATACONTEXT_H

#include "framework/DataSourceContext.h"

class CVolatileDataContext : public CDataSourceContext {};

#endif

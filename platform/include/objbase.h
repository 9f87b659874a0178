// objbase.h: COM basics.
#ifndef GV_PLATFORM_OBJBASE_H
#define GV_PLATFORM_OBJBASE_H

#include <unknwn.h>

#endif

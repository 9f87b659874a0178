// objbase.h: COM basics and class activation.
#ifndef GV_PLATFORM_OBJBASE_H
#define GV_PLATFORM_OBJBASE_H

#include <unknwn.h>

enum CLSCTX {
  CLSCTX_INPROC_SERVER = 0x1,
  CLSCTX_INPROC_HANDLER = 0x2,
  CLSCTX_LOCAL_SERVER = 0x4,
  CLSCTX_REMOTE_SERVER = 0x10,
};
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL                                                             \
  (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |        \
   CLSCTX_REMOTE_SERVER)

// Creates an object of class rclsid and returns its interface riid in *ppv
// (null on every failure). No COM initialisation is needed: the classes
// known here live in process. Aggregation is not supported.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
                                DWORD dwClsContext, REFIID riid, LPVOID *ppv);

#endif

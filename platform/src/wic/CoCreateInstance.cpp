// CoCreateInstance.cpp: class activation for the in-process classes of the
// layer (the imaging factories). Works without any COM initialisation.
#include <objbase.h>
#include <wincodec.h>

#include "platform/src/common/FailureInjection.h"
#include "platform/src/wic/WicImagingFactory.h"

#include <new>

namespace {

// Looks the requested class up in a small table, builds the one factory type with the row's
// version flag and hands out the interface the caller asked for. The checks run in a fixed order,
// so a bad pointer, an unknown class or context and aggregation are each refused before anything
// is allocated.
struct SComClass {
  const CLSID *clsid;
  const char *failureKind;
  bool version2;
};

const SComClass kClasses[] = {
    {&CLSID_WICImagingFactory1, "CoCreateInstance(CLSID_WICImagingFactory1)",
     false},
    {&CLSID_WICImagingFactory2, "CoCreateInstance(CLSID_WICImagingFactory2)",
     true},
};

} // namespace

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
                                DWORD dwClsContext, REFIID riid, LPVOID *ppv) {
  if (!ppv)
    return E_POINTER;
  *ppv = nullptr;
  const SComClass *found = nullptr;
  for (const SComClass &c : kClasses)
    if (IsEqualCLSID(*c.clsid, rclsid))
      found = &c;
  if (!found || (dwClsContext & CLSCTX_INPROC_SERVER) == 0)
    return REGDB_E_CLASSNOTREG;
  if (pUnkOuter)
    return CLASS_E_NOAGGREGATION;
  HRESULT hr;
  // The general name is asked first; when it fires, the class's own injected failure is not
  // consumed.
  if (platform::detail::ConsumeInjectedFailure("CoCreateInstance", &hr) ||
      platform::detail::ConsumeInjectedFailure(found->failureKind, &hr))
    return hr;
  auto *factory =
      new (std::nothrow) platform::wic::CWicImagingFactory(found->version2);
  if (!factory)
    return E_OUTOFMEMORY;
  hr = factory->QueryInterface(riid, ppv);
  // Drops the creation reference: after a failed query this frees the factory.
  factory->Release();
  return hr;
}

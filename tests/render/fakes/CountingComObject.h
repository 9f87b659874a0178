// CountingComObject.h: a COM object that counts its references and the
// calls of Release.
#ifndef GV_TESTS_RENDER_FAKES_COUNTINGCOMOBJECT_H
#define GV_TESTS_RENDER_FAKES_COUNTINGCOMOBJECT_H

#include <unknwn.h>

class CCountingComObject : public IUnknown {
public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override {
    if (object)
      *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Count; }
  ULONG STDMETHODCALLTYPE Release() override {
    ++m_Releases;
    return --m_Count;
  }

  // References held; starts with the creator's one.
  ULONG m_Count = 1;
  int m_Releases = 0;
};

#endif

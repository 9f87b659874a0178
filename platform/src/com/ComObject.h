// ComObject.h: reference-counting base of the layer's COM objects.
//
// AddRef and Release return the true count; the object deletes itself when
// the count reaches zero. QueryInterface answers IID_IUnknown and the IIDs
// the object was given, always with the same pointer, and E_NOINTERFACE
// otherwise. Objects that expose a second, unrelated interface override
// QueryOther.
#ifndef GV_PLATFORM_SRC_COM_COMOBJECT_H
#define GV_PLATFORM_SRC_COM_COMOBJECT_H

#include <unknwn.h>

#include <atomic>
#include <initializer_list>
#include <vector>

namespace platform::com {

template <class Interface> class ComObject : public Interface {
public:
  // `iids` are the interfaces (besides IUnknown) this object answers with
  // itself: its own interface and the bases in its interface chain.
  explicit ComObject(std::initializer_list<IID> iids) : m_iids(iids) {}
  virtual ~ComObject() = default;

  ComObject(const ComObject &) = delete;
  ComObject &operator=(const ComObject &) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid,
                                           void **ppvObject) override {
    if (!ppvObject)
      return E_POINTER;
    *ppvObject = nullptr;
    void *found = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown)) {
      found = static_cast<Interface *>(this);
    } else {
      for (const IID &iid : m_iids)
        if (IsEqualGUID(riid, iid))
          found = static_cast<Interface *>(this);
      if (!found)
        found = QueryOther(riid);
    }
    if (!found)
      return E_NOINTERFACE;
    AddRef();
    *ppvObject = found;
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_count; }

  ULONG STDMETHODCALLTYPE Release() override {
    ULONG count = --m_count;
    if (count == 0)
      delete this;
    return count;
  }

  // The current count, for the testing API.
  ULONG RefCount() const { return m_count; }

protected:
  // A pointer for an interface outside the chain, or null.
  virtual void *QueryOther(REFIID) { return nullptr; }

private:
  std::atomic<ULONG> m_count{1};
  std::vector<IID> m_iids;
};

} // namespace platform::com

#endif

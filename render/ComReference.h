// ComReference.h: CComReference<T>, one owned COM reference that is
// released when the holder goes: the holder of both back ends, their
// tests and the benchmarks.
#ifndef GV_RENDER_COMREFERENCE_H
#define GV_RENDER_COMREFERENCE_H

#include <utility>

template <class T> class CComReference {
public:
  CComReference() = default;
  // Takes over the reference (none is added).
  explicit CComReference(T *object) : m_pObject(object) {}
  ~CComReference() { Reset(); }
  CComReference(const CComReference &) = delete;
  CComReference &operator=(const CComReference &) = delete;
  CComReference(CComReference &&other) noexcept : m_pObject(other.Detach()) {}
  CComReference &operator=(CComReference &&other) noexcept {
    if (this != &other) {
      Reset();
      m_pObject = other.Detach();
    }
    return *this;
  }

  T *Get() const { return m_pObject; }
  T *operator->() const { return m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }

  // Releases the held reference and gives the slot for an out-parameter.
  T **Out() {
    Reset();
    return &m_pObject;
  }
  void **OutVoid() { return reinterpret_cast<void **>(Out()); }
  // Gives the reference up to the caller without releasing it.
  T *Detach() { return std::exchange(m_pObject, nullptr); }
  void Reset() {
    if (T *object = std::exchange(m_pObject, nullptr))
      object->Release();
  }

private:
  T *m_pObject = nullptr;
};

#endif

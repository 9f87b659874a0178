// ComRef.h: ComRef, the owner of one COM reference in the platform tests,
// and the reference count of a COM object.
#ifndef GV_TESTS_SUPPORT_COMREF_H
#define GV_TESTS_SUPPORT_COMREF_H

#include <unknwn.h>

namespace testsupport {

// The object's reference count, read by one AddRef and one Release.
inline ULONG RefCount(IUnknown *object) {
  object->AddRef();
  return object->Release();
}

// Owns one reference of a COM object: released on destruction, on Reset and
// before Out hands out the pointer to be filled again. Moves, never copies.
template <class T> class ComRef {
public:
  ComRef() = default;
  explicit ComRef(T *p) : m_p(p) {}
  ~ComRef() { Reset(); }
  ComRef(const ComRef &) = delete;
  ComRef &operator=(const ComRef &) = delete;
  ComRef(ComRef &&other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ComRef &operator=(ComRef &&other) noexcept {
    if (this != &other) {
      Reset();
      m_p = other.m_p;
      other.m_p = nullptr;
    }
    return *this;
  }
  T *Get() const { return m_p; }
  T *operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  T **Out() {
    Reset();
    return &m_p;
  }
  void **OutVoid() { return reinterpret_cast<void **>(Out()); }
  void Reset() {
    if (m_p)
      m_p->Release();
    m_p = nullptr;
  }
  // Gives the reference up without releasing it.
  T *Take() {
    T *p = m_p;
    m_p = nullptr;
    return p;
  }

private:
  T *m_p = nullptr;
};

} // namespace testsupport

#endif

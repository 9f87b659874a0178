// RefCount.h: the reference count of a COM object, for the tests that
// check what holds a reference.
#ifndef GV_TESTS_SUPPORT_REFCOUNT_H
#define GV_TESTS_SUPPORT_REFCOUNT_H

#include <unknwn.h>

namespace testsupport {

// The object's reference count, read by one AddRef and one Release.
inline ULONG RefCount(IUnknown *object) {
  object->AddRef();
  return object->Release();
}

} // namespace testsupport

#endif

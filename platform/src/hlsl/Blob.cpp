// Blob.cpp: the layer's ID3DBlob.
#include "platform/src/hlsl/Blob.h"

#include "platform/src/com/ComObject.h"

#include <cstdint>
#include <new>
#include <vector>

namespace platform::hlsl {

namespace {

// Copies a caller's bytes into a vector, appends one zero byte and hands them out through the COM
// blob interface, whose reported size leaves that byte out.
class Blob final : public com::ComObject<ID3D10Blob> {
public:
  Blob(const void *data, std::size_t size) : ComObject({IID_ID3D10Blob}) {
    const auto *p = static_cast<const std::uint8_t *>(data);
    m_bytes.reserve(size + 1);
    if (size > 0)
      m_bytes.assign(p, p + size);
    m_bytes.push_back(0);
  }

  LPVOID STDMETHODCALLTYPE GetBufferPointer() override {
    return m_bytes.data();
  }
  SIZE_T STDMETHODCALLTYPE GetBufferSize() override {
    // The NUL is in the vector from construction on, so this cannot wrap: an empty blob stores 1
    // byte and reports 0.
    return m_bytes.size() - 1;
  }

private:
  std::vector<std::uint8_t> m_bytes;
};

} // namespace

ID3DBlob *CreateBlob(const void *data, std::size_t size) {
  try {
    return new Blob(data, size);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

} // namespace platform::hlsl

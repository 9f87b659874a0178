// HeadlessBackend.cpp: a window system without a display. Windows exist only
// as the layer's records; events come from the testing API.
#include "platform/src/win32/Backend.h"

namespace platform::win32 {

namespace {

class HeadlessBackend final : public Backend {
public:
  HeadlessBackend(int width, int height) : m_width(width), m_height(height) {}

  bool IsX11() const override { return false; }
  bool CreateNative(unsigned long, const RECT &, const std::string &, bool,
                    unsigned long *native) override {
    *native = 0;
    return true;
  }
  // Nothing competes for the focus.
  bool ShowNative(unsigned long, bool) override { return true; }
  void DestroyNative(unsigned long) override {}
  void PlaceNative(unsigned long, const RECT &) override {}
  void Poll(EventSink &) override {}
  int ScreenWidth() const override { return m_width; }
  int ScreenHeight() const override { return m_height; }
  void SetScreenSize(int width, int height) override {
    m_width = width;
    m_height = height;
  }
  int DotsPerInch() const override { return 96; }

private:
  int m_width;
  int m_height;
};

} // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(int width, int height) {
  return std::make_unique<HeadlessBackend>(width, height);
}

} // namespace platform::win32

// HeadlessDemoCapture.cpp: a frame of the headless demonstration with its
// OpenGL calls captured. Built with the capture (GlFrameCapture.h), which
// only the benchmarks link.
#include "tests/demo/support/HeadlessDemo.h"

#include "bench/GlFrameCapture.h"

namespace demotest {

std::unique_ptr<benchgl::CGlFrame>
CHeadlessDemo::CaptureStep(std::string &error) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    benchgl::BeginCapture();
    const bool stepped = Step();
    std::unique_ptr<benchgl::CGlFrame> frame = benchgl::EndCapture(&error);
    if (!stepped) {
      error = m_error;
      return nullptr;
    }
    if (frame)
      return frame->Replay(&error) ? std::move(frame) : nullptr;
  }
  error = "no frame could be captured: " + error;
  return nullptr;
}

} // namespace demotest

// CompilingCamera.h: a camera that compiles without the camera library, for
// trees that give the demonstration's application component stand-ins.
#ifndef GV_TESTS_DEMO_SUPPORT_COMPILINGCAMERA_H
#define GV_TESTS_DEMO_SUPPORT_COMPILINGCAMERA_H

class CRoot;

namespace demotest {

// "/CompilingCamera/Camera", a camera definition without children whose
// matrices (and position) are the identity constant beside it, with its own
// constant manager. Opens its own update scope.
void AddCompilingCamera(CRoot &root);
inline constexpr const char *kCompilingCameraPath = "/CompilingCamera/Camera";

} // namespace demotest

#endif

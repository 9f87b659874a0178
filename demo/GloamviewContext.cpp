// GloamviewContext.cpp: the demonstration's application context: its
// compile, the camera matrix conversions and the input bindings.
#include "demo/GloamviewContext.h"

#include "demo/Gloamview.h"
#include "demo/GloamviewData.h"
#include "demo/GloamviewSettingManager.h"

#include "library/CameraDefinition.h"

#include "render/Renderer.h"

#include "application/Stream.h"

#include "framework/BoundContext.h"
#include "framework/Constant.h"
#include "framework/DataSourceContext.h"

#include "foundation/MatrixMath.h"
#include "foundation/TextFormat.h"

namespace {

using CMatrixConstant = CConstant<CMatrixValue<4, 4, 4>>;

// The source of each binding, in the order of ORV_GLOAMVIEW_INPUT.
SInputSource BindingSource(std::uint32_t input) {
  // Indexed by the input's enumerator, so the rows must follow that order: ORVGI_UP is 5 and finds
  // DIK_UP. The zeros hold the places of the mouse inputs, which the switch answers before the
  // table is read. The assertion checks the length, not the order.
  static const std::uint32_t kKeys[] = {
      DIK_ESCAPE,   0,         0,        0,        0,         DIK_UP,
      DIK_DOWN,     DIK_PRIOR, DIK_NEXT, DIK_LEFT, DIK_RIGHT, DIK_RSHIFT,
      DIK_RCONTROL, 0,         0,        0,        DIK_F8,    DIK_F3,
      DIK_F4,       DIK_F5,    DIK_F10,  DIK_F6,   DIK_F7,    DIK_F9};
  static_assert(std::size(kKeys) == CGloamviewContext::ORVGI_COUNT);
  switch (input) {
  case CGloamviewContext::ORVGI_MOUSE_Y_POSITIVE:
    return MakeMouseSource(1, 1);
  case CGloamviewContext::ORVGI_MOUSE_Y_NEGATIVE:
    // The third argument is what tells the negative direction from the positive one on the same
    // axis.
    return MakeMouseSource(1, 1, 1);
  case CGloamviewContext::ORVGI_MOUSE_X_POSITIVE:
    return MakeMouseSource(1, 0);
  case CGloamviewContext::ORVGI_MOUSE_X_NEGATIVE:
    return MakeMouseSource(1, 0, 1);
  case CGloamviewContext::ORVGI_MOUSE_BUTTON_0:
    return MakeMouseSource(0, 0);
  case CGloamviewContext::ORVGI_MOUSE_BUTTON_2:
    return MakeMouseSource(0, 2);
  case CGloamviewContext::ORVGI_MOUSE_BUTTON_1:
    return MakeMouseSource(0, 1);
  default:
    return MakeKeyboardSource(kKeys[input]);
  }
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares the setting
// manager, and deleting it through the unique_ptr needs the complete type.
CGloamviewContext::CGloamviewContext() = default;

CGloamviewContext::~CGloamviewContext() = default;

CContext *CGloamviewContext::ViewToWorldSpaceContext() const {
  // Two hops: from this context to the camera's, and from there to the matrix binding. Without a
  // camera the first hop gives null, and so does the second.
  const CContext *camera = GetBoundContextAs<CCameraContext>(
      this, CGloamview::GetStaticBindingTable().Camera);
  return GetBoundContextAs<CContext>(
      camera, CCameraDefinition::GetStaticBindingTable().ViewToWorldSpace);
}

bool CGloamviewContext::DoCompile() {
  if (!CWindowApplicationContext::DoCompile())
    return false;
  m_bWarned = false;
  // Takes the input manager, so the base compile that makes it has to come first.
  m_pSettingManager =
      std::make_unique<CGloamviewSettingManager>(m_pInputManager, this);

  if (auto *application = dynamic_cast<CWindowApplication *>(GetComponent())) {
    if (application->StoredSettings.empty())
      application->StoredSettings =
          m_pSettingManager->GetDefaultOptionIndices();
    m_pSettingManager->SetCurrentOptionIndices(application->StoredSettings,
                                               false);
  }

  const auto *source =
      dynamic_cast<const CDataSourceContext *>(ViewToWorldSpaceContext());
  const auto *value =
      source ? dynamic_cast<const CMatrixValue<4, 4, 4> *>(source->GetValue())
             : nullptr;
  if (!value)
    return false;
  // Flattened row by row for the angle conversion: row 3, column 1 lands at index 13.
  float matrix[16];
  for (std::uint32_t r = 0; r != 4; ++r)
    for (std::uint32_t c = 0; c != 4; ++c)
      matrix[4 * r + c] = value->At(r, c);
  MatrixToEulerAngles(matrix, m_fYaw, m_fPitch, m_fRoll);
  for (std::uint32_t c = 0; c != 3; ++c)
    m_aPosition[c] = value->At(3, c);
  // Replaces the matrix by the one rebuilt from the angles and moves the sky to the position just
  // read.
  WriteCamera();

  for (std::uint32_t input = 0; input != ORVGI_COUNT; ++input)
    m_aBindings[input].SetSingleSource(m_pInputManager, BindingSource(input));
  return true;
}

bool CGloamviewContext::IsEndRequestedWhileWaiting() {
  IDirectInputDevice8A *keyboard =
      m_pInputManager ? m_pInputManager->GetKeyboardDevice() : nullptr;
  // DirectInput fills one byte per key and sets its high bit while the key is down.
  std::uint8_t keys[256] = {};
  if (keyboard && SUCCEEDED(keyboard->GetDeviceState(sizeof keys, keys))) {
    const CInputBinding &exit = m_aBindings[ORVGI_EXIT];
    // The quit flag is asked again for each source: once one held key has requested the quit, a
    // second one does not record another ending.
    for (std::uint16_t i = 0; i < exit.nSourceCount && i < 8; ++i)
      if (exit.aSources[i].Kind == 0 && exit.aSources[i].Index < 256 &&
          (keys[exit.aSources[i].Index] & 0x80) && !IsQuitRequested()) {
        EndRun(0, FormatString(true,
                               "Escape was pressed: DirectInput key 0x01 "
                               "(DIK_ESCAPE) was down while the program "
                               "waited before frame %llu",
                               static_cast<unsigned long long>(m_nFrame)));
        RequestQuit();
      }
  }
  return CWindowApplicationContext::IsEndRequestedWhileWaiting();
}

void CGloamviewContext::DoDecompile() {
  // The manager was given the input manager and this context, so it goes before the base deletes
  // the input manager.
  m_pSettingManager.reset();
  m_bWarned = false;
  CWindowApplicationContext::DoDecompile();
}

bool CGloamviewContext::WriteCamera() {
  CContext *target = ViewToWorldSpaceContext();
  auto *constant = target
                       ? dynamic_cast<CMatrixConstant *>(target->GetComponent())
                       : nullptr;
  if (!constant)
    return false;
  float rotation[16];
  CreateRotationMatrix(rotation, m_fYaw, m_fPitch, m_fRoll);
  CMatrixValue<4, 4, 4> value;
  for (std::uint32_t r = 0; r != 3; ++r)
    for (std::uint32_t c = 0; c != 3; ++c)
      value.At(r, c) = rotation[4 * r + c];
  for (std::uint32_t c = 0; c != 3; ++c)
    value.At(3, c) = m_aPosition[c];
  value.At(3, 3) = 1.0f;
  constant->SetValue(value);
  // The sky follows m_aPosition, the same position the constant has just received. A tree without
  // a sky does not make the write fail.
  PlaceSky();
  return true;
}

void CGloamviewContext::PlaceSky() {
  // Parsed once: the camera is written every frame.
  static const CComponentPath skyPath(kSkyModelPath);
  auto *sky = dynamic_cast<CParentComponent *>(
      ResolveComponentPath(GetComponent(), skyPath));
  auto *placement =
      sky ? dynamic_cast<CMatrixConstant *>(FindChild(sky, "ModelToWorldSpace"))
          : nullptr;
  if (!placement)
    return;
  // Starts from the present placement so that its upper rows stay as they are; only the position
  // in row 3 is replaced.
  CMatrixValue<4, 4, 4> value = placement->GetCurrentValue();
  bool moved = false;
  for (std::uint32_t c = 0; c != 3; ++c) {
    // An exact comparison is enough: the placement holds copies of earlier positions, so a camera
    // at rest compares equal.
    moved = moved || value.At(3, c) != m_aPosition[c];
    value.At(3, c) = m_aPosition[c];
  }
  // Unchanged, the constant is not touched: nothing is uploaded again.
  if (moved)
    placement->SetValue(value);
}

void CGloamviewContext::SetCamera(float yaw, float pitch, float roll,
                                  const std::array<float, 3> &position) {
  // Changes the members alone. The camera's constant and the sky keep their old values until
  // WriteCamera runs.
  m_fYaw = yaw;
  m_fPitch = pitch;
  m_fRoll = roll;
  m_aPosition = position;
}

bool IsTimeAnimated(const CGloamviewSettingManager &settingManager) {
  const ORV_ANIMATION_MODE mode =
      settingManager.AnimationMode.GetCurrentValue();
  return mode == ORVAM_ANIMATED_DRAGON || mode == ORVAM_ALL;
}

void SetStreamText(CInputStringStream *component, const std::string &text) {
  if (component)
    component->SetString(text);
}

// WindowClassTest.cpp: registering and unregistering window classes.
#include "tests/support/WindowTestSupport.h"

using namespace wintest;

namespace {

// Registers, looks up and unregisters window classes, and loads the system icons and cursors they
// use. ClassNamed builds a complete, valid description, and the tests then change single fields to
// see which ones matter. A class is found by its name in any letter case together with its
// instance, and live windows keep it from being unregistered. The class counts assume that a test
// starts with no classes registered. kOtherInstance serves only as a handle value that differs
// from the program's own.
const HINSTANCE kOtherInstance =
    reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x7000000));

WNDCLASSEXA ClassNamed(const char *name, HINSTANCE instance) {
  WNDCLASSEXA wc{};
  // Registration refuses a description whose cbSize is not the structure's size.
  wc.cbSize = sizeof(wc);
  // CS_VREDRAW | CS_HREDRAW | CS_OWNDC.
  wc.style = 0x23;
  wc.lpfnWndProc = RecordingProcedure;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
  wc.hIconSm = LoadIconA(nullptr, IDI_WINLOGO);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // Only the pointer is stored, so `name` must stay alive until the description has been used.
  wc.lpszClassName = name;
  return wc;
}

} // namespace

using WindowClasses = WindowTest;

TEST_F(WindowClasses, NamesAreCaseInsensitiveAndKeyedWithTheInstance) {
  const HINSTANCE exe = GetModuleHandleA(nullptr);
  WNDCLASSEXA wc = ClassNamed("/Engine/Window", exe);
  const ATOM atom = RegisterClassExA(&wc);
  ASSERT_NE(atom, 0);
  wc.lpszClassName = "/ENGINE/window";
  EXPECT_EQ(RegisterClassExA(&wc), 0) << "same name in another case";
  wc.hInstance = kOtherInstance;
  EXPECT_NE(RegisterClassExA(&wc), 0) << "same name, other instance";

  // A third spelling still finds the class, while Info below reports the name as it was first
  // registered.
  HWND window = CreateWindowExA(0, "/engine/WINDOW", "T", kStylePopup, 0, 0, 10,
                                10, nullptr, nullptr, exe, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Info(window).className, "/Engine/Window");

  auto classes = platform::testing::WindowClasses();
  ASSERT_EQ(classes.size(), 2u);
  // Picks the entry by instance, so the test does not depend on the order of the list.
  const auto &mine = classes[0].instance == exe ? classes[0] : classes[1];
  EXPECT_EQ(mine.atom, atom);
  EXPECT_EQ(mine.style, 0x23u);
  EXPECT_EQ(mine.procedure, &RecordingProcedure);
  EXPECT_NE(mine.icon, nullptr);
  EXPECT_EQ(mine.icon, mine.iconSmall);
  EXPECT_NE(mine.cursor, nullptr);
  EXPECT_EQ(mine.liveWindows, 1u);
}

TEST_F(WindowClasses, BadRegistrationsReturnZero) {
  const HINSTANCE exe = GetModuleHandleA(nullptr);
  WNDCLASSEXA good = ClassNamed("Taken", exe);
  ASSERT_NE(RegisterClassExA(&good), 0);
  // The rows with a bad size or no procedure use names not yet taken, so a duplicate cannot be the
  // cause of their refusal. The valid size is 80.
  struct Case {
    const char *what;
    UINT cbSize;
    const char *name;
    WNDPROC procedure;
  } cases[] = {
      {"cbSize 0", 0, "A", RecordingProcedure},
      {"cbSize 48 (WNDCLASSA)", 48, "B", RecordingProcedure},
      {"cbSize 81", 81, "C", RecordingProcedure},
      {"no name", 80, nullptr, RecordingProcedure},
      {"no procedure", 80, "D", nullptr},
      {"duplicate", 80, "Taken", RecordingProcedure},
      {"duplicate in another case", 80, "TAKEN", RecordingProcedure},
  };
  for (const Case &c : cases) {
    // Each row starts from the accepted description, so only the row's three fields can cause the
    // refusal.
    WNDCLASSEXA wc = good;
    wc.cbSize = c.cbSize;
    wc.lpszClassName = c.name;
    wc.lpfnWndProc = c.procedure;
    EXPECT_EQ(RegisterClassExA(&wc), 0) << c.what;
  }
  EXPECT_EQ(RegisterClassExA(nullptr), 0);
  // Only "Taken" remains: a refused registration leaves no entry.
  EXPECT_EQ(platform::testing::WindowClasses().size(), 1u);
}

TEST_F(WindowClasses, UnregisteringFailsWhileWindowsLive) {
  RegisterTestClass();
  const HINSTANCE exe = GetModuleHandleA(nullptr);
  HWND window = MakeWindow(kStylePopup, 0, 0, 20, 20);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(UnregisterClassA("TestClass", exe));
  // This one fails because no such class belongs to that instance, whether or not windows live.
  EXPECT_FALSE(UnregisterClassA("TestClass", kOtherInstance));
  EXPECT_TRUE(DestroyWindow(window));
  // With the last window gone the class can be removed, again in another letter case.
  EXPECT_TRUE(UnregisterClassA("testclass", exe));
  EXPECT_FALSE(UnregisterClassA("TestClass", exe)) << "already gone";
  EXPECT_FALSE(UnregisterClassA(nullptr, exe));
  EXPECT_EQ(CreateWindowExA(0, "TestClass", "", kStylePopup, 0, 0, 1, 1,
                            nullptr, nullptr, exe, nullptr),
            nullptr);
}

TEST_F(WindowClasses, SystemIconsAndCursorsOnly) {
  EXPECT_NE(LoadIconA(nullptr, IDI_WINLOGO), nullptr);
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  // The system icons are found only with a null instance, not through the program's module.
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), IDI_WINLOGO), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(GetModuleHandleA("other.dll"), nullptr);
  EXPECT_EQ(GetModuleHandleA(nullptr), GetModuleHandleA(nullptr));
}

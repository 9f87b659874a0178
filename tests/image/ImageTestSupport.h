// ImageTestSupport.h: a tree with the working directory in a temporary
// directory, and image files written with FreeImage for the image tests.
#ifndef GV_TESTS_IMAGE_IMAGETESTSUPPORT_H
#define GV_TESTS_IMAGE_IMAGETESTSUPPORT_H

#include "image/Image.h"

#include "application/Directory.h"

#include "framework/ContextLookup.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Reference.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/CausalException.h"
#include "foundation/ComponentPath.h"

#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <FreeImage.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace imagetest {

using testsupport::AddChildTo;
using testsupport::ChildNames;
using testsupport::LockFailure;

// The stored path of the reference child; "(none)" without one.
inline std::string ReferencePath(const CParentComponent &parent,
                                 const std::string &name) {
  const auto *reference = dynamic_cast<CReference *>(FindChild(&parent, name));
  return reference ? reference->GetPath().ToString() : "(none)";
}

// Owns a bitmap.
struct SBitmap {
  explicit SBitmap(FIBITMAP *bitmap = nullptr) : Bitmap(bitmap) {}
  ~SBitmap() {
    if (Bitmap)
      FreeImage_Unload(Bitmap);
  }
  SBitmap(const SBitmap &) = delete;
  SBitmap &operator=(const SBitmap &) = delete;
  FIBITMAP *Bitmap;
};

// A width x height bitmap whose texel bytes are given row by row from the
// top, texelBytes each (FreeImage's own byte order).
inline FIBITMAP *MakeBitmap(FREE_IMAGE_TYPE type, int width, int height,
                            int bpp, const std::vector<std::uint8_t> &bytes,
                            unsigned texelBytes) {
  FIBITMAP *bitmap = FreeImage_AllocateT(type, width, height, bpp, 0, 0, 0);
  for (int y = 0; y < height; ++y)
    std::copy_n(bytes.data() + static_cast<std::size_t>(y) * width * texelBytes,
                width * texelBytes,
                FreeImage_GetScanLine(bitmap, height - 1 - y));
  return bitmap;
}

inline bool SaveBitmap(FIBITMAP *bitmap, FREE_IMAGE_FORMAT format,
                       const std::string &path) {
  SBitmap owned(bitmap);
  return FreeImage_Save(format, bitmap, path.c_str(), 0) != FALSE;
}

// The bitmap of a file, top row first as bytes; empty when it fails.
struct SLoaded {
  FREE_IMAGE_TYPE Type = FIT_UNKNOWN;
  unsigned Bpp = 0;
  unsigned Width = 0, Height = 0;
  std::vector<std::uint8_t> Bytes;
};
inline SLoaded LoadFile(const std::string &path) {
  SLoaded loaded;
  SBitmap bitmap(
      FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0));
  if (!bitmap.Bitmap)
    return loaded;
  loaded.Type = FreeImage_GetImageType(bitmap.Bitmap);
  loaded.Bpp = FreeImage_GetBPP(bitmap.Bitmap);
  loaded.Width = FreeImage_GetWidth(bitmap.Bitmap);
  loaded.Height = FreeImage_GetHeight(bitmap.Bitmap);
  const unsigned rowBytes = loaded.Width * loaded.Bpp / 8;
  for (unsigned y = 0; y < loaded.Height; ++y) {
    const BYTE *line = FreeImage_GetScanLine(
        bitmap.Bitmap, static_cast<int>(loaded.Height - 1 - y));
    loaded.Bytes.insert(loaded.Bytes.end(), line, line + rowBytes);
  }
  return loaded;
}

// /Resource with the working directory (the test's temporary directory).
class ImageTreeTest : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
    CUpdateScope scope;
    resource =
        AddChildTo(*root, std::make_unique<CPlainParentComponent>("Resource"));
    AddChildTo(*resource, std::make_unique<CWorkingDirectory>());
  }
  void TearDown() override {
    root.reset();
    LogCaptureTest::TearDown();
  }

  // Adds the component below /Resource with its "Directory" reference.
  template <class T> T *AddWithDirectory(std::unique_ptr<T> component) {
    CUpdateScope scope;
    component->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    return AddChildTo(*resource, std::move(component));
  }

  CContext *ContextAt(const std::string &path) {
    return testsupport::FindContextAt(*root, path);
  }
  template <class T> T *ContextAs(const std::string &path) {
    return dynamic_cast<T *>(ContextAt(path));
  }

  // "/Definition/Folder" holding the component, and instances of the folder
  // under the root with the names given.
  void AddInstances(std::unique_ptr<CComponent> component,
                    const std::vector<std::string> &names) {
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto folder = std::make_unique<CPlainParentComponent>("Folder");
    folder->AddChild(std::move(component));
    definitions->AddChild(std::move(folder));
    root->AddChild(std::move(definitions));
    for (const std::string &name : names)
      root->AddChild(std::make_unique<CPathInstantiator>(
          name, CComponentPath("/Definition/Folder")));
  }
  // The context of the component in the instance, as T.
  template <class T>
  T *InstanceContextAs(const std::string &instance, const std::string &name) {
    CContext *place =
        FindChildContext(root->GetRootContext(), instance, true, nullptr);
    CContext *generated = DereferenceContext(place, true, nullptr);
    return dynamic_cast<T *>(FindChildContext(generated, name, true, nullptr));
  }

  std::unique_ptr<CRoot> root;
  CPlainParentComponent *resource = nullptr;
};

} // namespace imagetest

#endif

// GeometryTreeSupport.h: a component tree for the geometry tests with the
// working directory in a temporary directory and fake devices, and the
// vertex-array files, sources and buffers the tests build in it.
#ifndef GV_TESTS_GEOMETRY_GEOMETRYTREESUPPORT_H
#define GV_TESTS_GEOMETRY_GEOMETRYTREESUPPORT_H

#include "geometry/VertexBuffer.h"
#include "geometry/VertexFileSource.h"

#include "application/Directory.h"

#include "framework/ContextLookup.h"
#include "framework/DefinitionParentComponent.h"
#include "framework/PathInstantiator.h"
#include "framework/PlainParentComponent.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include "foundation/ComponentPath.h"

#include "tests/geometry/VertexTestSupport.h"
#include "tests/render/fakes/FakeBatch.h"
#include "tests/support/ContextTree.h"
#include "tests/support/LogCapture.h"

#include <boost/archive/binary_oarchive.hpp>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace geometrytest {

using testsupport::AddChildTo;
using testsupport::ChildNames;
using testsupport::CompileFailure;
using testsupport::LockFailure;

inline void WriteVertexFile(const std::string &path,
                            const CVertexArray &array) {
  std::ofstream file(path, std::ios::binary);
  boost::archive::binary_oarchive archive(file);
  SaveCVertexArrayBinary(archive, array);
}

// An array of `count` vertices of one float member "Position".
inline CVertexArray MakeLine(std::uint32_t count) {
  CVertexArray array(MakeStructure({{0x010F, "Position"}}), count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const float x = static_cast<float>(i);
    std::memcpy(array.GetVertexData() + 4 * i, &x, 4);
  }
  return array;
}

// A file source of the file with the reference "Directory" to
// /Resource/WorkingDirectory.
inline std::unique_ptr<CVertexFileSource>
MakeFileSource(const std::string &name, const std::string &file) {
  auto source = std::make_unique<CVertexFileSource>(name, file);
  source->AddReferenceString("Directory", "/Resource/WorkingDirectory");
  return source;
}

// A vertex buffer over the source at sourcePath on the device at
// devicePath.
inline std::unique_ptr<CVertexBuffer>
MakeVertexBuffer(const std::string &name, const std::string &sourcePath,
                 const std::string &devicePath) {
  auto buffer = std::make_unique<CVertexBuffer>(name);
  buffer->AddReferenceString("VertexSource", sourcePath);
  buffer->AddReferenceString("Device", devicePath);
  return buffer;
}

// /Resource with the working directory (the test's temporary directory),
// /Engine and /Other, each with a fake device "Device" (and its window and
// default pipeline).
class GeometryTreeTest : public testsupport::LogCaptureTest {
protected:
  void SetUp() override {
    LogCaptureTest::SetUp();
    root = std::make_unique<CRoot>("Root");
    CUpdateScope scope;
    resource =
        AddChildTo(*root, std::make_unique<CPlainParentComponent>("Resource"));
    AddChildTo(*resource, std::make_unique<CWorkingDirectory>());
    engine =
        AddChildTo(*root, std::make_unique<CPlainParentComponent>("Engine"));
    other = AddChildTo(*root, std::make_unique<CPlainParentComponent>("Other"));
    for (CParentComponent *parent : {engine, other})
      AddFakeDeviceWithWindow(*parent, std::make_unique<CFakeDevice>(
                                           "Device", std::set<std::string>{}));
  }
  void TearDown() override {
    root.reset();
    LogCaptureTest::TearDown();
  }

  CContext *ContextAt(const std::string &path) {
    return testsupport::FindContextAt(*root, path);
  }
  template <class T> T *ContextAs(const std::string &path) {
    return dynamic_cast<T *>(ContextAt(path));
  }

  // /Definition/Folder holding the children, instantiated by the path
  // instantiators /A and /B.
  void
  AddInstantiatedFolder(std::vector<std::unique_ptr<CComponent>> children) {
    CUpdateScope scope;
    auto definitions =
        std::make_unique<CDefinitionParentComponent>("Definition");
    auto folder = std::make_unique<CPlainParentComponent>("Folder");
    for (std::unique_ptr<CComponent> &child : children)
      folder->AddChild(std::move(child));
    definitions->AddChild(std::move(folder));
    root->AddChild(std::move(definitions));
    for (const char *name : {"A", "B"})
      root->AddChild(std::make_unique<CPathInstantiator>(
          name, CComponentPath("/Definition/Folder")));
  }
  // The context of the folder's child in the instance of /A or /B.
  template <class T>
  T *InstanceAs(const std::string &instance, const std::string &child) {
    CContext *generated = DereferenceContext(
        FindChildContext(root->GetRootContext(), instance, true, nullptr), true,
        nullptr);
    return dynamic_cast<T *>(FindChildContext(generated, child, true, nullptr));
  }

  // The fake geometry factory context of /<parent>/Device.
  CFakeGeometryFactoryContext *GeometryFactory(const std::string &parent) {
    return ContextAs<CFakeGeometryFactoryContext>("/" + parent +
                                                  "/Device/GeometryFactory");
  }

  // A file source of the file under /Resource.
  CVertexFileSource *AddFileSource(const std::string &name,
                                   const std::string &file) {
    return AddChildTo(*resource, MakeFileSource(name, file));
  }

  // A vertex buffer under the parent over the source at sourcePath on the
  // device at devicePath.
  CVertexBuffer *AddVertexBuffer(CParentComponent &parent,
                                 const std::string &name,
                                 const std::string &sourcePath,
                                 const std::string &devicePath) {
    return AddChildTo(parent, MakeVertexBuffer(name, sourcePath, devicePath));
  }

  std::unique_ptr<CRoot> root;
  CPlainParentComponent *resource = nullptr;
  CPlainParentComponent *engine = nullptr;
  CPlainParentComponent *other = nullptr;
};

} // namespace geometrytest

#endif

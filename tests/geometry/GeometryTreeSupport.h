// GeometryTreeSupport.h: a component tree for the geometry tests with the
// working directory in a temporary directory and fake devices, and the
// vertex-array files, sources and buffers the tests build in it.
#ifndef GV_TESTS_GEOMETRY_GEOMETRYTREESUPPORT_H
#define GV_TESTS_GEOMETRY_GEOMETRYTREESUPPORT_H

#include "geometry/IndexFileSource.h"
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
#include <iterator>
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

// The bytes of a file, and a file of the bytes.
inline CBytes ReadBytes(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}
inline void WriteBytes(const std::string &path, const CBytes &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline void WriteIndexFile(const std::string &path, const CIndexArray &array) {
  std::ofstream file(path, std::ios::binary);
  boost::archive::binary_oarchive archive(file);
  SaveCIndexArrayBinary(archive, array);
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

// A file source of class T (a vertex or an index file source) of the file
// with the reference "Directory" to /Resource/WorkingDirectory.
template <class T = CVertexFileSource>
std::unique_ptr<T> MakeFileSource(const std::string &name,
                                  const std::string &file) {
  auto source = std::make_unique<T>(name, file);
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

  // A file source of class T of the file under /Resource.
  template <class T = CVertexFileSource>
  T *AddFileSource(const std::string &name, const std::string &file) {
    return AddChildTo(*resource, MakeFileSource<T>(name, file));
  }

  // Locking the file source context of class T at /Resource/<name> fails
  // with a text holding each of the parts; its stream is left unlocked and
  // resolved. Returns the context.
  template <class T>
  T *ExpectFileSourceLockFailure(const std::string &name,
                                 const std::vector<std::string> &parts) {
    auto *context = ContextAs<T>("/Resource/" + name);
    EXPECT_TRUE(context);
    if (!context)
      return nullptr;
    const std::string causes = LockFailure(context);
    for (const std::string &part : parts)
      EXPECT_NE(causes.find(part), std::string::npos) << part << "\n" << causes;
    auto *stream = ContextAs<CStreamContext<1>>("/Resource/" + name + "/File");
    EXPECT_TRUE(stream);
    if (stream) {
      EXPECT_EQ(stream->GetState(), ORVCS_RESOLVED);
      EXPECT_EQ(stream->GetLockCount(), 0u);
    }
    return context;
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

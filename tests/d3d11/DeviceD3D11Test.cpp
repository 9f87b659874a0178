// DeviceD3D11Test.cpp: the Direct3D 11 device component: its sample count,
// defaults, children and archive layout.
#include "d3d11/DeviceD3D11.h"
#include "d3d11/DeviceContextD3D11.h"
#include "d3d11/GeometryFactoryContextD3D11.h"
#include "d3d11/TextureFactoryContextsD3D11.h"
#include "d3d11/VertexFormatFactoryContextD3D11.h"

#include "tests/render/ArchiveRoundTrip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using archivetest::InOrder;

// The names keep the order in which GetChildren() lists them, so comparing two results checks the
// order of the children as well as which ones there are.
std::vector<std::string> ChildNames(const CParentComponent &parent) {
  std::vector<std::string> names;
  for (const SChildEntry &entry : parent.GetChildren())
    names.push_back(entry.Name);
  return names;
}

// Zero is the one stored count here that reads back changed: DXGI_SAMPLE_DESC{0, 0} gives 1, while
// 1, 2, 4 and 8 come back as stored. Code that sizes targets by the getter thus gets at least one
// sample from these rows.
TEST(DeviceD3D11, MultiSampleCountIsOneForZeroAndOne) {
  const std::pair<UINT, std::uint32_t> cases[] = {
      {0, 1}, {1, 1}, {2, 2}, {4, 4}, {8, 8}};
  for (const auto &[stored, used] : cases) {
    CDeviceD3D11 device("Device", DXGI_SAMPLE_DESC{stored, 0});
    EXPECT_EQ(device.GetMultiSampleCount(), used) << stored;
  }
}

// Count 4 and quality 2 differ from each other and from the 1 and 0 of the default constructor, so
// swapped or dropped arguments show up.
TEST(DeviceD3D11, NamedConstructorSetsDefaultsAndAddsThePipelines) {
  CDeviceD3D11 device("Device", DXGI_SAMPLE_DESC{4, 2});
  EXPECT_EQ(device.GetName(), "Device");
  EXPECT_EQ(device.MultiSampleType.Count, 4u);
  EXPECT_EQ(device.MultiSampleType.Quality, 2u);
  EXPECT_FALSE(device.FullScreenMode);
  EXPECT_EQ(device.FullScreenResolution, (SSize{0, 0}));
  EXPECT_EQ(device.FullScreenRefreshRate, 0u);
  EXPECT_TRUE(device.VSyncEnabled);
  EXPECT_FALSE(device.ReferenceDevice);
  EXPECT_TRUE(device.vTextureSampleCountQuality.empty());
  EXPECT_FALSE(device.DebugMode);
  EXPECT_FALSE(device.MemoryLeakDebugMode);
  EXPECT_TRUE(device.RequiresRegistration());
  EXPECT_FALSE(device.IsDefinitionParent());
  // The expected list is in ASCII order, where the underscore (95) comes after the capitals (65 to
  // 90); this puts the two texture factories last.
  EXPECT_EQ(ChildNames(device),
            (std::vector<std::string>{
                "DefaultShaderPipeline", "GeometryFactory", "ShaderFactory",
                "ShaderPipeline", "VertexFormatFactory", "_2DTextureFactory",
                "_3DTextureFactory"}));
  // CreateContext() returns a raw pointer that the caller owns. A null result fails the check too,
  // since dynamic_cast passes null through.
  std::unique_ptr<CContext> context(device.CreateContext());
  EXPECT_NE(dynamic_cast<CDeviceContextD3D11 *>(context.get()), nullptr);
}

// Each factory child makes the context of its kind.
TEST(DeviceD3D11, FactoryChildrenMakeTheirContexts) {
  CDeviceD3D11 device("Device", DXGI_SAMPLE_DESC{1, 0});
  // A missing child, or one that is no CFactory, is reported here by name and yields an empty
  // pointer, so the type check at the call then fails as well instead of dereferencing null.
  auto contextOf = [&](const std::string &name) {
    auto *factory = dynamic_cast<CFactory *>(FindChild(&device, name));
    EXPECT_NE(factory, nullptr) << name;
    // The test of factory guards the call; for null the expression is false and adds no second
    // failure.
    EXPECT_FALSE(factory && factory->RequiresRegistration()) << name;
    return std::unique_ptr<CContext>(factory ? factory->CreateContext()
                                             : nullptr);
  };
  // The context is a temporary that lives until the comparison is done, so the pointer from get()
  // is still valid when it is cast.
  EXPECT_NE(dynamic_cast<C2DTextureFactoryContextD3D11 *>(
                contextOf("_2DTextureFactory").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<C3DTextureFactoryContextD3D11 *>(
                contextOf("_3DTextureFactory").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<CGeometryFactoryContextD3D11 *>(
                contextOf("GeometryFactory").get()),
            nullptr);
  EXPECT_NE(dynamic_cast<CVertexFormatFactoryContextD3D11 *>(
                contextOf("VertexFormatFactory").get()),
            nullptr);
}

// The default constructor leaves the child list empty where the named one fills in seven entries.
// The children that the archive test finds in its copies therefore have to come out of the
// archive.
TEST(DeviceD3D11, ArchiveConstructorHasNoChildren) {
  const CDeviceD3D11 device;
  EXPECT_EQ(device.GetName(), "DeviceD3D11");
  EXPECT_EQ(device.MultiSampleType.Count, 1u);
  EXPECT_EQ(device.MultiSampleType.Quality, 0u);
  EXPECT_TRUE(device.VSyncEnabled);
  EXPECT_FALSE(device.ReferenceDevice);
  EXPECT_TRUE(device.GetChildren().empty());
}

// The flags are set to the opposite of the named constructor's defaults, and the sample count and
// quality differ from the default constructor's, so a field lost on the way through an archive
// shows as a wrong value.
TEST(DeviceD3D11, ArchivesKeepTheFieldsInTheirOrder) {
  CDeviceD3D11 device("Device", DXGI_SAMPLE_DESC{4, 3});
  device.FullScreenMode = true;
  device.VSyncEnabled = false;
  device.ReferenceDevice = true;
  // Only the last of the five entries is non-zero, so the comparison after reading covers the
  // length of the list and the place of the 8.
  device.vTextureSampleCountQuality = {0, 0, 0, 0, 8};
  device.DebugMode = true;
  device.MemoryLeakDebugMode = true;

  // FullScreenMode and VSyncEnabled belong inside the BaseType element, which closes before
  // ReferenceDevice. Moving a field between the two classes, or reordering the writes, breaks this
  // sequence.
  EXPECT_TRUE(
      InOrder(archivetest::WriteXml(&device),
              {"<BaseType", "<FullScreenMode>1</FullScreenMode>",
               "<VSyncEnabled>0</VSyncEnabled>", "</BaseType>",
               "<ReferenceDevice>1</ReferenceDevice>",
               "<MultiSampleType.Count>4</MultiSampleType.Count>",
               "<MultiSampleType.Quality>3</MultiSampleType.Quality>",
               "<vTextureSampleCountQuality", "<item>8</item>",
               "</vTextureSampleCountQuality>", "<DebugMode>1</DebugMode>",
               "<MemoryLeakDebugMode>1</MemoryLeakDebugMode>"}));

  // The same checks run on the copy from each archive format, so a field written in one format but
  // not read back in the other is caught.
  for (const std::unique_ptr<CComponent> &copy :
       archivetest::ReadXmlAndBinary(device)) {
    auto *read = dynamic_cast<CDeviceD3D11 *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Device");
    EXPECT_TRUE(read->FullScreenMode);
    EXPECT_FALSE(read->VSyncEnabled);
    EXPECT_TRUE(read->ReferenceDevice);
    EXPECT_EQ(read->MultiSampleType.Count, 4u);
    EXPECT_EQ(read->MultiSampleType.Quality, 3u);
    EXPECT_EQ(read->vTextureSampleCountQuality,
              (std::vector<std::uint32_t>{0, 0, 0, 0, 8}));
    EXPECT_TRUE(read->DebugMode);
    EXPECT_TRUE(read->MemoryLeakDebugMode);
    // The copy must list the same children in the same order as the device it was written from.
    EXPECT_EQ(ChildNames(*read), ChildNames(device));
  }
}

// Boost.Serialization writes these strings into archives to name the class behind a base pointer.
// Changing one makes archives that hold the old string unreadable, so a renamed class still has to
// keep its registered name.
TEST(DeviceD3D11, RegistersUnderItsClassName) {
  EXPECT_STREQ(boost::serialization::guid<CDeviceD3D11>(), "CDeviceD3D11");
  EXPECT_STREQ(boost::serialization::guid<
                   CFactoryTemplate<C2DTextureFactoryContextD3D11>>(),
               "CFactoryTemplate<C2DTextureFactoryContextD3D11>");
  EXPECT_STREQ(boost::serialization::guid<
                   CFactoryTemplate<C3DTextureFactoryContextD3D11>>(),
               "CFactoryTemplate<C3DTextureFactoryContextD3D11>");
  EXPECT_STREQ(boost::serialization::guid<
                   CFactoryTemplate<CGeometryFactoryContextD3D11>>(),
               "CFactoryTemplate<CGeometryFactoryContextD3D11>");
}

} // namespace

// DeviceArchiveTest.cpp: settings and archive layouts of the device, the
// factory template, SSize and the stage setting.
#include "function/StageSetting.h"
#include "render/Device.h"
#include "render/FactoryTemplate.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/render/fakes/FakeDevice.h"

#include "framework/ContextLookup.h"
#include "framework/Root.h"
#include "framework/UpdateManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using archivetest::InOrder;
using archivetest::ReadBinary;
using archivetest::ReadText;
using archivetest::WriteBinary;
using archivetest::WriteText;
using archivetest::WriteXml;

// Checks the defaults, the written layout and the reload of a device, a factory template and a
// stage setting. Each round trip writes the component as XML and looks for fragments in order,
// then loads a text copy and a binary copy and runs the same checks on both. The copies are owned
// by the loop's list, so pointers cast from them end with the loop. Children are compared as name
// and class strings in child order, which catches a factory restored under the right name with the
// wrong class.
std::vector<std::string> ChildNamesAndClasses(const CParentComponent &parent) {
  std::vector<std::string> names;
  // Applying typeid to the dereferenced pointer yields the child's dynamic class; a null child
  // would throw std::bad_typeid.
  for (const SChildEntry &entry : parent.GetChildren())
    names.push_back(entry.Name + ":" +
                    GetReadableClassName(typeid(*entry.Child)));
  return names;
}

TEST(Device, DefaultsAndMultiSampleCount) {
  CFakeDevice device("Device", {});
  EXPECT_FALSE(device.FullScreenMode);
  EXPECT_EQ(device.FullScreenResolution, (SSize{0, 0}));
  EXPECT_EQ(device.FullScreenRefreshRate, 0u);
  EXPECT_TRUE(device.VSyncEnabled);
  EXPECT_TRUE(device.RequiresRegistration());
  for (const auto &[stored, used] :
       std::vector<std::pair<std::uint32_t, std::uint32_t>>{
           {0, 1}, {1, 1}, {2, 2}, {8, 8}}) {
    // The raw field is written and the getter adjusts on reading: a stored 0 is used as 1, while
    // 1, 2 and 8 pass through unchanged.
    device.MultiSampleCount = stored;
    EXPECT_EQ(device.GetMultiSampleCount(), used) << stored;
  }
}

TEST(Device, RoundTripsItsSettingsAndFactories) {
  CFakeDevice device("Device", {"ComputeTaskFactory"}, 4);
  // Each setting here leaves its default (off, 0 by 0, 0 and on), so a field dropped by the
  // archive would show up as a default after loading.
  device.FullScreenMode = true;
  device.FullScreenResolution = SSize{1280, 720};
  device.FullScreenRefreshRate = 75;
  device.VSyncEnabled = false;

  // The nested base parts, with the name and child count, come before the device's own settings.
  // Reordering the serialized fields breaks this check.
  EXPECT_TRUE(
      InOrder(WriteXml(&device),
              {"<BaseType", "<BaseType", "<Name", "</Name>", "<ChildCount",
               "</BaseType>", "<FullScreenMode>1</FullScreenMode>",
               "<FullScreenResolution", "<Width>1280</Width>",
               "<Height>720</Height>", "</FullScreenResolution>",
               "<FullScreenRefreshRate>75</FullScreenRefreshRate>",
               "<VSyncEnabled>0</VSyncEnabled>", "<MultiSampleCount>4"}));

  for (const std::unique_ptr<CComponent> &copy :
       {ReadText(WriteText(&device)), ReadBinary(WriteBinary(&device))}) {
    auto *read = dynamic_cast<CFakeDevice *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Device");
    EXPECT_TRUE(read->FullScreenMode);
    EXPECT_EQ(read->FullScreenResolution, (SSize{1280, 720}));
    EXPECT_EQ(read->FullScreenRefreshRate, 75u);
    EXPECT_FALSE(read->VSyncEnabled);
    // A lost count would read back as 1 through the getter, so 4 shows that the stored value
    // survived.
    EXPECT_EQ(read->GetMultiSampleCount(), 4u);
    EXPECT_EQ(ChildNamesAndClasses(*read), ChildNamesAndClasses(device));
  }
}

TEST(FactoryTemplate, NamesRegistrationAndRoundTrip) {
  using CTemplate = CFactoryTemplate<CFake2DTextureFactoryContext>;
  EXPECT_EQ(CTemplate().GetName(), "Factory");
  // Boost writes this identifier into archives to recreate an object through a base pointer, so
  // changing the spelling would make existing archives unreadable.
  EXPECT_STREQ(boost::serialization::guid<CTemplate>(),
               "CFactoryTemplate<CFake2DTextureFactoryContext>");
  EXPECT_EQ(CTemplate::GetCFactoryTemplateTypeName(),
            "CFactoryTemplate<CFake2DTextureFactoryContext>");

  CTemplate factory("_2DTextureFactory");
  EXPECT_FALSE(factory.RequiresRegistration());
  EXPECT_EQ(factory.GetBindingTable().GetBindingCount(), 1u);
  // Three base parts open before the name, one level more than for the device.
  EXPECT_TRUE(InOrder(WriteXml(&factory),
                      {"<BaseType", "<BaseType", "<BaseType", "<Name",
                       "_2DTextureFactory", "</BaseType>"}));
  for (const std::unique_ptr<CComponent> &copy :
       {ReadText(WriteText(&factory)), ReadBinary(WriteBinary(&factory))}) {
    ASSERT_NE(dynamic_cast<CTemplate *>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetName(), "_2DTextureFactory");
    // Creating a context from the loaded copy shows that it still produces the template argument's
    // class. The caller owns the result, hence the unique_ptr.
    std::unique_ptr<CContext> context(copy->CreateContext());
    EXPECT_NE(dynamic_cast<CFake2DTextureFactoryContext *>(context.get()),
              nullptr);
  }
}

TEST(StageSetting, KeepsItsStageAndRoundTrips) {
  // The stage comes first and the component's name second; both are strings, so swapping them
  // would still compile.
  CStageSetting setting("Vertex", "Earliest");
  EXPECT_EQ(setting.GetEarliestStage(), "Vertex");
  EXPECT_FALSE(setting.RequiresRegistration());
  EXPECT_EQ(setting.GetBindingTable().GetBindingCount(), 0u);
  EXPECT_TRUE(InOrder(WriteXml(&setting),
                      {"<BaseType", "<Name", "Earliest", "</BaseType>",
                       "<EarliestStage", "Vertex", "</EarliestStage>"}));
  for (const std::unique_ptr<CComponent> &copy :
       {ReadText(WriteText(&setting)), ReadBinary(WriteBinary(&setting))}) {
    auto *read = dynamic_cast<CStageSetting *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Earliest");
    EXPECT_EQ(read->GetEarliestStage(), "Vertex");
  }
}

TEST(StageSetting, TheContextReadsTheStageOfItsComponent) {
  // A context with no component behind it must answer with an empty stage instead of failing.
  CStageSettingContext unset;
  EXPECT_EQ(unset.GetEarliestStage(), "");

  CRoot root("Root");
  root.AddChild(std::make_unique<CStageSetting>("Fragment", "Stage"));
  CContext *context =
      FindChildContext(root.GetRootContext(), "Stage", true, nullptr);
  auto *stage = dynamic_cast<CStageSettingContext *>(context);
  ASSERT_NE(stage, nullptr);
  // The stage is read only after this state is confirmed; full compilation is not needed for it.
  EXPECT_EQ(stage->RaiseState(ORVCS_DEPENDENCIES_COMPILED),
            ORVCS_DEPENDENCIES_COMPILED);
  EXPECT_EQ(stage->GetEarliestStage(), "Fragment");
}

} // namespace

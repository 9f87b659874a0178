// DeviceD3D9Test.cpp: the Direct3D 9 device component: its sample count,
// defaults, binding table, archive layout and registration.
#include "d3d9/DeviceD3D9.h"

#include "d3d9/BatchSetupFactoryContextD3D9.h"
#include "d3d9/GeometryFactoryContextD3D9.h"
#include "d3d9/RendererContextDataD3D9.h"
#include "d3d9/ShaderFactoryD3D9.h"
#include "d3d9/TextureFactoryContextD3D9.h"

#include "d3d9/OnDeviceResetCallbackD3D9.h"

#include "shader/DeclaratorContextHLSL.h"
#include "shader/Pipeline.h"
#include "shader/PipelineInput.h"

#include "persistence/Archive.h"
#include "persistence/RegisteredType.h"

#include "foundation/CausalException.h"
#include "foundation/TypeNames.h"

#include "tests/render/ArchiveRoundTrip.h"
#include "tests/render/BindingRows.h"
#include "tests/support/ContextTree.h"

#include <boost/serialization/extended_type_info_typeid.hpp>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using archivetest::InOrder;
using testsupport::ChildNames;

using ResetContext = CCallbackContext<DeviceResetFunction>;

// The enumerators have the values of their sample counts, except for the two below 2: NONE is 0
// and NONMASKABLE is 1, and both count as one sample. Code that uses the count therefore never
// meets a zero.
TEST(DeviceD3D9, MultiSampleCountIsOneBelowTwo) {
  const std::pair<D3DMULTISAMPLE_TYPE, std::uint32_t> cases[] = {
      {D3DMULTISAMPLE_NONE, 1},
      {D3DMULTISAMPLE_NONMASKABLE, 1},
      {D3DMULTISAMPLE_2_SAMPLES, 2},
      {D3DMULTISAMPLE_4_SAMPLES, 4},
      {D3DMULTISAMPLE_16_SAMPLES, 16}};
  for (const auto &[type, count] : cases) {
    CDeviceD3D9 device;
    device.MultiSampleType = type;
    EXPECT_EQ(device.GetMultiSampleCount(), count) << type;
  }
}

// The constructor that takes a name is the one for devices made by hand: it sets the defaults and
// also builds the child components that a working device needs.
TEST(DeviceD3D9, NamedConstructorSetsDefaultsAndBuildsThePipeline) {
  CDeviceD3D9 device("Device");
  EXPECT_EQ(device.GetName(), "Device");
  EXPECT_FALSE(device.ReferenceDevice);
  EXPECT_FALSE(device.DoublePrecisionAllowed);
  EXPECT_EQ(device.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_FALSE(device.FullScreenMode);
  // Zero in the resolution and the refresh rate means that the value is to be taken from the
  // display mode.
  EXPECT_EQ(device.FullScreenResolution, (SSize{0, 0}));
  EXPECT_EQ(device.FullScreenRefreshRate, 0u);
  EXPECT_TRUE(device.VSyncEnabled);
  EXPECT_TRUE(device.RequiresRegistration());
  EXPECT_FALSE(device.IsDefinitionParent());
  // The list is in ASCII order, in which the underscore comes after the capital letters, so both
  // texture factories stand last.
  EXPECT_EQ(ChildNames(device),
            (std::vector<std::string>{
                "BatchSetupFactory", "DefaultShaderPipeline", "GeometryFactory",
                "RendererFactory", "ShaderFactory", "VertexFormatFactory",
                "_2DTextureFactory", "_3DTextureFactory"}));
  // The names alone would not show that the Direct3D 9 variants were chosen, so the types of
  // several children are checked too.
  EXPECT_TRUE(dynamic_cast<CFactoryTemplate<CRendererFactoryContextD3D9> *>(
      FindChild(&device, "RendererFactory")));
  EXPECT_TRUE(FindShaderFactoryD3D9(device));
  EXPECT_TRUE(dynamic_cast<CFactoryTemplate<C2DTextureFactoryContextD3D9> *>(
      FindChild(&device, "_2DTextureFactory")));
  EXPECT_TRUE(dynamic_cast<CFactoryTemplate<C3DTextureFactoryContextD3D9> *>(
      FindChild(&device, "_3DTextureFactory")));
  EXPECT_TRUE(
      dynamic_cast<CPipeline *>(FindChild(&device, "DefaultShaderPipeline")));
  // The binding table inherits an entry of this name from CDevice, but the Direct3D 9 device
  // creates no child for it.
  EXPECT_EQ(FindChild(&device, "ComputeTaskFactory"), nullptr);
}

// The constructor without a name builds no children, because an archive brings them along when it
// is read. Building them here as well would leave a loaded device with two sets; the round trip
// further down compares the child names for that reason.
TEST(DeviceD3D9, ArchiveConstructorHasNoChildren) {
  const CDeviceD3D9 device;
  EXPECT_EQ(device.GetName(), "DeviceD3D9");
  EXPECT_FALSE(device.ReferenceDevice);
  EXPECT_FALSE(device.DoublePrecisionAllowed);
  EXPECT_EQ(device.MultiSampleType, D3DMULTISAMPLE_NONE);
  EXPECT_FALSE(device.FullScreenMode);
  EXPECT_TRUE(device.VSyncEnabled);
  EXPECT_TRUE(device.GetChildren().empty());
}

TEST(DeviceD3D9, BindingTableAddsTheOptionalResetCallback) {
  const CDeviceD3D9 device;
  const CDeviceD3D9::CDeviceTableD3D9 &table =
      CDeviceD3D9::GetStaticBindingTable();
  // Compared by address: the virtual call, even on a const device, has to give the one static
  // table and not a copy or the table of the base class.
  EXPECT_EQ(&device.GetBindingTable(), &table);
  EXPECT_EQ(table.GetBaseTable(), &CDevice::GetStaticBindingTable());
  // The ten bindings of CDevice take indices 0 to 9, so the single one added here gets index 10
  // and the total is 11.
  EXPECT_EQ(table.GetBaseBindingCount(), 10u);
  // An assertion and not an expectation, since rows[10] is read below and a shorter table would be
  // indexed past its end.
  ASSERT_EQ(table.GetBindingCount(), 11u);

  const std::vector<SBindingRow> rows = Rows(table);
  const std::vector<std::string> deviceNames = {"Window",
                                                "DefaultShaderPipeline",
                                                "RendererFactory",
                                                "_2DTextureFactory",
                                                "_3DTextureFactory",
                                                "GeometryFactory",
                                                "VertexFormatFactory",
                                                "ShaderFactory",
                                                "BatchSetupFactory",
                                                "ComputeTaskFactory"};
  // The inherited bindings have to keep both their names and their places, because an own binding
  // is numbered after them.
  for (std::size_t i = 0; i < deviceNames.size(); ++i)
    EXPECT_EQ(rows[i].Name, deviceNames[i]);
  EXPECT_EQ(table.OnDeviceReset.GetIndex(), 10u);
  EXPECT_EQ(rows[10].Name, "OnDeviceReset");
  // Optional, so a device with nothing bound here still meets its requirements. If something is
  // bound, it has to have reached the resolved state.
  EXPECT_TRUE(rows[10].Optional);
  EXPECT_EQ(rows[10].Required, ORVCS_RESOLVED);
  EXPECT_EQ(rows[10].Type,
            GetRuntimeClassName(typeid(ResetContext)) + " (optional)");
}

// A context of another class at "OnDeviceReset" is refused with the typed
// binding's text; the reset callback's own context is accepted.
TEST(DeviceD3D9, ResetBindingTakesOnlyResetCallbackContexts) {
  // The check is called on the binding directly, with no device tree around it, so only the type
  // test is exercised.
  const auto &binding = CDeviceD3D9::GetStaticBindingTable().OnDeviceReset;
  CDeviceD3D9 component("Device");
  const testsupport::ReleasedContext<> other(new CContext());
  ASSERT_TRUE(other->SetComponent(&component));
  const std::string required = GetRuntimeClassName(typeid(ResetContext));
  try {
    binding.CheckBoundContext(other.get());
    ADD_FAILURE() << "a plain context was accepted";
  } catch (const CCausalException &exception) {
    // The whole text is compared, cause included. The required type appears twice, but only the
    // first mention carries the " (optional)" suffix.
    EXPECT_EQ(exception.FormatCauses(),
              "The context bound to the binding OnDeviceReset does not match "
              "the type requirements: " +
                  required + " (optional)\nReason: The context " +
                  other->GetPathString() +
                  " is bound, but it has type class CContext, which is "
                  "incompatible with the required type " +
                  required + ".\n");
  }

  // The second half uses the context that the callback component creates itself, so it also shows
  // that this component and the binding agree on one context type.
  COnDeviceResetCallbackD3D9 callback;
  const testsupport::ReleasedContext<> own(callback.CreateContext());
  ASSERT_TRUE(own->SetComponent(&callback));
  EXPECT_NO_THROW(binding.CheckBoundContext(own.get()));
}

TEST(DeviceD3D9, ArchivesKeepTheFieldsInTheirOrder) {
  CDeviceD3D9 device("Device");
  // All five values differ from the defaults of the constructor, so a field that is lost in
  // writing or reading shows up as its default.
  device.FullScreenMode = true;
  device.VSyncEnabled = false;
  device.ReferenceDevice = true;
  device.DoublePrecisionAllowed = true;
  device.MultiSampleType = D3DMULTISAMPLE_16_SAMPLES;

  // The fields of the base class sit inside the BaseType element, ahead of the device's own three.
  // Bools are written as 0 or 1 and the sample type as its number, 16.
  EXPECT_TRUE(InOrder(archivetest::WriteXml(&device),
                      {"<BaseType", "<FullScreenMode>1</FullScreenMode>",
                       "<VSyncEnabled>0</VSyncEnabled>", "</BaseType>",
                       "<ReferenceDevice>1</ReferenceDevice>",
                       "<DoublePrecisionAllowed>1</DoublePrecisionAllowed>",
                       "<MultiSampleType>16</MultiSampleType>"}));

  // One copy comes from the XML form and one from the binary form; the same expectations hold for
  // both.
  for (const std::unique_ptr<CComponent> &copy :
       archivetest::ReadXmlAndBinary(device)) {
    auto *read = dynamic_cast<CDeviceD3D9 *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetName(), "Device");
    EXPECT_TRUE(read->FullScreenMode);
    EXPECT_FALSE(read->VSyncEnabled);
    EXPECT_TRUE(read->ReferenceDevice);
    EXPECT_TRUE(read->DoublePrecisionAllowed);
    EXPECT_EQ(read->MultiSampleType, D3DMULTISAMPLE_16_SAMPLES);
    // Equal lists mean that each child came back once: none was lost, and none was added by the
    // constructor on top of those in the archive.
    EXPECT_EQ(ChildNames(*read), ChildNames(device));
    EXPECT_TRUE(
        dynamic_cast<CPipeline *>(FindChild(read, "DefaultShaderPipeline")));
  }
}

// The device's own fields end the binary archive: one byte per bool, then
// the four bytes of the sample type.
TEST(DeviceD3D9, BinaryArchiveStoresOneByteBoolsAndAFourByteSampleType) {
  CDeviceD3D9 device;
  device.VSyncEnabled = false;
  device.ReferenceDevice = true;
  device.DoublePrecisionAllowed = false;
  // Four different bytes, so that a swapped order or a shortened field cannot go unnoticed. Stored
  // with the lowest byte first, the value reads 10, 02, 03, 04.
  device.MultiSampleType = static_cast<D3DMULTISAMPLE_TYPE>(0x04030210);
  const std::string bytes = archivetest::WriteBinary(&device);
  // Without seven bytes the subtraction below would wrap around and substr would throw.
  ASSERT_GE(bytes.size(), 7u);
  // The tail has one byte for VSyncEnabled, the last field of the base part, then ReferenceDevice,
  // DoublePrecisionAllowed and four bytes of sample type: 1 + 1 + 1 + 4 = 7. The length is passed
  // explicitly because the text starts with a zero byte and would otherwise count as empty.
  EXPECT_EQ(bytes.substr(bytes.size() - 7),
            std::string("\x00\x01\x00\x10\x02\x03\x04", 7));

  device.DoublePrecisionAllowed = true;
  const std::string changed = archivetest::WriteBinary(&device);
  ASSERT_EQ(changed.size(), bytes.size());
  // Four bytes of sample type follow the flag, so it is the fifth byte from the end. The equal
  // size checked before shows that a changed value moves nothing else.
  EXPECT_EQ(changed[bytes.size() - 5], '\x01');
}

// The key of a registered class, through Boost's type registry.
class CKeyLookup
    : public boost::serialization::typeid_system::extended_type_info_typeid_0 {
public:
  // Deriving from the Boost class gives access to its protected lookup function. The null key
  // keeps this helper from carrying a key of its own.
  CKeyLookup() : extended_type_info_typeid_0(nullptr) {}
  // A type that Boost does not know and a type known without a key both give an empty string; the
  // caller skips either.
  std::string KeyOf(const std::type_info &type) const {
    const auto *info = get_extended_type_info(type);
    return info && info->get_key() ? info->get_key() : "";
  }
  // These two complete the interface of the base class. The helper looks up keys and creates no
  // objects, so they do nothing.
  void *construct(unsigned int, ...) const override { return nullptr; }
  void destroy(void const *const) const override {}
};

TEST(DeviceD3D9, RegistersUnderItsClassNameAndNoKeyTwice) {
  // The key is the name under which an archive stores an object through a base pointer. Renaming a
  // class without keeping its key would make existing archives unreadable.
  EXPECT_STREQ(boost::serialization::guid<CDeviceD3D9>(), "CDeviceD3D9");
  EXPECT_STREQ(boost::serialization::guid<COnDeviceResetCallbackD3D9>(),
               "COnDeviceResetCallbackD3D9");

  // The template instances of the device's pipeline keep their keys.
  const std::pair<const char *, const char *> instances[] = {
      {boost::serialization::guid<
           CParameterDeclaratorTemplate<CDefineDeclaratorContextHLSL>>(),
       "CParameterDeclaratorTemplate<CDefineDeclaratorContextHLSL>"},
      {boost::serialization::guid<
           CParameterDeclaratorTemplate<CConstantDeclaratorContextHLSL>>(),
       "CParameterDeclaratorTemplate<CConstantDeclaratorContextHLSL>"},
      {boost::serialization::guid<
           CParameterDeclaratorTemplate<CSamplerDeclaratorContextHLSL>>(),
       "CParameterDeclaratorTemplate<CSamplerDeclaratorContextHLSL>"},
      {boost::serialization::guid<
           CParameterDeclaratorTemplate<CVertexDataDeclaratorContextHLSL>>(),
       "CParameterDeclaratorTemplate<CVertexDataDeclaratorContextHLSL>"},
      {boost::serialization::guid<
           CParameterDeclaratorTemplate<CInterpolatorDeclaratorContextHLSL>>(),
       "CParameterDeclaratorTemplate<CInterpolatorDeclaratorContextHLSL>"},
      {boost::serialization::guid<
           CPipelineInputTemplate<CDefineInputContext>>(),
       "CPipelineInputTemplate<CDefineInputContext>"},
      {boost::serialization::guid<
           CPipelineInputTemplate<CConstantInputContext>>(),
       "CPipelineInputTemplate<CConstantInputContext>"},
      {boost::serialization::guid<
           CPipelineInputTemplate<CSamplerInputContext>>(),
       "CPipelineInputTemplate<CSamplerInputContext>"},
      {boost::serialization::guid<
           CPipelineInputTemplate<CVertexInputContext>>(),
       "CPipelineInputTemplate<CVertexInputContext>"},
      {boost::serialization::guid<
           CFactoryTemplate<CRendererFactoryContextD3D9>>(),
       "CFactoryTemplate<CRendererFactoryContextD3D9>"},
      {boost::serialization::guid<
           CFactoryTemplate<CGeometryFactoryContextD3D9>>(),
       "CFactoryTemplate<CGeometryFactoryContextD3D9>"},
      {boost::serialization::guid<
           CFactoryTemplate<CVertexFormatFactoryContextD3D9>>(),
       "CFactoryTemplate<CVertexFormatFactoryContextD3D9>"},
      {boost::serialization::guid<
           CFactoryTemplate<CBatchSetupFactoryContextD3D9>>(),
       "CFactoryTemplate<CBatchSetupFactoryContextD3D9>"},
      {boost::serialization::guid<
           CFactoryTemplate<C2DTextureFactoryContextD3D9>>(),
       "CFactoryTemplate<C2DTextureFactoryContextD3D9>"},
      {boost::serialization::guid<
           CFactoryTemplate<C3DTextureFactoryContextD3D9>>(),
       "CFactoryTemplate<C3DTextureFactoryContextD3D9>"}};
  // The expected texts are written out in full, so a change in how the template names are built
  // cannot alter both sides of the comparison.
  for (const auto &[key, expected] : instances)
    EXPECT_STREQ(key, expected);

  const CKeyLookup lookup;
  std::map<std::string, int> keys;
  std::map<std::string, int> classes;
  for (const CRegisteredTypeBase *type : CRegisteredTypeBase::GetRegistry()) {
    // Counted by class name for every entry, with or without a key; the map then has one element
    // for each distinct class.
    ++classes[GetRuntimeClassName(type->GetRegisteredType())];
    // Classes registered without an export key have none.
    const std::string key = lookup.KeyOf(type->GetRegisteredType());
    if (!key.empty())
      ++keys[key];
  }
  // Equal sizes mean that no class name was entered twice: a second registration would raise a
  // count but add no element to the map.
  EXPECT_EQ(classes.size(), CRegisteredTypeBase::GetRegistry().size());
  for (const auto &[key, count] : keys)
    EXPECT_EQ(count, 1) << "key \"" << key << "\"";
  // count() on a map tells only whether the key is there. Together with the loop above, which
  // rules out repeated keys, it means that each of these is registered exactly once.
  EXPECT_EQ(keys.count("CDeviceD3D9"), 1u);
  EXPECT_EQ(keys.count("COnDeviceResetCallbackD3D9"), 1u);
  EXPECT_EQ(keys.count("CFactoryTemplate<C2DTextureFactoryContextD3D9>"), 1u);
  EXPECT_EQ(keys.count("CFactoryTemplate<C3DTextureFactoryContextD3D9>"), 1u);
}

} // namespace

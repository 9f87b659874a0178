// SamplerSettingTest.cpp: the sampler settings: defaults, copies, the
// sampler-setting mark and the archive layouts inside a batch setup.
#include "image/SamplerSetting.h"

#include "render/BatchSettingFactory.h"
#include "render/BatchSetup.h"

#include "framework/UpdateManager.h"

#include "tests/image/SamplerSettingText.h"
#include "tests/render/ArchiveRoundTrip.h"

#include <boost/archive/binary_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using archivetest::InOrder;
using imagetest::Describe;
using imagetest::DescribeSorted;

// Checks the sampler settings in two sets: the defaults that the factories make, and the values of
// OtherThanDefaults, in which a lost field can't pass for a default. Settings are compared through
// the texts of Describe, which hold the class and the fields. The fixture puts clones of the
// second set into a batch setup, whose XML layout and archive copies are then checked. Last, the
// sizes of binary archives are compared to fix the width of the fields.
template <class T>
using CFactory = CBatchSetupFactoryContext::CBatchSettingFactory<T>;

// One of each class with values other than the defaults.
std::vector<std::shared_ptr<CBatchSetting>> OtherThanDefaults() {
  // The three address modes differ from each other, as do the four border channels, so fields that
  // are swapped in a copy or an archive are noticed.
  return {std::make_shared<CTextureInterpolationSetting>(ORVTF_ANISOTROPIC,
                                                         ORVTF_POINT, 16),
          std::make_shared<CMipMapSetting>(ORVMM_LINEAR),
          std::make_shared<CTextureAddressSetting>(
              ORVTA_BORDER, ORVTA_MIRROR_ONCE, ORVTA_CLAMP,
              SColor128Bit{0.25f, 0.5f, 0.75f, 0.125f}),
          std::make_shared<CTextureThresholdSetting>(ORVTT_LESS),
          std::make_shared<CSRGBTextureSetting>(true)};
}

TEST(SamplerSetting, DefaultsCopiesAndTheSamplerMark) {
  const struct {
    std::shared_ptr<CBatchSetupFactoryContext::CBatchSettingFactoryBase>
        Factory;
    std::string Default;
  } cases[] = {
      {std::make_shared<CFactory<CTextureInterpolationSetting>>(),
       "Interpolation 1 1 1"},
      {std::make_shared<CFactory<CMipMapSetting>>(), "MipMap 1"},
      {std::make_shared<CFactory<CTextureAddressSetting>>(),
       "Address 0 0 0 (0 0 0 1)"},
      {std::make_shared<CFactory<CTextureThresholdSetting>>(), "Threshold 0"},
      {std::make_shared<CFactory<CSRGBTextureSetting>>(), "SRGB 0"},
  };
  for (const auto &c : cases) {
    // The factory returns a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<CBatchSetting> made(c.Factory->CreateDefaultSetting());
    ASSERT_NE(made, nullptr) << c.Default;
    // The numbers follow the field order in Describe: "Interpolation 1 1 1" is the minification
    // filter, the magnification filter and the maximum anisotropy.
    EXPECT_EQ(Describe(*made), c.Default);
    EXPECT_TRUE(made->IsSamplerSetting()) << c.Default;
  }

  // A copy has the class and every field, border channels included.
  for (const auto &setting : OtherThanDefaults()) {
    std::unique_ptr<CBatchSetting> copy(setting->Clone());
    // Clone must give an object of its own: a shared one would be deleted twice, by the unique_ptr
    // and by the list.
    ASSERT_NE(copy.get(), setting.get());
    EXPECT_EQ(typeid(*copy), typeid(*setting));
    EXPECT_EQ(Describe(*copy), Describe(*setting));
    EXPECT_TRUE(copy->IsSamplerSetting());
  }
}

// A setup holding one of each setting, other than the defaults.
class SamplerSettingArchive : public testing::Test {
protected:
  SamplerSettingArchive() : m_setup("Setup") {
    CUpdateScope scope;
    // The setup gets clones, because the originals belong to the shared pointers of a temporary
    // list.
    for (const auto &setting : OtherThanDefaults())
      m_setup.SetSetting(setting->Clone());
  }
  CBatchSetup m_setup;
};

TEST_F(SamplerSettingArchive, FieldsFollowTheBasePartsUnderTheirClassNames) {
  const std::string xml = archivetest::WriteXml(&m_setup);
  // The base parts are nested and both close before the first field, so a field written ahead of
  // its base part breaks the order.
  const std::vector<std::string> base = {"<CSamplerSetting", "<CBatchSetting",
                                         "</CBatchSetting>",
                                         "</CSamplerSetting>"};
  // Enum values are written as numbers. Floats appear in scientific notation, so 0.25 starts with
  // 2.5 and 0.125 with 1.25; only these leading digits are compared.
  const std::vector<std::vector<std::string>> fields = {
      {"<MinificationFilter>2</MinificationFilter>",
       "<MagnificationFilter>0</MagnificationFilter>",
       "<MaxAnisotropy>16</MaxAnisotropy>"},
      {"<Mode>2</Mode>"},
      {"<AddressModeU>3</AddressModeU>", "<AddressModeV>4</AddressModeV>",
       "<AddressModeW>2</AddressModeW>", "<BorderColor", "<r>2.5", "<g>5.0",
       "<b>7.5", "<a>1.25", "</BorderColor>"},
      {"<Mode>6</Mode>"},
      {"<UseSRGBTexture>1</UseSRGBTexture>"},
  };
  // The settings' entries, one per setting, in set order.
  std::vector<std::string> items;
  // Each piece runs from "<item " up to its closing tag. Starting the next search at at + 1 keeps
  // it from finding the same entry again.
  for (std::size_t at = xml.find("<item "); at != std::string::npos;
       at = xml.find("<item ", at + 1))
    items.push_back(xml.substr(at, xml.find("</item>", at) - at));
  ASSERT_EQ(items.size(), fields.size()) << xml;
  // The order of entries in the set is not fixed, so each field list may match any entry; the
  // count above rules out extra ones.
  for (const auto &each : fields) {
    std::vector<std::string> parts = base;
    parts.insert(parts.end(), each.begin(), each.end());
    bool found = false;
    for (const std::string &item : items)
      found = found || InOrder(item, parts);
    EXPECT_TRUE(found) << each.front() << "\n" << xml;
  }

  // The copies come from the text, XML and binary archives and from CloneComponent, and all four
  // must hold equal settings.
  for (const std::unique_ptr<CComponent> &copy :
       {archivetest::ReadText(archivetest::WriteText(&m_setup)),
        archivetest::ReadXml(xml),
        archivetest::ReadBinary(archivetest::WriteBinary(&m_setup)),
        std::unique_ptr<CComponent>(CloneComponent(&m_setup))}) {
    auto *read = dynamic_cast<CBatchSetup *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(DescribeSorted(read->GetSettings()),
              DescribeSorted(m_setup.GetSettings()));
  }
}

// The size of the binary archive of the setting written as an object.
template <class T> std::size_t BinarySize(const T &setting) {
  std::stringstream stream;
  {
    // Without the header the stream holds just the setting's own data. The archive is destroyed
    // before the size is taken, so that nothing is left unwritten in it.
    boost::archive::binary_oarchive archive(stream, boost::archive::no_header);
    archive << setting;
  }
  return stream.str().size();
}

TEST_F(SamplerSettingArchive, BinaryFieldsTakeFourBytesAndTheFlagOne) {
  // One four-byte field plus the class overhead is the yardstick. Three fields take 12 bytes,
  // hence mode + 8; a one-byte flag takes 3 bytes less than a four-byte field, hence mode - 3.
  const std::size_t mode = BinarySize(CMipMapSetting());
  EXPECT_EQ(BinarySize(CTextureThresholdSetting()), mode);
  EXPECT_EQ(BinarySize(CTextureInterpolationSetting()), mode + 8);
  EXPECT_EQ(BinarySize(CSRGBTextureSetting()), mode - 3);
}

} // namespace

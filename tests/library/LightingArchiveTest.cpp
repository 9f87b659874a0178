// LightingArchiveTest.cpp: deep copies and archives of the lighting,
// room, shader and medium classes.
#include "tests/library/support/TreeDump.h"
#include "tests/support/ComponentArchives.h"

#include "library/CombinedLight.h"
#include "library/CombinedLightDefinition.h"
#include "library/DirectionalLight.h"
#include "library/IdealSupportedBRDF.h"
#include "library/ParticipatingMedia.h"
#include "library/RadianceCombiner.h"
#include "library/Room.h"
#include "library/TNLShader.h"

#include "framework/Define.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

// Builds a visible room with a directional light and a combined light of two sources. It serves
// both as an archive row and as the subject of the field checks, which rely on the count of two
// and on the visible flag.
std::unique_ptr<CComponent> LitRoom() {
  auto room = std::make_unique<CRoom>("DefaultRoom");
  room->SetVisible();
  room->AddChild(std::make_unique<CDirectionalLight>(
      "DirectionalLight", std::array<float, 3>{0.0f, -0.6f, 0.8f},
      std::array<float, 4>{8.3f, 8.3f, 8.3f, 1.0f}));
  // Both paths are absolute and act here as plain data: the room is in no world, and it has no
  // child called SpotLight. Copying and archiving must keep the sources without resolving them.
  room->GetLightSource()->AddLightSource(
      CComponentPath("/World/DefaultRoom/DirectionalLight"));
  room->GetLightSource()->AddLightSource(
      CComponentPath("/World/DefaultRoom/SpotLight"));
  return room;
}

// Each row pairs a label with a factory that builds a new object on every call, so rows share no
// state. Counts and arguments vary on purpose: the combiner also appears with a count of 0, and
// the medium both with and without its values.
std::vector<librarytest::SArchiveRow> LightingRows() {
  return {
      {"IdealSupportedBRDF",
       [] {
         return std::make_unique<CIdealSupportedBRDF>("IdealSupportedBRDF");
       }},
      {"DirectionalLight",
       [] {
         return std::make_unique<CDirectionalLight>(
             "Sun", std::array<float, 3>{0.0f, -0.6f, 0.8f},
             std::array<float, 4>{8.3f, 8.3f, 8.3f, 1.0f});
       }},
      {"CombinedLight",
       [] {
         // The sources are added after construction, so this factory needs a body. As in LitRoom,
         // the paths need not lead anywhere.
         auto light = std::make_unique<CCombinedLight>("LightSource");
         light->AddLightSource(CComponentPath("/World/Sun"));
         light->AddLightSource(CComponentPath("/World/Spot"));
         return light;
       }},
      {"CombinedLightDefinition",
       [] { return std::make_unique<CCombinedLightDefinition>(3u, ""); }},
      {"RadianceCombiner",
       [] { return std::make_unique<CRadianceCombiner>(4u, ""); }},
      {"RadianceCombiner0",
       [] { return std::make_unique<CRadianceCombiner>(0u, ""); }},
      {"Room", LitRoom},
      {"TNLShader", [] { return std::make_unique<CTNLShader>("Material"); }},
      {"ParticipatingMedia name only",
       [] {
         return std::make_unique<CParticipatingMedia>("ParticipatingMedia");
       }},
      {"ParticipatingMedia",
       [] {
         return std::make_unique<CParticipatingMedia>(
             "ParticipatingMedia", 70.0f,
             std::array<float, 3>{0.5f, 0.5f, 0.5f});
       }},
  };
}

} // namespace

TEST(LightingArchives, DeepCopiesAndRoundTripsKeepClassAndChildren) {
  // A further class joins this check by getting a row in LightingRows.
  librarytest::ExpectRowsCopyAndRoundTrip(LightingRows());
}

TEST(LightingArchives, FieldsOfTheRoomAndTheCombinedLight) {
  const std::unique_ptr<CComponent> room = LitRoom();
  const std::string xml = testsupport::WriteXml(room.get());
  // This takes the first base element and the next line the last visible flag, so the comparison
  // below shows the room's own field written after base data.
  const std::size_t base = xml.find("<BaseType");
  const std::size_t visible = xml.rfind("<Visible>1</Visible>");
  ASSERT_NE(base, std::string::npos) << xml;
  ASSERT_NE(visible, std::string::npos) << xml;
  EXPECT_LT(base, visible);
  // The count is stored as a field of its own and matches the two AddLightSource calls in LitRoom.
  EXPECT_NE(xml.find("<nLightSource>2</nLightSource>"), std::string::npos)
      << xml;
  // The combined light and the directional light store no definition path.
  EXPECT_EQ(xml.find("/Definition/LightSource"), std::string::npos) << xml;

  // All three formats are written from the same room and must read back alike. The loop binds by
  // const reference because the list's elements are const and a unique_ptr cannot be copied.
  for (const auto &copy :
       {testsupport::ReadText(testsupport::WriteText(room.get())),
        testsupport::ReadBinary(testsupport::WriteBinary(room.get())),
        testsupport::ReadXml(xml)}) {
    const auto *read = dynamic_cast<const CRoom *>(copy.get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->IsVisible());
    ASSERT_NE(read->GetLightSource(), nullptr);
    EXPECT_EQ(read->GetLightSource()->GetLightSourceCount(), 2u);
    // The XML holds no such path, so after loading it has to be derived again from the restored
    // count: 2 gives CombinedLight2.
    EXPECT_EQ(read->GetLightSource()->GetPath().ToString(),
              "/Definition/LightSource/CombinedLight/CombinedLight2");
  }
  // The opposite flag needs its own round trip: a reader that set every room visible would pass
  // the loop above.
  const CRoom hidden("Hidden");
  const std::unique_ptr<CComponent> read =
      testsupport::ReadBinary(testsupport::WriteBinary(&hidden));
  // This assertion justifies the static_cast on the next line.
  ASSERT_NE(dynamic_cast<const CRoom *>(read.get()), nullptr);
  EXPECT_FALSE(static_cast<const CRoom *>(read.get())->IsVisible());
}

TEST(LightingArchives, TheShaderStoresItsPathAndTheMediumNothingOfItsOwn) {
  const CTNLShader shader("Material");
  EXPECT_NE(testsupport::WriteXml(&shader).find("/Definition/Shader/TNLShader"),
            std::string::npos);
  // Loading starts from the empty medium: the stored path is read back.
  const CParticipatingMedia medium("ParticipatingMedia");
  // The medium is built from its name alone, so the path checked below comes with the class or the
  // archive, not from an argument given here.
  const std::unique_ptr<CComponent> read =
      testsupport::ReadXml(testsupport::WriteXml(&medium));
  const auto *copy = dynamic_cast<const CParticipatingMedia *>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetPath().ToString(),
            "/Definition/ParticipatingMedia/ParticipatingMedia");
}

// The fixed float3 define: its key and the data it is constructed from.
TEST(LightingArchives, Float3DefineTravelsAsNameAndValue) {
  // The key is what Boost writes to identify the class behind a base pointer, so changing it would
  // make stored archives unreadable. It is spelled differently from the class name in the tree
  // dump at the end of this test.
  EXPECT_EQ(
      std::string(boost::serialization::guid<CDefine<CVectorValue<3, 4>>>()),
      "CDefine<CVectorValue<3,float>>");
  // Even a combiner with a count of 0 holds the NULL_RADIANCE define, which keeps the XML to be
  // searched small.
  const CRadianceCombiner combiner(0u, "");
  const std::string xml = testsupport::WriteXml(&combiner);
  // The define's element opens with its name and value, the data it is
  // constructed from, and has no fields after them.
  const std::size_t name = xml.find("<StandardString>NULL_RADIANCE<");
  ASSERT_NE(name, std::string::npos) << xml;
  // From the name, the search goes back to the nearest opening tag and then forward to the nearest
  // closing one. The substring runs from the opening tag up to, but not including, the closing
  // tag.
  const std::size_t open = xml.rfind("<Child0", name);
  ASSERT_NE(open, std::string::npos) << xml;
  const std::size_t close = xml.find("</Child0>", name);
  const std::string element = xml.substr(open, close - open);
  const std::size_t nameTag = element.find("<Name>");
  const std::size_t valueTag = element.find("<Value");
  ASSERT_NE(nameTag, std::string::npos) << element;
  ASSERT_NE(valueTag, std::string::npos) << element;
  // No base element may come before the value opens. An element without one passes too, since npos
  // is the largest size_t.
  EXPECT_GT(element.find("<BaseType"), valueTag);
  EXPECT_LT(nameTag, valueTag);
  // The first and last closing tags coincide, so the name is stored once and not repeated by a
  // base class.
  EXPECT_EQ(element.find("</Name>"), element.rfind("</Name>"));
  // Both sides give the position just past the last character that is neither tab nor newline.
  // Equality means that only the indentation before the cut-off closing tag follows the value.
  EXPECT_EQ(element.rfind("</Value>") + std::string("</Value>").size(),
            element.find_last_not_of("\t\n") + 1);
  const std::unique_ptr<CComponent> read = testsupport::ReadXml(xml);
  ASSERT_NE(read, nullptr);
  // The dump line joins path, class and value, so one comparison shows that all three survived the
  // reading.
  EXPECT_EQ(librarytest::FindLine(librarytest::DumpTree(*read),
                                  "Implementation/NULL_RADIANCE"),
            "Implementation/NULL_RADIANCE : class CDefine<CVectorValue<3u, "
            "4> > : float3(0.000000,0.000000,0.000000)");
}

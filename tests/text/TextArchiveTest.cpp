// TextArchiveTest.cpp: deep copies and archive layouts of the glyph image,
// the text block layout and its size, and their registrations.
#include "text/2DShader.h"
#include "text/AxisLabelGlyphLayout.h"
#include "text/AxisVertexSource.h"
#include "text/Domain.h"
#include "text/GlyphImage.h"
#include "text/GraphVertexSource.h"
#include "text/Plot.h"
#include "text/RasterizedImage.h"
#include "text/TextBlock.h"
#include "text/TextBlockGlyphLayout.h"
#include "text/TextBlockLayout.h"
#include "text/TextVertexSource.h"

#include "image/TexturePipeline.h"

#include "persistence/RegisteredType.h"

#include "foundation/CausalException.h"

#include "tests/image/ImageTestSupport.h"
#include "tests/render/ArchiveRoundTrip.h"

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace {

// The copies through a text archive, a binary archive and CloneComponent.
std::vector<std::unique_ptr<CComponent>> Copies(const CComponent &component) {
  std::vector<std::unique_ptr<CComponent>> copies;
  // Three independent copies are returned, so a test looping over them exercises text reading,
  // binary reading and cloning with the same expectations. The vector owns all three, and they
  // stay valid after the original is gone.
  copies.push_back(archivetest::ReadText(archivetest::WriteText(&component)));
  copies.push_back(
      archivetest::ReadBinary(archivetest::WriteBinary(&component)));
  copies.emplace_back(CloneComponent(&component));
  return copies;
}

// Compares the exact class through type_index, so an entry for a derived class does not count
// towards its base. Each comparison adds 0 or 1, which lets a class registered twice show up as 2
// instead of merely as found.
int RegistrationsOf(const std::type_info &type) {
  int count = 0;
  for (const CRegisteredTypeBase *entry : CRegisteredTypeBase::GetRegistry())
    count +=
        std::type_index(entry->GetRegisteredType()) == std::type_index(type);
  return count;
}

TEST(TextArchives, EachClassIsRegisteredOnce) {
  EXPECT_EQ(RegistrationsOf(typeid(CGlyphImage)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CTextBlockLayout)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CTextBlockLayoutSize)), 1);
  // A count of 0 is as deliberate as a count of 1: it pins that this class has no entry of its
  // own, and a newly added registration would fail here.
  EXPECT_EQ(RegistrationsOf(typeid(CRasterizedImage)), 0);
  EXPECT_EQ(RegistrationsOf(typeid(CTextBlockGlyphLayout)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CTextBlock)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(C2DShader)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CTextVertexSource)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CGlyphLayout)), 0);
  EXPECT_EQ(RegistrationsOf(typeid(CPlot)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CGraph)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CDomainSize)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CDomainTransform)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CAxisVertexSource)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CGraphVertexSource)), 1);
  EXPECT_EQ(RegistrationsOf(typeid(CAxisLabelGlyphLayout)), 1);
  // CDomain has no entry, and a plot that holds one cannot be cloned;
  // APlotWithItsDomainCannotBeCopied relies on that failure.
  EXPECT_EQ(RegistrationsOf(typeid(CDomain)), 0);
}

TEST(TextArchives, PlotClassesKeepTheirClassAndFields) {
  EXPECT_EQ(CAxisVertexSource().GetName(), "AxisVertexSource");
  EXPECT_EQ(CAxisLabelGlyphLayout().GetName(), "AxisLabelGlyphLayout");
  // These defaults matter below: the archived graph uses a different value for all three fields,
  // so a copy that kept its defaults could not pass.
  const CGraphVertexSource loaded;
  EXPECT_EQ(loaded.GetName(), "GraphVertexSource");
  EXPECT_EQ(loaded.LineWidth, 3.0f);
  EXPECT_EQ(loaded.SamplePerPixel, 1.0f);
  EXPECT_TRUE(loaded.UseTriangles);

  CGraphVertexSource graph("GraphVertexSource", 1.5f, 2.0f, false);
  // Adds a child named Domain that only stores a path. The graph has no parent here, so copying
  // has to carry the path without resolving it.
  graph.AddReferenceString("Domain", "Parent/Domain");
  // The expected order is the three nested base parts, then the name and child count, then the
  // class's own fields. Floats are written in scientific form with nine decimals, so 1.5f becomes
  // 1.500000000e+00, and false becomes 0.
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&graph),
      {"<BaseType", "<BaseType", "<BaseType", "<Name",
       "<StandardString>GraphVertexSource</StandardString>", "<ChildCount>1<",
       "<LineWidth>1.500000000e+00<", "<SamplePerPixel>2.000000000e+00<",
       "<UseTriangles>0<"}));
  for (const std::unique_ptr<CComponent> &copy : Copies(graph)) {
    const auto *read = dynamic_cast<const CGraphVertexSource *>(copy.get());
    // The fatal assertion ends the test on a wrong class, before the pointer is used below.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->LineWidth, 1.5f);
    EXPECT_EQ(read->SamplePerPixel, 2.0f);
    EXPECT_FALSE(read->UseTriangles);
    EXPECT_EQ(imagetest::ChildNames(*read), std::vector<std::string>{"Domain"});
  }

  // The plot gets no domain because one holding a CDomain fails to copy. With null, no Domain
  // child exists, and Origin is the only name the first case expects.
  const CPlot plot("Plot", nullptr, CVectorValue<2, 4>{3, 4});
  const CGraph graphInstance("Curve");
  const CDomainSize size("Size");
  const CDomainTransform transform("Transform");
  const CAxisVertexSource axes("Axes");
  const CAxisLabelGlyphLayout labels("Labels");
  // Each case carries its own predicate because dynamic_cast needs the class at compile time,
  // while the loop sees only CComponent pointers. The originals are locals declared above the
  // table, so the raw pointers outlive it.
  struct SCase {
    const CComponent *Original;
    std::function<bool(const CComponent *)> IsSameClass;
  };
  const SCase cases[] = {
      {&plot,
       [](const CComponent *c) {
         const auto *read = dynamic_cast<const CPlot *>(c);
         return read && imagetest::ChildNames(*read) ==
                            std::vector<std::string>{"Origin"};
       }},
      {&graphInstance,
       [](const CComponent *c) {
         const auto *read = dynamic_cast<const CGraph *>(c);
         // The path is not a constructor argument here, yet the copy must still report it, so this
         // checks more than the class.
         return read && read->GetPath().ToString() == "/Definition/Plot/Graph";
       }},
      {&size,
       [](const CComponent *c) {
         return dynamic_cast<const CDomainSize *>(c) != nullptr;
       }},
      {&transform,
       [](const CComponent *c) {
         return dynamic_cast<const CDomainTransform *>(c) != nullptr;
       }},
      {&axes,
       [](const CComponent *c) {
         return dynamic_cast<const CAxisVertexSource *>(c) != nullptr;
       }},
      {&labels,
       [](const CComponent *c) {
         return dynamic_cast<const CAxisLabelGlyphLayout *>(c) != nullptr;
       }},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Original->GetName());
    for (const std::unique_ptr<CComponent> &copy : Copies(*c.Original)) {
      EXPECT_TRUE(c.IsSameClass(copy.get()));
      // Names such as Axes and Labels differ from the default names checked at the top, so a copy
      // that was default-constructed and never filled would fail here.
      EXPECT_EQ(copy->GetName(), c.Original->GetName());
    }
  }
}

TEST(TextArchives, APlotWithItsDomainCannotBeCopied) {
  auto domain = std::make_unique<CDomain>("Domain");
  // A recognisable value, read back after the failed clone to show that the plot still holds the
  // same domain data.
  domain->XAxis.PixelLength = 300;
  // Ownership of the domain moves into the plot, so the local pointer is null from here on and the
  // domain has to be looked up as a child later.
  const CPlot plot("Plot", std::move(domain), CVectorValue<2, 4>{0, 0});
  try {
    std::unique_ptr<CComponent> copy(CloneComponent(&plot));
    // Reached only if cloning does not throw. Without it, a clone that succeeded would skip the
    // catch block and leave the exception checks unrun.
    ADD_FAILURE() << "copied";
  } catch (const CCausalException &exception) {
    // The formatted causes hold both levels of the failure: the component being serialized and,
    // beneath it, the child that caused it. Matching substrings leaves the path and the innermost
    // reason open.
    EXPECT_THAT(exception.FormatCauses(),
                ::testing::HasSubstr("Failed to serialize the component at "));
    EXPECT_THAT(exception.FormatCauses(),
                ::testing::HasSubstr("The following exception occurred while "
                                     "serializing the child named Domain:\n"));
  }
  // The failed clone must leave its source intact: both children are still attached, and the
  // domain keeps its length and its own two children.
  EXPECT_EQ(imagetest::ChildNames(plot),
            (std::vector<std::string>{"Domain", "Origin"}));
  const auto *kept = dynamic_cast<const CDomain *>(FindChild(&plot, "Domain"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->XAxis.PixelLength, 300u);
  EXPECT_EQ(imagetest::ChildNames(*kept),
            (std::vector<std::string>{"Size", "Transform"}));
}

TEST(TextArchives, LayoutsSourcesBlocksAndShadersKeepTheirClass) {
  EXPECT_EQ(CTextBlockGlyphLayout().GetName(), "TextBlockGlyphLayout");
  EXPECT_EQ(CTextVertexSource().GetName(), "TextVertexSource");

  CTextBlockGlyphLayout layout("GlyphLayout");
  // The texture is given as a path only, so nothing has to exist at /Engine/Glyphs for the layout
  // to be copied.
  layout.AddReferenceString("GlyphTexture", "/Engine/Glyphs");
  CTextVertexSource vertices("Vertices");
  vertices.AddReferenceString("GlyphLayout", "Parent/GlyphLayout");
  // The constructor itself builds the four children listed for this case in the table; the test
  // adds none by hand.
  const CTextBlock block("Hello", "Hello", "/Engine/Glyphs",
                         CVectorValue<2, 4>{4, 5}, SSize{300, 50}, 1);
  const C2DShader shader("Shader", "/Definition/Shader/_2DShader");
  struct SCase {
    const CComponent *Original;
    std::function<bool(const CComponent *)> IsSameClass;
    // Compared as a vector, so the order of the names counts as well as the set.
    std::vector<std::string> Children;
  };
  const SCase cases[] = {
      {&layout,
       [](const CComponent *c) {
         return dynamic_cast<const CTextBlockGlyphLayout *>(c) != nullptr;
       },
       {"GlyphTexture"}},
      {&vertices,
       [](const CComponent *c) {
         return dynamic_cast<const CTextVertexSource *>(c) != nullptr;
       },
       {"GlyphLayout"}},
      {&block,
       [](const CComponent *c) {
         const auto *read = dynamic_cast<const CTextBlock *>(c);
         return read &&
                read->GetPath().ToString() == "/Definition/Text/GlyphText";
       },
       {"GlyphTexture", "Text", "TextBlockLayout", "TextPosition"}},
      {&shader,
       [](const CComponent *c) {
         const auto *read = dynamic_cast<const C2DShader *>(c);
         // Beyond having a child named TexturePipeline, the copy must return a pipeline from its
         // accessor. The null checks come first, so a wrong class yields false instead of a crash.
         return read && read->GetTexturePipeline() &&
                read->GetPath().ToString() == "/Definition/Shader/_2DShader";
       },
       {"FragmentColor", "TexturePipeline",
        "UntransformedSpriteSpacePosition"}},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.Original->GetName());
    for (const std::unique_ptr<CComponent> &copy : Copies(*c.Original)) {
      // Fatal, unlike the plot loop, because the cast to a CParentComponent reference below cannot
      // give null: it would throw std::bad_cast on an unsuitable class.
      ASSERT_TRUE(c.IsSameClass(copy.get()));
      EXPECT_EQ(copy->GetName(), c.Original->GetName());
      EXPECT_EQ(
          imagetest::ChildNames(dynamic_cast<const CParentComponent &>(*copy)),
          c.Children);
    }
  }
}

TEST(TextArchives, GlyphImagesKeepEveryField) {
  // Width and height differ so that swapping them would be noticed. The character set is the
  // letter a followed by the two UTF-8 bytes of U+00E9, which takes a non-ASCII string through
  // every copy.
  CGlyphImage image("Glyphs", 14.5f, SSize{72, 120}, L"Fonts/Font.ttf",
                    CComponentPath("/Resource/Fonts"), "a\xC3\xA9");
  image.FontFaceIndex = 2;
  // The archive writes this number in decimal: 0x2603 is 2 * 4096 + 6 * 256 + 3 = 9731, the value
  // expected in the XML below.
  image.DefaultCharacter = 0x2603;
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&image),
      {"<BaseType", "<BaseType", "<BaseType", "<BaseType", "<Name",
       "<StandardString>Glyphs</StandardString>", "<ChildCount>1<", "<Child0",
       "<DotsPerInch", "<Width>72<", "<Height>120<",
       "<FontSize>1.450000000e+01<", "<FontFaceIndex>2<", "<CharacterSet>",
       "<DefaultCharacter>9731<"}));

  for (const std::unique_ptr<CComponent> &copy : Copies(image)) {
    const auto *glyphs = dynamic_cast<const CGlyphImage *>(copy.get());
    ASSERT_TRUE(glyphs);
    EXPECT_EQ(glyphs->GetName(), "Glyphs");
    EXPECT_EQ(glyphs->DotsPerInch, (SSize{72, 120}));
    EXPECT_EQ(glyphs->FontSize, 14.5f);
    EXPECT_EQ(glyphs->FontFaceIndex, 2u);
    EXPECT_EQ(glyphs->CharacterSet, "a\xC3\xA9");
    EXPECT_EQ(glyphs->DefaultCharacter, 0x2603u);
    // The font path given to the constructor ends up in a child stream named FontFile, the single
    // child counted in the XML. The directory is a reference held by that stream, not by the
    // image.
    const auto *stream =
        dynamic_cast<const CFileStream<1> *>(FindChild(glyphs, "FontFile"));
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetFilePath(), boost::filesystem::path("Fonts/Font.ttf"));
    EXPECT_EQ(imagetest::ReferencePath(*stream, "Directory"),
              "/Resource/Fonts");
  }
}

TEST(TextArchives, TextBlockLayoutsKeepFieldsAndChildren) {
  CTextBlockLayout layout("Layout", SSize{640, 48}, 2);
  // The constructor takes neither of these two fields, so they are set by hand to values other
  // than their defaults of true and 0. The offset -0.75 is exact in binary, which keeps the
  // equality check below exact.
  layout.UseAbsoluteOffset = false;
  layout.OffsetY = -0.75f;
  // The constructor has already added Size, so this stream becomes the second child and is written
  // as Child1.
  layout.AddChild(std::make_unique<CInputStringStream>("Text", "Hi"));
  // Children are expected ahead of the layout's own fields, with the target size as a nested width
  // and height.
  EXPECT_TRUE(archivetest::InOrder(
      archivetest::WriteXml(&layout),
      {"<BaseType", "<BaseType", "<Name",
       "<StandardString>Layout</StandardString>", "<ChildCount>2<", "<Child0",
       "<StandardString>Size</StandardString>", "<Child1",
       "<StandardString>Text</StandardString>", "<TargetSize", "<Width>640<",
       "<Height>48<", "<Alignment>2<", "<UseAbsoluteOffset>0<",
       "<OffsetY>-7.500000000e-01<"}));

  for (const std::unique_ptr<CComponent> &copy : Copies(layout)) {
    const auto *read = dynamic_cast<const CTextBlockLayout *>(copy.get());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetName(), "Layout");
    EXPECT_EQ(read->TargetSize, (SSize{640, 48}));
    EXPECT_EQ(read->Alignment, 2);
    EXPECT_FALSE(read->UseAbsoluteOffset);
    EXPECT_EQ(read->OffsetY, -0.75f);
    EXPECT_EQ(imagetest::ChildNames(*read),
              (std::vector<std::string>{"Size", "Text"}));
    // A default-constructed layout has no children, so this one has to arrive with the copied
    // data, and as its own class rather than a base.
    EXPECT_TRUE(dynamic_cast<CTextBlockLayoutSize *>(FindChild(read, "Size")));
    const auto *text =
        dynamic_cast<const CInputStringStream *>(FindChild(read, "Text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetString(), "Hi");
  }

  // The size alone.
  const CTextBlockLayoutSize size("Size");
  // No field of its own is expected here, just the nested base parts and the name, so the class
  // and name are all there is to compare in the copies.
  EXPECT_TRUE(
      archivetest::InOrder(archivetest::WriteXml(&size),
                           {"<BaseType", "<BaseType", "<BaseType", "<BaseType",
                            "<Name", "<StandardString>Size</StandardString>"}));
  for (const std::unique_ptr<CComponent> &copy : Copies(size)) {
    ASSERT_TRUE(dynamic_cast<CTextBlockLayoutSize *>(copy.get()));
    EXPECT_EQ(copy->GetName(), "Size");
  }
}

} // namespace

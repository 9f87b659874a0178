// ArchiveVectorBoundsTest.cpp: every class with vector fields reads them
// bounded in each input archive kind: a stored count of 2^30 entries runs
// into the end of the archive and fails with the bounded reader's error,
// instead of Boost's reader sizing the vector by the count first.
#include "d3d11/DeviceD3D11.h"

#include "model/AnimationImage.h"

#include "geometry/VertexFormat.h"

#include "function/FXFile.h"

#include "application/WindowApplication.h"

#include "tests/support/ComponentArchives.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Each row's vector holds this many entries, a count that no other field
// of its archive holds where a count could be.
constexpr int kEntries = 7;

std::unique_ptr<CComponent> ParsedFile(const std::string &text) {
  auto file = std::make_unique<CFXFile>();
  ParseFXFile(*file, text);
  return file;
}

// kEntries copies of the line, "@" replaced by the index.
std::string Lines(const std::string &line, const std::string &separator) {
  std::string text;
  for (int i = 0; i < kEntries; ++i) {
    std::string each = line;
    each.replace(each.find('@'), 1, std::to_string(i));
    text += (i ? separator : "") + each;
  }
  return text;
}

TEST(ArchiveVectorBounds, HugeCountsFailInEveryClass) {
  const struct {
    const char *label; // the class and its vector field
    std::function<std::unique_ptr<CComponent>()> make;
  } rows[] = {
      {"Direct3D 11 device, vTextureSampleCountQuality",
       [] {
         auto device = std::make_unique<CDeviceD3D11>("Device");
         device->vTextureSampleCountQuality.assign(kEntries, 0x11111111u);
         return device;
       }},
      {"window application, StoredSettings",
       [] {
         auto application = std::make_unique<CWindowApplication>();
         application->StoredSettings.assign(kEntries, 3);
         return application;
       }},
      {"animation image, vTransformation",
       [] {
         auto image = std::make_unique<CAnimationImage>("Animation");
         for (int i = 0; i < kEntries; ++i)
           image->AddTransformation("T" + std::to_string(i), CMatrix4x4());
         return image;
       }},
      {"vertex format, DeclarationList",
       [] {
         auto format = std::make_unique<CVertexFormat>("Format");
         for (int i = 0; i < kEntries; ++i)
           format->AddDeclaration(
               CVertexDataDeclaration(0, "M" + std::to_string(i), ""));
         return format;
       }},
      {"effect file, IncludeList",
       [] {
         return ParsedFile(Lines("#include <I@.fx>", "\n") +
                           "\nvoid F(out float4 c) { c = 2; }\n");
       }},
      {"structure, vMember",
       [] {
         return ParsedFile("struct S { " + Lines("float m@;", " ") + " };\n");
       }},
      {"function implementation, vParameter",
       [] {
         return ParsedFile("void F(" + Lines("float p@", ", ") + ") {}\n");
       }},
      {"function code, vParameterDefault",
       [] {
         return ParsedFile("void F(" + Lines("float p@ = 1", ", ") + ") {}\n");
       }},
  };
  const std::string claim = " ends inside a list, which claims 1073741824 "
                            "entries.";
  const std::string kinds[] = {"The binary archive", "The text archive",
                               "The polymorphic binary archive"};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.label);
    const std::unique_ptr<CComponent> component = row.make();
    const std::vector<std::set<std::string>> errors =
        testsupport::ReadWithHugeCounts(component.get(), kEntries);
    ASSERT_EQ(errors.size(), 3u);
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(kinds[kind]);
      // A component may add its own causes around the bounded reader's
      // error; other places holding the number fail in their own ways,
      // none by allocating what it claims.
      bool bounded = false;
      for (const std::string &error : errors[kind]) {
        bounded =
            bounded || error.find(kinds[kind] + claim) != std::string::npos;
        EXPECT_EQ(error.find("bad_alloc"), std::string::npos) << error;
      }
      EXPECT_TRUE(bounded) << testing::PrintToString(errors[kind]);
    }
  }
}

} // namespace

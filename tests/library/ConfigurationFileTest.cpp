// ConfigurationFileTest.cpp: the options of the configuration file read
// into the application data object.
#include "tests/support/LogCapture.h"

#include "library/ApplicationData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// A relative path, so the file lands in the working directory of the test run. The name is also
// part of the expected warnings.
const char *const kPath = "ShadowSettings.cfg";

// The fields ReadConfigurationFile sets.
struct SOptions {
  SSize OutputSize;
  std::uint32_t nMultisampleCount;
  float UIScale;
  std::uint32_t nFullscreenMode;
  bool bDirect3D11;
  bool bVSync;

  // Takes a snapshot of the options. pRoot is left out because it is not an option of the file.
  explicit SOptions(const CApplicationData &data)
      : OutputSize(data.OutputSize), nMultisampleCount(data.nMultisampleCount),
        UIScale(data.UIScale), nFullscreenMode(data.nFullscreenMode),
        bDirect3D11(data.bDirect3D11), bVSync(data.bVSync) {}
  // Compares member by member, the float included, so UIScale must match exactly.
  bool operator==(const SOptions &) const = default;
};

// GoogleTest uses this operator to print both sides when a comparison of SOptions fails.
std::ostream &operator<<(std::ostream &stream, const SOptions &options) {
  return stream << options.OutputSize.Width << " x "
                << options.OutputSize.Height << ", "
                << options.nMultisampleCount << " samples, scale "
                << options.UIScale << ", mode " << options.nFullscreenMode
                << (options.bDirect3D11 ? ", Direct3D 11" : ", Direct3D 9")
                << (options.bVSync ? ", vsync on" : ", vsync off");
}

// One file and its outcome: Change is applied to a fresh data object to give the expected options,
// and Messages lists the warnings in the order in which they are logged. Result stays true for
// files with refused values, since a warning does not make the reading fail.
struct SCase {
  const char *Name;
  // No file at all when empty.
  std::optional<std::string> Content;
  // What the case changes in the defaults.
  std::function<void(CApplicationData &)> Change;
  std::vector<std::string> Messages;
  bool Result = true;
};

// The expected warning for a name that is not an option. Capitals count, so Output_Width is
// reported here, and the value is not judged at all.
std::string Unknown(int line, const std::string &name) {
  return std::string("* Warning: Encountered an unknown option in ") + kPath +
         ", line " + std::to_string(line) + ": " + name;
}

// The text is expected as it appears in the log, with control bytes and backslashes already
// escaped by the caller.
std::string Stray(int line, const std::string &text) {
  return std::string("* Warning: Encountered a line without an option in ") +
         kPath + ", line " + std::to_string(line) + ": \"" + text +
         "\"; a line holds \"option = value\", a comment after # or ;, or "
         "nothing.";
}

// Doubles as a marker: Refused compares its range with this text to choose the wording.
const char *const kSampleCounts = "0, 1, 2, 4 or 8";

// The warning for a refused value on the line; the option takes its
// default `kept`. `range` is "<min> to <max>" or the list of values.
std::string Refused(bool number, int line, const std::string &name,
                    const std::string &value, const std::string &range,
                    int kept) {
  // The sample counts are a list, not an interval, so they go into the message as they are; other
  // ranges get the words in front, as in "a whole number from 0 to 1".
  const std::string values =
      range == kSampleCounts ? range : "a whole number from " + range;
  return std::string("* Warning: Encountered ") +
         (number ? "an out-of-range" : "an invalid") + " value in " + kPath +
         ", line " + std::to_string(line) + ": " + name + " = \"" + value +
         "\"; the option takes " + values + " and takes its default " +
         std::to_string(kept) + ".";
}

// For values made of digits alone whose number is not accepted, such as 0 for a width, 3 for the
// sample count, or a number too large for 32 bits.
std::string OutOfRange(int line, const std::string &name,
                       const std::string &value, const std::string &range,
                       int kept) {
  return Refused(true, line, name, value, range, kept);
}

// For values that are not plain digits: empty, with a sign, with a decimal point or with trailing
// letters. So -5 is invalid rather than out of range.
std::string Invalid(int line, const std::string &name, const std::string &value,
                    const std::string &range, int kept) {
  return Refused(false, line, name, value, range, kept);
}

// For cases that must end with the defaults, either because the file sets nothing or because what
// it sets is refused.
const auto kNothing = [](CApplicationData &) {};

// Options are taken in file order and each refused one logs its own warning. With the sample
// counts 4, 3, 8, 5, 16, 32 and 2 there are four warnings, for 3, 5, 16 and 32, and the result is
// 2. A refusal also discards an earlier accepted value: 4 followed by 3 ends at the default 1.
// Leading zeros do not matter, so a long run of zeros before an 8 still reads as 8.
const SCase kCases[] = {
    {"empty file", "", kNothing, {}},
    {"spaces and tabs",
     "output_width \t=\t 640\noutput_height=480  ",
     [](CApplicationData &d) {
       // Blanks and tabs around the sign are optional, and the last line needs no line end.
       d.OutputSize = SSize{640, 480};
     },
     {}},
    {"colon in place of the sign or none",
     "vsync : 0\nbackend:0\noutput_width: 800\noutput_height 600\n",
     kNothing,
     {Stray(1, "vsync : 0"), Stray(2, "backend:0"),
      Stray(3, "output_width: 800"), Stray(4, "output_height 600")}},
    {"comments, blanks and line ends",
     "# sizes\r\n  ; more\r\n\t \r\noutput_width = 640\r\n\r\n",
     [](CApplicationData &d) { d.OutputSize.Width = 640; },
     {}},
    {"control bytes are escaped",
     std::string("\x01\x7f\xff\\ x\nvsync = \x1b[0m", 19),
     kNothing,
     {Stray(1, "\\x01\\x7F\\xFF\\x5C x"),
      Invalid(2, "vsync", "\\x1B[0m", "0 to 1", 1)}},
    {"negative and signed values",
     "output_width = -5\noutput_height = +7",
     kNothing,
     {Invalid(1, "output_width", "-5", "1 to 16384", 1024),
      Invalid(2, "output_height", "+7", "1 to 16384", 768)}},
    {"trailing characters",
     "output_width = 1024\noutput_height = 7x68\n",
     kNothing,
     {Invalid(2, "output_height", "7x68", "1 to 16384", 768)}},
    {"no number",
     "\n\nvsync = off\nbackend =\n",
     kNothing,
     {Invalid(3, "vsync", "off", "0 to 1", 1),
      Invalid(4, "backend", "", "0 to 1", 1)}},
    {"sizes the device cannot take",
     "output_width = 0\noutput_height = 4000000000\nmultisample_count = "
     "4294967295",
     kNothing,
     {OutOfRange(1, "output_width", "0", "1 to 16384", 1024),
      OutOfRange(2, "output_height", "4000000000", "1 to 16384", 768),
      OutOfRange(3, "multisample_count", "4294967295", kSampleCounts, 1)}},
    {"sample counts the device cannot take",
     "multisample_count = 4\nmultisample_count = 3\nmultisample_count = 8\n"
     "multisample_count = 5\nmultisample_count = 16\nmultisample_count = "
     "32\nmultisample_count = 2",
     [](CApplicationData &d) { d.nMultisampleCount = 2; },
     {OutOfRange(2, "multisample_count", "3", kSampleCounts, 1),
      OutOfRange(4, "multisample_count", "5", kSampleCounts, 1),
      OutOfRange(5, "multisample_count", "16", kSampleCounts, 1),
      OutOfRange(6, "multisample_count", "32", kSampleCounts, 1)}},
    {"a refused value takes the default, not the value before",
     "multisample_count = 4\nmultisample_count = 3\noutput_width = 800\n"
     "output_width = 0",
     kNothing,
     {OutOfRange(2, "multisample_count", "3", kSampleCounts, 1),
      OutOfRange(4, "output_width", "0", "1 to 16384", 1024)}},
    {"a long value is shortened",
     "ui_scale_percent = " + std::string(50, '7'),
     kNothing,
     {OutOfRange(1, "ui_scale_percent", std::string(40, '7') + "...",
                 "1 to 1000", 100)}},
    {"hash and semicolon disable nothing",
     "#vsync = 0\n;fullscreen_mode = 1",
     [](CApplicationData &d) {
       // An option written directly after # or ; still takes effect and logs nothing; only the
       // rest of such a line, when it holds no option, passes as a comment.
       d.bVSync = false;
       d.nFullscreenMode = 1;
     },
     {}},
    {"glued letters",
     "xoutput_width = 5\noutput_height = 6",
     [](CApplicationData &d) { d.OutputSize.Height = 6; },
     {Unknown(1, "xoutput_width")}},
    {"capitals",
     "Output_Width = 5\nVSYNC = 0",
     kNothing,
     {Unknown(1, "Output_Width"), Unknown(2, "VSYNC")}},
    {"decimal point",
     "output_width = 12.5",
     kNothing,
     {Invalid(1, "output_width", "12.5", "1 to 16384", 1024)}},
    {"vsync 2",
     "vsync = 0 vsync = 2",
     kNothing,
     {OutOfRange(1, "vsync", "2", "0 to 1", 1)}},
    {"vsync 0", "vsync = 0", [](CApplicationData &d) { d.bVSync = false; }, {}},
    {"backend 0",
     "backend = 0",
     [](CApplicationData &d) { d.bDirect3D11 = false; },
     {}},
    {"backend 7",
     "backend = 0\nbackend = 7",
     kNothing,
     {OutOfRange(2, "backend", "7", "0 to 1", 1)}},
    {"ui scale 150",
     "ui_scale_percent = 150",
     [](CApplicationData &d) { d.UIScale = 1.5f; },
     {}},
    {"ui scale 0",
     "ui_scale_percent = 0",
     kNothing,
     {OutOfRange(1, "ui_scale_percent", "0", "1 to 1000", 100)}},
    {"a later value wins",
     "multisample_count = 2\nmultisample_count = 4",
     [](CApplicationData &d) { d.nMultisampleCount = 4; },
     {}},
    {"unknown fullscreen mode",
     "fullscreen_mode = 5",
     kNothing,
     {OutOfRange(1, "fullscreen_mode", "5", "0 to 2", 0)}},
    {"largest sizes",
     "output_width = 16384\noutput_height=16384\nmultisample_count=8\n"
     "ui_scale_percent=1000",
     [](CApplicationData &d) {
       // The upper limits themselves are accepted: 16384 for both sizes, 8 samples and 1000
       // percent, which becomes a scale of 10.
       d.OutputSize = SSize{16384, 16384};
       d.nMultisampleCount = 8;
       d.UIScale = 10.0f;
     },
     {}},
    {"out of range",
     "output_width = 4294967296\nmultisample_count = "
     "000000000000000000000000000000000000008\noutput_height "
     "= 99999999999999999999999999999999",
     [](CApplicationData &d) { d.nMultisampleCount = 8; },
     {OutOfRange(1, "output_width", "4294967296", "1 to 16384", 1024),
      OutOfRange(3, "output_height", "99999999999999999999999999999999",
                 "1 to 16384", 768)}},
    {"unknown name with a huge value",
     "frame_rate = 99999999999999999999",
     kNothing,
     {Unknown(1, "frame_rate")}},
    {"every option",
     "output_width=800 output_height=600 multisample_count=8 "
     "fullscreen_mode=2 vsync=0 backend=0 ui_scale_percent=75",
     [](CApplicationData &d) {
       // One line may hold several options with blanks between them. The scale is the percentage
       // divided by 100, so 75 gives 0.75, which a float holds exactly.
       d.OutputSize = SSize{800, 600};
       d.nMultisampleCount = 8;
       d.nFullscreenMode = 2;
       d.bVSync = false;
       d.bDirect3D11 = false;
       d.UIScale = 0.75f;
     },
     {}},
};

// Adds nothing to the log capture; it gives the tests below their own suite name.
class ConfigurationFile : public testsupport::LogCaptureTest {};

} // namespace

TEST_F(ConfigurationFile, DefaultsOfTheDataObject) {
  // These are the same defaults that the warnings in the table name as the value taken, with the
  // scale of 1 written there as 100 percent. A changed default has to be changed in both places.
  const CApplicationData data;
  EXPECT_EQ(data.pRoot, nullptr);
  EXPECT_EQ(data.OutputSize.Width, 1024u);
  EXPECT_EQ(data.OutputSize.Height, 768u);
  EXPECT_EQ(data.nMultisampleCount, 1u);
  EXPECT_EQ(data.UIScale, 1.0f);
  EXPECT_EQ(data.nFullscreenMode, 0u);
  EXPECT_TRUE(data.bDirect3D11);
  EXPECT_TRUE(data.bVSync);
}

TEST_F(ConfigurationFile, TableOfCases) {
  for (const SCase &c : kCases) {
    SCOPED_TRACE(c.Name);
    // Removes the file of the previous case, so that a case without content really finds none. A
    // file that does not exist is no error here.
    std::filesystem::remove(kPath);
    if (c.Content) {
      // Binary mode keeps the line ends and control bytes of the case as written. The inner block
      // closes the file, and so flushes it, before it is read.
      std::ofstream file(kPath, std::ios::binary);
      file << *c.Content;
    }
    // The log keeps growing over the cases of this one test, so each case compares only the
    // messages added after this count.
    const std::size_t before = Log().Messages().size();
    CApplicationData data;
    CApplicationData expected;
    // Both objects start from the defaults, so an option the case does not mention must still have
    // its default after the reading.
    c.Change(expected);
    EXPECT_EQ(ReadConfigurationFile(data, kPath), c.Result);
    EXPECT_EQ(SOptions(data), SOptions(expected));
    const std::vector<std::string> all = Log().Messages();
    // The whole slice is compared, so a missing, extra or reordered warning fails the case.
    EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()),
              c.Messages);
  }
}

TEST_F(ConfigurationFile, MissingFileKeepsTheDefaultsWithAPlainMessage) {
  CApplicationData data;
  // A value other than the default, which is 1, shows that a failed load leaves the data alone;
  // with the default here, a reset would go unnoticed.
  data.nMultisampleCount = 4;
  const SOptions before(data);
  EXPECT_FALSE(ReadConfigurationFile(data, "NoSuchFile.cfg"));
  EXPECT_EQ(SOptions(data), before);
  const std::vector<std::string> messages = Log().Messages();
  // Stops the test when the count differs, since the lines below index into the messages.
  ASSERT_EQ(messages.size(), 2u);
  // A plain message: no level word in front.
  EXPECT_EQ(messages[0], "Failed to load the configuration file. The "
                         "exception is:");
  // The system's reason, without the stream library's words.
  EXPECT_EQ(messages[1], "NoSuchFile.cfg: No such file or directory.");
  // The failure is only logged; no message box is raised for a missing file.
  EXPECT_TRUE(Log().Boxes().empty());
}

TEST_F(ConfigurationFile, DirectoryCannotBeRead) {
  // Does not fail when the folder is left over from an earlier run.
  std::filesystem::create_directory("Folder.cfg");
  CApplicationData data;
  EXPECT_FALSE(ReadConfigurationFile(data, "Folder.cfg"));
  // As with a missing file, the options stay as they were before the call, here the defaults.
  EXPECT_EQ(SOptions(data), SOptions(CApplicationData()));
  const std::vector<std::string> messages = Log().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Failed to load the configuration file. The "
                         "exception is:");
  // Reading a folder fails without a word from the stream: the reason says
  // what is in the file's place.
  EXPECT_EQ(messages[1], "Folder.cfg is a folder, not a file.");
}

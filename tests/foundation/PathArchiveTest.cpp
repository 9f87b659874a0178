// PathArchiveTest.cpp: the archive layouts of paths: the text form as the
// CString "PathString", read back by parsing.
#include "foundation/ComponentPath.h"

#include "persistence/Archive.h"
#include "persistence/String.h"

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/serialization/tracking.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Written like a CComponentPath whose stored text is given freely: its part
// "BaseType" holds the CString "PathString". Tracked like the registered
// path class.
struct SPathTextImage {
  struct SBase {
    CString Text;
    template <class Archive>
    void serialize(Archive &archive, const unsigned int) {
      archive &boost::serialization::make_nvp("PathString", Text);
    }
  } Base;
  template <class Archive>
  void serialize(Archive &archive, const unsigned int) {
    archive &boost::serialization::make_nvp("BaseType", Base);
  }
};

} // namespace

// Tracking puts object ids into the archive, so the image must be tracked too, or its text would
// differ from that of a path. The macro specialises a Boost template and has to stand outside the
// unnamed namespace, which therefore closes above and opens again below.
BOOST_CLASS_TRACKING(SPathTextImage, boost::serialization::track_always)

namespace {

template <class T> std::string Write(const T &value) {
  std::stringstream stream;
  {
    // The archive has to be destroyed before the text is taken, since it may still write to the
    // stream while it closes; hence the inner block.
    boost::archive::polymorphic_text_oarchive output(stream);
    // The base reference selects the polymorphic interface instead of the concrete archive type.
    boost::archive::polymorphic_oarchive &archive = output;
    archive << boost::serialization::make_nvp("Path", value);
  }
  return stream.str();
}

void Read(const std::string &text, CComponentPath &path) {
  std::stringstream stream(text);
  boost::archive::polymorphic_text_iarchive input(stream);
  boost::archive::polymorphic_iarchive &archive = input;
  archive >> boost::serialization::make_nvp("Path", path);
}

TEST(PathArchive, StoredTextReadsBack) {
  for (const char *text :
       {"", "/", "/Definition/Model", "Parent/Parent/ShaderOutput", "X"}) {
    SCOPED_TRACE(text);
    const CComponentPath path(text);
    const std::string stream = Write(path);
    // The stream holds the text form.
    EXPECT_EQ(stream, Write(SPathTextImage{{CString(text)}}));
    // The path starts out with other elements, so the empty text also shows that reading replaces
    // them.
    CComponentPath read("Previous/Content");
    Read(stream, read);
    EXPECT_EQ(read.ToString(), text);
    EXPECT_EQ(read, path);
  }
  CComponentPath root("Previous");
  // A lone slash reads back as absolute with no elements, even into a path that was relative
  // before.
  Read(Write(CComponentPath("/")), root);
  EXPECT_TRUE(root.IsAbsolute());
  EXPECT_TRUE(root.GetElements().empty());
}

TEST(PathArchive, TextThatIsNoPathLeavesThePath) {
  for (const char *text : {"Engine/", "/a//b", "1x", "a b"}) {
    SCOPED_TRACE(text);
    CComponentPath read("/Kept/Path");
    // The image can carry text that the parser refuses. Read then returns normally and the old
    // path stays.
    Read(Write(SPathTextImage{{CString(text)}}), read);
    EXPECT_EQ(read.ToString(), "/Kept/Path");
  }
}

TEST(PathArchive, BinaryRoundTrip) {
  const CComponentPath path("/Engine/Application");
  std::stringstream stream;
  {
    // As in Write, the output archive is closed before the stream is used again.
    boost::archive::binary_oarchive output(stream);
    output << path;
  }
  boost::archive::binary_iarchive input(stream);
  CComponentPath read;
  input >> read;
  EXPECT_EQ(read, path);
}

} // namespace

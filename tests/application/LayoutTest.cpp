// LayoutTest.cpp: the application shell's classes copied through archives,
// their export keys and the names they are constructed with on load.
#include "application/Application.h"
#include "application/FilePathArchive.h"
#include "application/PointArchive.h"
#include "application/Stream.h"
#include "application/Window.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

// Sends components and plain values through archives and checks that what comes back equals what
// went in. Copy clones a component through its CComponent base and casts the clone back to the
// static type, so one call tests both the restored type and, in the caller, the restored fields. A
// failed cast is recorded as a failure and returned as null, which is why callers assert the
// pointer before they read from it. The export keys are compared as literal strings, and the point
// and path go through a text archive directly, without a component around them.
template <class T> std::unique_ptr<T> Copy(const T &component) {
  std::unique_ptr<CComponent> copy(CloneComponent(&component));
  T *typed = dynamic_cast<T *>(copy.get());
  EXPECT_TRUE(typed) << typeid(component).name();
  // Both pointers refer to one object, so ownership moves to the result only when the cast
  // succeeded. After a failed cast the clone stays with its first owner and is deleted on return.
  if (typed)
    copy.release();
  return std::unique_ptr<T>(typed);
}

TEST(Layouts, AWindowKeepsItsFiveFields) {
  CWindow window("Main", "Title text", SSize{800, 600}, SPoint{-5, 7});
  // Neighbouring values differ (800 and 600, -5 and 7, 3 and 2), so fields restored in swapped
  // order fail the comparisons.
  window.SetStyle(3);
  window.SetSizeMode(2);
  auto copy = Copy(window);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetName(), "Main");
  EXPECT_EQ(copy->GetTitle(), "Title text");
  EXPECT_EQ(copy->GetClientAreaSize(), (SSize{800, 600}));
  EXPECT_EQ(copy->GetWindowLeftTop(), (SPoint{-5, 7}));
  EXPECT_EQ(copy->GetStyle(), 3);
  EXPECT_EQ(copy->GetSizeMode(), 2);
}

TEST(Layouts, ShellComponentsCopyWithTheirFields) {
  auto manager = Copy(CWindowManager("Manager"));
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->GetName(), "Manager");

  auto application = Copy(CApplication("App"));
  ASSERT_TRUE(application);
  EXPECT_EQ(application->GetName(), "App");

  auto callback = Copy(CEndApplicationCallback("Closed"));
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->GetName(), "Closed");
  EXPECT_EQ(callback->GetCallable(), &CEndApplicationCallback::EndApplication);

  EXPECT_TRUE(Copy(CWorkingDirectory("Work")));
  // The blank in the path would cut the value short if strings were read only up to white space;
  // the line break in the text below tests the same.
  auto subdirectory = Copy(CSubdirectory("Fonts", "Fonts/Sub dir"));
  ASSERT_TRUE(subdirectory);
  EXPECT_EQ(subdirectory->GetSubdirectoryPath().string(), "Fonts/Sub dir");

  auto input = Copy(CFileStream<1>("In", "a/b.txt"));
  ASSERT_TRUE(input);
  EXPECT_EQ(input->GetFilePath().string(), "a/b.txt");
  auto output = Copy(CFileStream<2>("Out", "c.png"));
  ASSERT_TRUE(output);
  EXPECT_EQ(output->GetFilePath().string(), "c.png");
  auto both = Copy(CFileStream<3>("Both", ""));
  ASSERT_TRUE(both);
  EXPECT_TRUE(both->GetFilePath().empty());

  auto text = Copy(CInputStringStream("Text", "line one\nline two"));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GetString(), "line one\nline two");
}

TEST(Layouts, ExportKeys) {
  using boost::serialization::guid;
  EXPECT_STREQ(guid<CFileStream<1>>(), "CInputFileStream");
  EXPECT_STREQ(guid<CFileStream<2>>(), "COutputFileStream");
  EXPECT_STREQ(guid<CFileStream<3>>(), "CInputOutputFileStream");
  EXPECT_STREQ(guid<CInputStringStream>(), "CInputStringStream");
  EXPECT_STREQ(guid<CWindow>(), "CWindow");
  EXPECT_STREQ(guid<CWindowManager>(), "CWindowManager");
  EXPECT_STREQ(guid<CWorkingDirectory>(), "CWorkingDirectory");
  EXPECT_STREQ(guid<CSubdirectory>(), "CSubdirectory");
  EXPECT_STREQ(guid<CEndApplicationCallback>(), "CEndApplicationCallback");
  // This class has no key, so guid gives a null pointer, which is compared as a pointer and not as
  // text.
  EXPECT_EQ(guid<CApplication>(), nullptr);
}

TEST(Layouts, PointsAndPathsInATextArchive) {
  std::stringstream stream;
  {
    // The inner scope destroys the output archive before the stream is read, so everything it
    // writes is complete by then.
    boost::archive::text_oarchive out(stream);
    const SPoint point{-3, 4};
    const boost::filesystem::path path("Data/a.txt");
    out << point << path;
  }
  boost::archive::text_iarchive in(stream);
  SPoint point;
  boost::filesystem::path path;
  in >> point >> path;
  EXPECT_EQ(point, (SPoint{-3, 4}));
  EXPECT_EQ(path.string(), "Data/a.txt");
}

} // namespace

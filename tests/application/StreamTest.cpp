// StreamTest.cpp: files opened through directory chains in a temporary
// directory, the three stream kinds, path changes, string streams and the
// output file resource.
#include "application/Stream.h"
#include "application/FileResource.h"

#include "tests/application/AppTestSupport.h"
#include "tests/support/ContextTree.h"

#include "foundation/CausalException.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

namespace {

using apptest::Add;
using apptest::ContextAs;
using apptest::MakeContextAs;

using apptest::ReadFile;

// The 2 is the stream kind: the child "File" that the base class makes is a CFileStream<2>, the
// kind that writes.
class CTestFileOutput : public CFileResource<CParentComponent, 2> {
public:
  CTestFileOutput(const std::string &name, const boost::filesystem::path &path)
      : CFileResource<CParentComponent, 2>(name, path) {}
};

// /Resource with the working directory and the subdirectory "Data" bound
// to it.
class Streams : public apptest::HeadlessTest {
protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    root = std::make_unique<CRoot>("Root");
    // Held to the end of SetUp(), so the directories and the reference between them are all in
    // place when the scope closes.
    CUpdateScope scope;
    resource = Add(*root, std::make_unique<CPlainParentComponent>("Resource"));
    Add(*resource, std::make_unique<CWorkingDirectory>());
    auto data = std::make_unique<CSubdirectory>("Data", "Data");
    // "WorkingDirectory" is the name that the component added above gives itself; its constructor
    // is passed none.
    data->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    Add(*resource, std::move(data));
  }
  void TearDown() override {
    // The tree goes first, while what the base fixture set up for it is still there.
    root.reset();
    HeadlessTest::TearDown();
  }
  // N is the stream kind: 1 reads, 2 writes, 3 asks for both. The path is relative to the named
  // directory, which has to be a child of /Resource.
  template <int N>
  CFileStream<N> *AddStream(const std::string &name, const std::string &path,
                            const std::string &directory = "Data") {
    CUpdateScope scope;
    auto stream = std::make_unique<CFileStream<N>>(name, path);
    stream->AddReferenceString("Directory", "/Resource/" + directory);
    return Add(*resource, std::move(stream));
  }

  std::unique_ptr<CRoot> root;
  CPlainParentComponent *resource = nullptr;
};

TEST_F(Streams, ReadThroughASubdirectory) {
  std::filesystem::create_directory("Data");
  apptest::WriteFile("Data/a.txt", "hello");
  AddStream<1>("A", "a.txt");
  auto *context = MakeContextAs<CFileStreamContext<1>>(*root, "/Resource/A");
  ASSERT_TRUE(context);
  // Making the context opens nothing. The file is opened by the lock, so there is no stream before
  // it.
  EXPECT_LT(context->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(context->GetStream(), nullptr);

  // ReleaseContextLock() sets the pointer it is given to null. It gets this second pointer so that
  // context can still be asked afterwards.
  CLockableContext *guard = context;
  context->Lock();
  ASSERT_TRUE(context->GetStream());
  std::string text;
  *context->GetStream() >> text;
  EXPECT_EQ(text, "hello");
  ReleaseContextLock(guard);
  EXPECT_EQ(guard, nullptr);
  // The lock just released was the last one, and the stream is closed along with it.
  EXPECT_EQ(context->GetStream(), nullptr);
  // The pointer is null by now, so this second release must do nothing.
  ReleaseContextLock(guard);
}

TEST_F(Streams, AMissingFileNamesTheJoinedPath) {
  AddStream<1>("A", "a.txt");
  auto *context = MakeContextAs<CFileStreamContext<1>>(*root, "/Resource/A");
  ASSERT_TRUE(context);
  // LockFailure() locks the context, expects that to fail and hands back the text of the causes.
  const std::string causes = testsupport::LockFailure(context);
  const std::string first = "Failed to open the file at path \"Data/a.txt\" "
                            "for reading.\nReason: The exception is:\nNo such "
                            "file or directory\n";
  EXPECT_NE(causes.find(first), std::string::npos) << causes;
  // The stream's exception says nothing of why: the system's reason stands
  // in its place.
  EXPECT_EQ(causes.find("basic_ios"), std::string::npos) << causes;
  EXPECT_EQ(causes.find("iostream error"), std::string::npos) << causes;
  // A failed lock must not stay counted; otherwise the context would seem locked with no stream
  // behind it.
  EXPECT_EQ(context->GetLockCount(), 0u);
  EXPECT_EQ(context->GetStream(), nullptr);
}

// A path that came from a file (a texture named in a model) reaches the
// message with its control bytes escaped.
TEST_F(Streams, AMissingFileNamedWithControlBytesIsEscaped) {
  // The hex escape ends at the bracket, which is no hex digit, so the name starts with the single
  // byte 0x1B followed by "[7mX.png".
  AddStream<1>("E", "\x1b[7mX.png", "WorkingDirectory");
  auto *context = MakeContextAs<CFileStreamContext<1>>(*root, "/Resource/E");
  ASSERT_TRUE(context);
  const std::string causes = testsupport::LockFailure(context);
  // The doubled backslash asks for the four characters \x1B in the message, in place of the one
  // byte.
  EXPECT_NE(causes.find("Failed to open the file at path \"\\x1B[7mX.png\" "
                        "for reading."),
            std::string::npos)
      << causes;
  // The whole chain of causes is searched, as the path could also appear unescaped in a later
  // cause.
  EXPECT_EQ(causes.find('\x1b'), std::string::npos);
}

// Only regular files are read: a FIFO would block the open, a device such
// as /dev/zero never ends (also through a link), a directory holds nothing.
TEST_F(Streams, WhatIsNoRegularFileIsRefusedByItsType) {
  std::filesystem::create_directories("Data/Folder");
  // Both names are cleared first because mkfifo and create_symlink fail on a name that exists.
  // Removing a file that is not there is no error.
  std::filesystem::remove("Data/Pipe");
  std::filesystem::remove("Data/Zero.png");
  ASSERT_EQ(::mkfifo("Data/Pipe", 0600), 0);
  // The name looks like an image and the link itself is no device, so the check has to follow the
  // link to see what stands behind it.
  std::filesystem::create_symlink("/dev/zero", "Data/Zero.png");
  const struct {
    const char *name;
    const char *path;
    const char *kind;
  } cases[] = {{"Pipe", "Pipe", "a FIFO"},
               {"Zero", "Zero.png", "a device"},
               {"Folder", "Folder", "a directory"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    AddStream<1>(c.name, c.path);
    auto *context = MakeContextAs<CFileStreamContext<1>>(
        *root, std::string("/Resource/") + c.name);
    ASSERT_TRUE(context);
    // Opening a FIFO for reading normally waits for a writer, and reading /dev/zero has no end.
    // The time limit shows that the type was checked before either could happen. The steady clock
    // is not moved by changes of the system time.
    const auto start = std::chrono::steady_clock::now();
    const std::string causes = testsupport::LockFailure(context);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                            start)
                  .count(),
              1.0);
    // For the first case the expected text is: Failed to open the file at path "Data/Pipe" for
    // reading, with the reason that it is not a regular file but a FIFO.
    EXPECT_NE(causes.find("Failed to open the file at path \"Data/" +
                          std::string(c.path) +
                          "\" for reading.\nReason: It is not a regular file "
                          "but " +
                          c.kind + "."),
              std::string::npos)
        << causes;
  }
}

TEST_F(Streams, ReadingAndWritingAtOnceNeverOpens) {
  apptest::WriteFile("c.txt", "c");
  AddStream<3>("C", "c.txt", "WorkingDirectory");
  auto *context = MakeContextAs<CFileStreamContext<3>>(*root, "/Resource/C");
  ASSERT_TRUE(context);
  EXPECT_NE(testsupport::LockFailure(context).find(
                "Failed to open the file at path \"c.txt\" for reading and "
                "writing.\nReason: Files can be opened for reading or for "
                "writing, but not for both at the same time.\n"),
            std::string::npos);
  // The content is intact, so the refusal comes before any open that would have truncated the
  // file.
  EXPECT_EQ(ReadFile("c.txt"), "c");
}

TEST_F(Streams, WritingTruncatesAndAnEqualPathKeepsTheStream) {
  std::filesystem::create_directory("Data");
  // The old content is there to make the truncation visible.
  apptest::WriteFile("Data/b.txt", "old content");
  CFileStream<2> *stream = AddStream<2>("B", "b.txt");
  auto *context = MakeContextAs<CFileStreamContext<2>>(*root, "/Resource/B");
  ASSERT_TRUE(context);
  context->Lock();
  ASSERT_TRUE(context->GetStream());
  // The file is already empty although nothing has been written: the lock itself truncates it.
  EXPECT_EQ(ReadFile("Data/b.txt"), "");
  std::ostream *open = context->GetStream();
  // Setting the same path again must not lower the context. That would close the stream under the
  // lock, and the pointer kept in open would dangle when it is written through below.
  stream->SetFilePath("b.txt");
  EXPECT_EQ(context->GetState(), ORVCS_COMPILED);
  EXPECT_EQ(context->GetStream(), open);
  *open << "new";
  context->Unlock();
  // The text is read back after the unlock, since it may sit in the stream's buffer until the file
  // is closed.
  EXPECT_EQ(ReadFile("Data/b.txt"), "new");

  // Another path opens the other file at the next lock.
  stream->SetFilePath("other.txt");
  EXPECT_EQ(stream->GetFilePath(), boost::filesystem::path("other.txt"));
  context->Lock();
  // Nothing is written this time; that the file exists is enough to show that the lock opened the
  // new path.
  EXPECT_TRUE(std::filesystem::exists("Data/other.txt"));
  context->Unlock();
  EXPECT_EQ(GetBoundFileStream2(context), stream);
  // The context of /Resource belongs to another class of component, so the lookup gives null
  // rather than a wrongly cast pointer.
  EXPECT_EQ(GetBoundFileStream2(testsupport::FindContextAt(*root, "/Resource")),
            nullptr);
  EXPECT_EQ(GetBoundFileStream2(nullptr), nullptr);
}

TEST_F(Streams, AnEmptyStringStreamIsAtItsEnd) {
  CInputStringStream *text = nullptr;
  {
    CUpdateScope scope;
    text = Add(*resource, std::make_unique<CInputStringStream>("Text"));
  }
  auto *context =
      MakeContextAs<CInputStringStreamContext>(*root, "/Resource/Text");
  ASSERT_TRUE(context);
  // No string has been set yet. The lock must still provide a stream, one whose first peek meets
  // the end.
  context->Lock();
  ASSERT_TRUE(context->GetStream());
  EXPECT_EQ(context->GetStream()->peek(), std::char_traits<char>::eof());
  context->Unlock();
  // The string is changed between two locks, and the next lock has to read from the new one, not
  // from the exhausted stream.
  text->SetString("abc");
  context->Lock();
  std::string read;
  *context->GetStream() >> read;
  EXPECT_EQ(read, "abc");
  context->Unlock();
}

TEST_F(Streams, AnOutputFileResourceWritesThroughItsParentsDirectory) {
  CTestFileOutput *output = nullptr;
  {
    CUpdateScope scope;
    auto made = std::make_unique<CTestFileOutput>("Output", "out.txt");
    // The directory is set on the resource and not on its "File" child; the child reaches it
    // through its parent.
    made->AddReferenceString("Directory", "/Resource/WorkingDirectory");
    output = Add(*resource, std::move(made));
  }
  auto *file = dynamic_cast<CFileStream<2> *>(FindChild(output, "File"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetFilePath(), boost::filesystem::path("out.txt"));
  EXPECT_TRUE(FindChild(file, "Base0"));
  EXPECT_TRUE(FindChild(output, "Base0"));
  // The table is shared by the whole class: the instance must return this same object, not a copy.
  const auto &table = CTestFileOutput::GetStaticBindingTable();
  EXPECT_EQ(&output->GetBindingTable(), &table);
  EXPECT_EQ(table.GetBindingCount(), 1u);
  EXPECT_EQ(table.File.GetName(), "File");
  EXPECT_FALSE(table.File.IsOptional());
  EXPECT_EQ(table.File.GetRequiredState(), ORVCS_RESOLVED);
  EXPECT_TRUE(table.File.PropagatesChanges());

  CContext *outputContext =
      testsupport::FindContextAt(*root, "/Resource/Output");
  ASSERT_TRUE(outputContext);
  // The bound contexts are looked up after the context has been raised to ORVCS_RESOLVED, the
  // state in which its bindings are resolved.
  outputContext->RaiseState(ORVCS_RESOLVED);
  ASSERT_TRUE(outputContext);
  // The binding's index is its position in the list of bound contexts. at() throws if the list is
  // too short, where [] would read past its end.
  auto *fileContext = dynamic_cast<CFileStreamContext<2> *>(
      outputContext->GetBoundContexts().at(table.File.GetIndex()));
  ASSERT_TRUE(fileContext);
  fileContext->Lock();
  *fileContext->GetStream() << "written";
  fileContext->Unlock();
  EXPECT_EQ(ReadFile("out.txt"), "written");

  // An empty path makes no "File" child at all, while "Base0" does not depend on the path.
  CTestFileOutput empty("Empty", "");
  EXPECT_EQ(FindChild(&empty, "File"), nullptr);
  EXPECT_TRUE(FindChild(&empty, "Base0"));
}

TEST(FilePaths, FixedPaths) {
  // The comparison is of the text itself, so another separator or letter case would fail as well.
  EXPECT_EQ(MakeLightingShaderPath().string(), "Shaders/Lighting.fx");
  EXPECT_EQ(MakeParticipatingMediaShaderPath().string(),
            "Shaders/ParticipatingMedia.fx");
  EXPECT_EQ(MakeShadowMapHistoryPath().string(),
            "Output/DirectionalLightShadowMap.tif");
}

} // namespace

// Stream.h: stream components, which name a file (or hold a text), and
// their lockable contexts, which hold the open standard stream while they
// are compiled.
#ifndef GV_APPLICATION_STREAM_H
#define GV_APPLICATION_STREAM_H

#include "application/Directory.h"

#include "framework/LockableContext.h"

#include <boost/filesystem/path.hpp>

#include <iosfwd>
#include <memory>
#include <string>

// The standard stream of each stream kind: 1 input, 2 output, 3 both.
template <int N> struct SStreamKind;
template <> struct SStreamKind<1> { typedef std::istream Stream; };
template <> struct SStreamKind<2> { typedef std::ostream Stream; };
template <> struct SStreamKind<3> { typedef std::iostream Stream; };

// Abstract base of the stream components of kind N. Archives hold the
// CParentComponent part as "BaseType".
template <int N> class CStream : public CParentComponent {
public:
  ~CStream() override = 0;

protected:
  explicit CStream(const std::string &name) : CParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

template <int N> CStream<N>::~CStream() = default;

// Abstract base of the stream contexts of kind N: the stream is owned and
// exists only while the context is compiled. Made unlocked: users lock it
// to open the stream and unlock it to close it.
template <int N> class CStreamContext : public CLockableContext {
public:
  typedef typename SStreamKind<N>::Stream CStandardStream;

  ~CStreamContext() override = 0;

  // Deletes the stream.
  void DoDecompile() override { m_pStream.reset(); }

  // The open stream; null while the context is not compiled.
  CStandardStream *GetStream() const { return m_pStream.get(); }

protected:
  std::unique_ptr<CStandardStream> m_pStream;
};

template <int N> CStreamContext<N>::~CStreamContext() = default;

// A file relative to the directory bound at "Directory": kind 1 is read,
// kind 2 written (truncated), kind 3 never opens. Archives hold "BaseType"
// (the CStream<N> part) and "FilePath".
template <int N> class CFileStream : public CStream<N> {
public:
  class CFileStreamTable : public CBindingTable {
  public:
    CFileStreamTable() : Directory("Directory", false, ORVCS_COMPILED, false) {
      AddBinding(&Directory);
    }
    CTypedBinding<CDirectoryBaseContext, CComponent> Directory;
  };

  explicit CFileStream(const std::string &name = "FileStream",
                       const boost::filesystem::path &filePath = {});
  ~CFileStream() override;

  static CFileStreamTable &GetStaticBindingTable();
  const CBindingTable &GetBindingTable() const override;
  // A new CFileStreamContext<N>.
  CContext *CreateContext() override;

  const boost::filesystem::path &GetFilePath() const { return m_filePath; }
  // A different path is stored and the component marked changed, so that
  // a compiled context closes the old file and opens the new one when it
  // compiles again; an equal path changes nothing.
  void SetFilePath(const boost::filesystem::path &filePath);

private:
  GV_DECLARE_SERIALIZE();

  boost::filesystem::path m_filePath;
};

// Opens the component's file through the bound directory context.
template <int N> class CFileStreamContext : public CStreamContext<N> {
public:
  ~CFileStreamContext() override;

  // Throws the directory's CCausalException when the file does not open.
  bool DoCompile() override;
};

// A text read as an input stream. Archives hold "BaseType" (the CStream<1>
// part) and "String".
class CInputStringStream : public CStream<1> {
public:
  explicit CInputStringStream(const std::string &name = "InputStringStream",
                              const std::string &text = "");
  ~CInputStringStream() override;

  // A new CInputStringStreamContext.
  CContext *CreateContext() override;

  const std::string &GetString() const { return m_string; }
  // A different text is stored and the component marked changed; the
  // stream reads it once its context has compiled again.
  void SetString(const std::string &text);

private:
  GV_DECLARE_SERIALIZE();

  std::string m_string;
};

GV_EXPORT_KEY(CInputStringStream)

// An input string stream over a copy of the component's text.
class CInputStringStreamContext : public CStreamContext<1> {
public:
  ~CInputStringStreamContext() override;

  bool DoCompile() override;
};

// The guard of a stream user: a locked context is unlocked and the guard
// cleared; an empty guard does nothing.
void ReleaseContextLock(CLockableContext *&lockedContext);

// The context's component as an output file stream; null when the context
// has no component or another one.
CFileStream<2> *GetBoundFileStream2(const CContext *context);

extern template class CStream<1>;
extern template class CStream<2>;
extern template class CStream<3>;
extern template class CStreamContext<1>;
extern template class CStreamContext<2>;
extern template class CStreamContext<3>;
extern template class CFileStream<1>;
extern template class CFileStream<2>;
extern template class CFileStream<3>;
extern template class CFileStreamContext<1>;
extern template class CFileStreamContext<2>;
extern template class CFileStreamContext<3>;

BOOST_CLASS_EXPORT_KEY2(CFileStream<1>, "CInputFileStream")
BOOST_CLASS_EXPORT_KEY2(CFileStream<2>, "COutputFileStream")
BOOST_CLASS_EXPORT_KEY2(CFileStream<3>, "CInputOutputFileStream")

#endif

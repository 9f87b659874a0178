// Stream.cpp: stream components and contexts, their three file kinds and
// the string stream.
#include "application/Stream.h"

#include "application/FilePathArchive.h"

#include "framework/BoundContext.h"
#include "framework/ComponentArchive.h"

#include "persistence/ArchiveBounds.h"

#include <sstream>

// ---- CStream<N> ----

template <int N>
template <class Archive>
void CStream<N>::serialize(Archive &archive, const unsigned int /*version*/) {
  // The names and their order are part of the archive layout; changing them would break the
  // reading of archives already written. The base class part comes first here and in the other
  // serialize methods.
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CParentComponent>(*this));
}

// ---- CFileStream<N> ----

template <int N>
CFileStream<N>::CFileStream(const std::string &name,
                            const boost::filesystem::path &filePath)
    : CStream<N>(name), m_filePath(filePath) {}

template <int N> CFileStream<N>::~CFileStream() = default;

template <int N>
typename CFileStream<N>::CFileStreamTable &
CFileStream<N>::GetStaticBindingTable() {
  // Each N has its own table, built on first use and shared by all streams of that kind. DoCompile
  // uses its Directory entry to find the bound directory.
  static CFileStreamTable table;
  return table;
}

template <int N> const CBindingTable &CFileStream<N>::GetBindingTable() const {
  return GetStaticBindingTable();
}

template <int N> CContext *CFileStream<N>::CreateContext() {
  return new CFileStreamContext<N>();
}

// Setting the path it already has returns early, so it does not count as a change.
template <int N>
void CFileStream<N>::SetFilePath(const boost::filesystem::path &filePath) {
  if (filePath == m_filePath)
    return;
  m_filePath = filePath;
  this->MarkChanged();
}

template <int N>
template <class Archive>
void CFileStream<N>::serialize(Archive &archive,
                               const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CStream<N>>(*this));
  archive &boost::serialization::make_nvp("FilePath", m_filePath);
}

// ---- CFileStreamContext<N> ----

template <int N> CFileStreamContext<N>::~CFileStreamContext() = default;

// Opens the stream's path through the bound directory, with N choosing reading (1), writing (2) or
// both (3). It fails without a file stream component, without a directory, or when the directory
// returns no stream.
template <int N> bool CFileStreamContext<N>::DoCompile() {
  // The old stream is destroyed before anything else, so its file is closed before the same path
  // may be opened again, and a failed compile leaves no stale stream behind.
  this->m_pStream.reset();
  // The component is asked for only once the state says that one is set; the cast then also turns
  // away a stream of another kind.
  auto *stream = dynamic_cast<CFileStream<N> *>(
      this->GetState() >= ORVCS_COMPONENT_SET ? this->GetComponent() : nullptr);
  auto *directory = GetBoundContextAs<CDirectoryBaseContext>(
      this, CFileStream<N>::GetStaticBindingTable().Directory);
  if (!stream || !directory)
    return false;
  // Binary mode keeps the bytes as they are, without line-end translation.
  const std::ios_base::openmode binary = std::ios_base::binary;
  if constexpr (N == 1)
    this->m_pStream = directory->OpenForReading(stream->GetFilePath(),
                                                std::ios_base::in | binary);
  else if constexpr (N == 2)
    this->m_pStream = directory->OpenForWriting(stream->GetFilePath(),
                                                std::ios_base::out | binary);
  else
    this->m_pStream = directory->OpenForReadingAndWriting(
        stream->GetFilePath(), std::ios_base::in | std::ios_base::out | binary);
  return this->m_pStream != nullptr;
}

// The template bodies are in this source file, so other files can link only to the kinds
// instantiated here. A further N would need its own lines, and DoCompile would treat it like 3.
template class CStream<1>;
template class CStream<2>;
template class CStream<3>;
template class CStreamContext<1>;
template class CStreamContext<2>;
template class CStreamContext<3>;
template class CFileStream<1>;
template class CFileStream<2>;
template class CFileStream<3>;
template class CFileStreamContext<1>;
template class CFileStreamContext<2>;
template class CFileStreamContext<3>;

// Instantiating a class explicitly does not instantiate its member templates, and serialize is
// one, so the archives need lines of their own.
GV_INSTANTIATE_ARCHIVES(CStream<1>);
GV_INSTANTIATE_ARCHIVES(CStream<2>);
GV_INSTANTIATE_ARCHIVES(CStream<3>);
GV_REGISTER_COMPONENT("FileStream", CFileStream<1>);
GV_REGISTER_COMPONENT("FileStream", CFileStream<2>);
GV_REGISTER_COMPONENT("FileStream", CFileStream<3>);

// ---- CInputStringStream ----

CInputStringStream::CInputStringStream(const std::string &name,
                                       const std::string &text)
    : CStream<1>(name), m_string(text) {}

CInputStringStream::~CInputStringStream() = default;

CContext *CInputStringStream::CreateContext() {
  return new CInputStringStreamContext();
}

// As with the file path, an equal text is not reported as a change.
void CInputStringStream::SetString(const std::string &text) {
  if (text == m_string)
    return;
  m_string = text;
  MarkChanged();
}

template <class Archive>
void CInputStringStream::serialize(Archive &archive,
                                   const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType", boost::serialization::base_object<CStream<1>>(*this));
  SerializeStringField(archive, "String", m_string);
}

GV_REGISTER_COMPONENT("InputStringStream", CInputStringStream);

CInputStringStreamContext::~CInputStringStreamContext() = default;

// Needs no directory and does not fail for want of a component: it then supplies a stream over an
// empty string.
bool CInputStringStreamContext::DoCompile() {
  auto *component = dynamic_cast<CInputStringStream *>(
      GetState() >= ORVCS_COMPONENT_SET ? GetComponent() : nullptr);
  // Each compile makes a new stream over a copy of the text, so reading starts again at the
  // beginning, and a later SetString does not reach a stream already made.
  m_pStream = std::make_unique<std::istringstream>(
      component ? component->GetString() : std::string());
  return true;
}

// ---- helpers ----

void ReleaseContextLock(CLockableContext *&lockedContext) {
  if (!lockedContext)
    return;
  lockedContext->Unlock();
  lockedContext = nullptr;
}

// Null for a missing context, for one whose component is not set yet, and for a component of
// another kind, such as a CFileStream<1>. GetWorkingDirectoryFilePath relies on this to turn away
// contexts that do not write a file.
CFileStream<2> *GetBoundFileStream2(const CContext *context) {
  if (!context || context->GetState() < ORVCS_COMPONENT_SET)
    return nullptr;
  return dynamic_cast<CFileStream<2> *>(context->GetComponent());
}

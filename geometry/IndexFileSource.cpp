// IndexFileSource.cpp: index-array files read into arrays that equivalent
// contexts share.
#include "geometry/IndexFileSource.h"

#include "geometry/BoundFileArchive.h"
#include "render/SharedDataReference.h"

#include "application/FileResourceArchive.h"

#include "framework/ComponentArchive.h"

#include <memory>

// Reads index arrays from files and hands them to contexts through a cache that owns them. A
// compile takes a reference from the cache, which calls LoadIndexArray when no equivalent context
// has the array yet; undoing the compile gives the reference back to the same cache.
template class CFileResource<CIndexSource, 1>;

GV_INSTANTIATE_ARCHIVES(CFileResource<CIndexSource, 1>);

CIndexFileSource::~CIndexFileSource() = default;

CContext *CIndexFileSource::CreateContext() {
  return new CIndexFileSourceContext();
}

template <class Archive>
void CIndexFileSource::serialize(Archive &archive,
                                 const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CFileResource<CIndexSource, 1>>(*this));
}

GV_REGISTER_COMPONENT("FileResource", CIndexFileSource);

CIndexFileSourceContext::~CIndexFileSourceContext() = default;

bool CIndexFileSourceContext::DoCompile() {
  m_pIndexArray = AcquireSharedData(GetSharedIndexArrayCache(), this,
                                    [this] { return LoadIndexArray(*this); });
  return m_pIndexArray != nullptr;
}

void CIndexFileSourceContext::DoDecompile() {
  ReleaseSharedData(GetSharedIndexArrayCache(), this, m_pIndexArray);
}

CSharedContextDataCache<CIndexArray> &GetSharedIndexArrayCache() {
  static CSharedContextDataCache<CIndexArray> cache;
  return cache;
}

CIndexArray *LoadIndexArray(const CIndexFileSourceContext &context) {
  // The comparison relies on the context states being ordered by progress.
  if (context.GetState() < ORVCS_RESOLVED)
    return nullptr;
  // The unique_ptr keeps ownership until the final release, so an exception from the read and both
  // later null returns free the array.
  auto array = std::make_unique<CIndexArray>();
  const SFileArchiveFailure failure{
      "Failed to compile the index file source context at " +
          context.GetPathString() + ".",
      "an index array"};
  if (!ReadBoundFileArchive(
          context, CFileResource<CIndexSource, 1>::GetStaticBindingTable().File,
          failure, [&array](boost::archive::binary_iarchive &archive) {
            LoadCIndexArrayBinary(archive, *array);
          }))
    return nullptr;
  // A file of five zero bytes reads without error as a 16-bit array with count 0, yet gives null
  // here, so DoCompile returns false instead of throwing.
  if (array->GetCount() == 0)
    return nullptr;
  return array.release();
}

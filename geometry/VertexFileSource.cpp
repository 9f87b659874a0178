// VertexFileSource.cpp: vertex-array files read into arrays that
// equivalent contexts share.
#include "geometry/VertexFileSource.h"

#include "geometry/BoundFileArchive.h"
#include "render/SharedDataReference.h"

#include "application/FileResourceArchive.h"

#include "framework/ComponentArchive.h"

#include <memory>

template class CFileResource<CVertexSource, 1>;

GV_INSTANTIATE_ARCHIVES(CFileResource<CVertexSource, 1>);

CVertexFileSource::~CVertexFileSource() = default;

CContext *CVertexFileSource::CreateContext() {
  return new CVertexFileSourceContext();
}

template <class Archive>
void CVertexFileSource::serialize(Archive &archive,
                                  const unsigned int /*version*/) {
  archive &boost::serialization::make_nvp(
      "BaseType",
      boost::serialization::base_object<CFileResource<CVertexSource, 1>>(
          *this));
}

GV_REGISTER_COMPONENT("FileResource", CVertexFileSource);

CVertexFileSourceContext::~CVertexFileSourceContext() = default;

bool CVertexFileSourceContext::DoCompile() {
  m_pVertexArray = AcquireSharedData(GetSharedVertexArrayCache(), this,
                                     [this] { return LoadVertexArray(*this); });
  return m_pVertexArray != nullptr;
}

void CVertexFileSourceContext::DoDecompile() {
  ReleaseSharedData(GetSharedVertexArrayCache(), this, m_pVertexArray);
}

CSharedContextDataCache<CVertexArray> &GetSharedVertexArrayCache() {
  static CSharedContextDataCache<CVertexArray> cache;
  return cache;
}

CVertexArray *LoadVertexArray(const CVertexFileSourceContext &context) {
  if (context.GetState() < ORVCS_RESOLVED)
    return nullptr;
  // The smart pointer frees the array when the read returns false or throws half way.
  auto array = std::make_unique<CVertexArray>();
  const SFileArchiveFailure failure{
      "Failed to compile the vertex file source context at " +
          context.GetPathString() + ".",
      "a vertex array"};
  if (!ReadBoundFileArchive(
          context,
          CFileResource<CVertexSource, 1>::GetStaticBindingTable().File,
          failure, [&array](boost::archive::binary_iarchive &archive) {
            LoadCVertexArrayBinary(archive, *array);
          }))
    return nullptr;
  // An archive can read without error and still hold nothing to draw: a stride of 12 with a count
  // of 0 is refused here, and DoCompile then returns false.
  if (array->GetVertexStructure().GetStride() == 0 ||
      array->GetVertexCount() == 0 || !array->GetVertexData())
    return nullptr;
  // Only a checked array leaves the smart pointer; from here the caller owns it.
  return array.release();
}

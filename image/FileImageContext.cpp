// FileImageContext.cpp: decoding image files with FreeImage into shared
// image data.
#include "image/FileImageContext.h"

#include "image/ContainedImageDecoding.h"

#include "render/SharedDataReference.h"

#include "application/ContextLockGuard.h"
#include "application/Stream.h"
#include "framework/BoundContext.h"

#include "foundation/CausalException.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

std::string CompileFailure(const CContext *context) {
  return "The image file context at " + context->GetPathString() +
         " could not be compiled.";
}

// The file's name as its file stream names it; "" for another stream.
std::string FileNameOf(const CStreamContext<1> &stream) {
  const auto *file = dynamic_cast<const CFileStream<1> *>(
      stream.GetState() >= ORVCS_COMPONENT_SET ? stream.GetComponent()
                                               : nullptr);
  return file ? file->GetFilePath().string() : "";
}

} // namespace

CFileImageContext::~CFileImageContext() = default;

CSharedContextDataCache<CImageData> &GetSharedImageCache() {
  static CSharedContextDataCache<CImageData> cache;
  return cache;
}

bool CFileImageContext::DoCompile() {
  m_pImageData = AcquireSharedData(GetSharedImageCache(), this, [this] {
    return LoadImageFileWithFreeImage(this);
  });
  return m_pImageData != nullptr;
}

void CFileImageContext::DoDecompile() {
  ReleaseSharedData(GetSharedImageCache(), this, m_pImageData);
}

namespace {

// The files the loader refused: by the path of the stream, the file's size
// and a hash of its bytes, the exception it was refused with. A file is
// known again only while its bytes are the same.
class CRefusedImageFiles {
public:
  // Throws the exception the same file was refused with before.
  void ThrowIfRefused(const std::string &path, std::istream *stream) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!stream || m_files.empty())
      return;
    const std::uint64_t size = SizeOf(*stream);
    const auto first = m_files.lower_bound({path, size, 0});
    if (first == m_files.end() || first->first.Path != path ||
        first->first.Size != size)
      return;
    const auto found = m_files.find({path, size, HashOf(*stream)});
    if (found != m_files.end())
      throw found->second;
  }
  void Remember(const std::string &path, std::istream *stream,
                const CCausalException &exception) {
    if (!stream)
      return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A bound on what a long session can collect.
    if (m_files.size() >= 256)
      m_files.clear();
    m_files.insert_or_assign({path, SizeOf(*stream), HashOf(*stream)},
                             exception);
  }

private:
  struct SKey {
    std::string Path;
    std::uint64_t Size = 0;
    std::size_t Hash = 0;
    bool operator<(const SKey &other) const {
      return std::tie(Path, Size, Hash) <
             std::tie(other.Path, other.Size, other.Hash);
    }
  };
  static std::uint64_t SizeOf(std::istream &stream) {
    stream.clear();
    stream.seekg(0, std::ios::end);
    const auto size = static_cast<std::uint64_t>(stream.tellg());
    stream.clear();
    stream.seekg(0);
    return size;
  }
  static std::size_t HashOf(std::istream &stream) {
    stream.clear();
    stream.seekg(0);
    std::string piece(1 << 16, '\0');
    std::size_t hash = 0;
    while (
        stream.read(piece.data(), static_cast<std::streamsize>(piece.size())) ||
        stream.gcount() > 0) {
      const std::string_view got(piece.data(),
                                 static_cast<std::size_t>(stream.gcount()));
      hash = hash * 1000003 ^ std::hash<std::string_view>()(got);
    }
    stream.clear();
    stream.seekg(0);
    return hash;
  }

  std::mutex m_mutex;
  std::map<SKey, CCausalException> m_files;
};

CRefusedImageFiles &GetRefusedImageFiles() {
  static CRefusedImageFiles files;
  return files;
}

} // namespace

CImageData *LoadImageFileWithFreeImage(CFileImageContext *context) {
  if (!context || context->GetState() < ORVCS_RESOLVED)
    return nullptr;

  auto *streamContext = GetBoundContextAs<CStreamContext<1>>(
      context, CFileResource<CImage, 1>::GetStaticBindingTable().File);
  if (!streamContext)
    return nullptr;
  CContextLockGuard guard(*streamContext);
  // A file refused once is refused again at once until its bytes change:
  // a scene that compiles its textures again does not decode it again.
  std::istream *stream = streamContext->GetStream();
  const std::string path = streamContext->GetPathString();
  CRefusedImageFiles &refused = GetRefusedImageFiles();
  refused.ThrowIfRefused(path, stream);
  std::unique_ptr<CImageData> image;
  try {
    image = DecodeImageFileContained(stream, path, CompileFailure(context),
                                     FileNameOf(*streamContext));
  } catch (const CImageDecodingAbandoned &) {
    throw; // says nothing of the file
  } catch (const CCausalException &exception) {
    refused.Remember(path, stream, exception);
    throw;
  }
  return image.release();
}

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
#include <filesystem>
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

// The files the loader refused: by the path of the stream, the file's
// modification time and what was read of it (its size and a hash of its
// bytes), the exception it was refused with. A file is known again only
// while its bytes are the same.
class CRefusedImageFiles {
public:
  struct SKey {
    std::string Path;
    std::int64_t Time = 0;
    std::uint64_t Size = 0;
    std::size_t Hash = 0;
    bool operator<(const SKey &other) const {
      return std::tie(Path, Time, Size, Hash) <
             std::tie(other.Path, other.Time, other.Size, other.Hash);
    }
  };
  static SKey KeyOf(const std::string &path, const std::string &fileName,
                    const std::vector<char> &bytes) {
    std::error_code error;
    const auto time = fileName.empty()
                          ? std::filesystem::file_time_type()
                          : std::filesystem::last_write_time(fileName, error);
    return {path, error ? 0 : time.time_since_epoch().count(), bytes.size(),
            std::hash<std::string_view>()(
                std::string_view(bytes.data(), bytes.size()))};
  }

  // Throws the exception the same file was refused with before.
  void ThrowIfRefused(const SKey &key) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_files.find(key);
    if (found != m_files.end())
      throw found->second;
  }
  void Remember(const SKey &key, const CCausalException &exception) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // A bound on what a long session can collect.
    if (m_files.size() >= 256)
      m_files.clear();
    m_files.insert_or_assign(key, exception);
  }

private:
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
  // a scene that compiles its textures again does not decode it again. The
  // file is read once, at most as far as the budget's ceiling.
  std::istream *stream = streamContext->GetStream();
  const std::string path = streamContext->GetPathString();
  const std::string failure = CompileFailure(context);
  const std::string fileName = FileNameOf(*streamContext);
  std::vector<char> bytes =
      ReadImageFileBytes(stream, path, failure, fileName);
  CRefusedImageFiles &refused = GetRefusedImageFiles();
  const CRefusedImageFiles::SKey key =
      CRefusedImageFiles::KeyOf(path, fileName, bytes);
  refused.ThrowIfRefused(key);
  std::unique_ptr<CImageData> image;
  try {
    image = DecodeImageBytesContained(std::move(bytes), path, failure,
                                      fileName);
  } catch (const CImageDecodingAbandoned &) {
    throw; // says nothing of the file
  } catch (const CImageDecodingLate &) {
    throw; // a busy machine may have caused it
  } catch (const CImageSceneBudgetSpent &) {
    throw; // the scene's, not the file's
  } catch (const CCausalException &exception) {
    refused.Remember(key, exception);
    throw;
  }
  return image.release();
}

// Image.h: the abstract image component and image context, the input file
// resource over images, and the file image.
#ifndef GV_IMAGE_IMAGE_H
#define GV_IMAGE_IMAGE_H

#include "foundation/ImageData.h"

#include "application/FileResource.h"

#include "framework/LockableContext.h"
#include "framework/ParentComponent.h"

#include "persistence/Serializable.h"

#include <boost/filesystem/path.hpp>

#include <string>

// Base of every image component; its context is always a CImageContext.
// No bindings of its own. Archives hold the CParentComponent part as
// "BaseType".
class CImage : public CParentComponent {
public:
  ~CImage() override = 0;

protected:
  explicit CImage(const std::string &name) : CParentComponent(name) {}

private:
  GV_DECLARE_SERIALIZE();
};

BOOST_SERIALIZATION_ASSUME_ABSTRACT(CImage)

// Produces its image data when compiled (while a user holds a lock) and
// releases it when the compile is undone. Concrete contexts override
// DoCompile and DoDecompile. The destructor leaves the data alone: the
// framework always decompiles a context before deleting it.
class CImageContext : public CLockableContext {
public:
  ~CImageContext() override;

  // Non-null while the context is compiled.
  CImageData *GetImageData() const { return m_pImageData; }

protected:
  CImageData *m_pImageData = nullptr;
};

extern template class CFileResource<CImage, 1>;

// An image decoded from the file of its child stream "File". Archives hold
// the CFileResource<CImage, 1> part as "BaseType"; loading constructs it
// named "FileResource" without children.
class CFileImage : public CFileResource<CImage, 1> {
public:
  explicit CFileImage(const std::string &name) : CFileResource(name) {}
  CFileImage(const std::string &name, const boost::filesystem::path &filePath)
      : CFileResource(name, filePath) {}
  ~CFileImage() override;

  // A new CFileImageContext.
  CContext *CreateContext() override;

private:
  GV_DECLARE_SERIALIZE();
};

GV_EXPORT_KEY(CFileImage)

#endif

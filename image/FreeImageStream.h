// FreeImageStream.h: FreeImage's user I/O callbacks over standard streams,
// and the one-time initialisation of the library.
#ifndef GV_IMAGE_FREEIMAGESTREAM_H
#define GV_IMAGE_FREEIMAGESTREAM_H

#include <FreeImage.h>

#include <istream>
#include <ostream>

// An adapter is the handle FreeImage passes back to the callbacks that
// FillIO puts in the record. The stream is not owned.
class CFreeImageStream {
public:
  virtual ~CFreeImageStream();
  virtual void FillIO(FreeImageIO &io) = 0;
};

// Read, seek and tell over an input stream; no write.
class CFreeImageInputStream : public CFreeImageStream {
public:
  explicit CFreeImageInputStream(std::istream *stream) : m_pStream(stream) {}
  ~CFreeImageInputStream() override;
  void FillIO(FreeImageIO &io) override;

private:
  static unsigned DLL_CALLCONV Read(void *buffer, unsigned size, unsigned count,
                                    fi_handle handle);
  static int DLL_CALLCONV Seek(fi_handle handle, long offset, int origin);
  static long DLL_CALLCONV Tell(fi_handle handle);

  std::istream *m_pStream;
};

// Write, seek and tell over an output stream; no read.
class CFreeImageOutputStream : public CFreeImageStream {
public:
  explicit CFreeImageOutputStream(std::ostream *stream) : m_pStream(stream) {}
  ~CFreeImageOutputStream() override;
  void FillIO(FreeImageIO &io) override;

private:
  static unsigned DLL_CALLCONV Write(void *buffer, unsigned size,
                                     unsigned count, fi_handle handle);
  static int DLL_CALLCONV Seek(fi_handle handle, long offset, int origin);
  static long DLL_CALLCONV Tell(fi_handle handle);

  std::ostream *m_pStream;
};

// Initialises FreeImage on the first call and deinitialises it at exit.
void InitialiseFreeImageOnce();

#endif

// FreeImageStream.h: FreeImage's user I/O callbacks over standard streams,
// and the one-time initialisation of the library.
#ifndef GV_IMAGE_FREEIMAGESTREAM_H
#define GV_IMAGE_FREEIMAGESTREAM_H

#include <FreeImage.h>

#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

// An adapter is the handle FreeImage passes back to the callbacks that
// FillIO puts in the record. The stream is not owned.
class CFreeImageStream {
public:
  virtual ~CFreeImageStream();
  virtual void FillIO(FreeImageIO &io) = 0;
};

// Read, seek and tell over an input stream; no write. A read that the
// stream cannot serve in full returns the whole elements it got and fills
// the rest of the buffer with zeros, so that a decoder which ignores the
// count reads no stale bytes; the adapter remembers that the decoder ran
// past the end of the file: a read that got no byte, or any read after one
// that came up short. A decoder that reads its file in pieces of a fixed
// size gets a short last piece and stops, which is no such run; so does
// one that reads the last row with padding the file leaves out.
class CFreeImageInputStream : public CFreeImageStream {
public:
  explicit CFreeImageInputStream(std::istream *stream) : m_pStream(stream) {}
  ~CFreeImageInputStream() override;
  void FillIO(FreeImageIO &io) override;

  // Forgets the reads so far (before a decoder starts).
  void ResetReads();
  // True when a read since the last ResetReads asked for bytes the file
  // does not have (see above).
  bool HasReadPastEnd() const { return m_bReadPastEnd; }
  // True when a read since the last ResetReads got fewer bytes than it
  // asked for: a file cut short, for a decoder that asks only for what the
  // file is to hold.
  bool HasReadShort() const { return m_bShortRead; }
  // Calls stop from within each read that runs past the end (see
  // HasReadPastEnd) or, with shortReadEnds, that comes up short, before
  // the read returns: some decoders, answered with zeros at the end of a
  // file, read on for ever. The image decoder process answers and ends
  // there. An empty stop lets the reads go on.
  void StopAtEnd(std::function<void()> stop, bool shortReadEnds);

private:
  static unsigned DLL_CALLCONV Read(void *buffer, unsigned size, unsigned count,
                                    fi_handle handle);
  static int DLL_CALLCONV Seek(fi_handle handle, long offset, int origin);
  static long DLL_CALLCONV Tell(fi_handle handle);

  std::istream *m_pStream;
  bool m_bShortRead = false;
  bool m_bReadPastEnd = false;
  std::function<void()> m_stop;
  bool m_bShortReadEnds = false;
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

// Initialises FreeImage on the first call and deinitialises it at exit;
// from then on the messages of FreeImage's decoders are kept for the
// thread that decodes (TakeFreeImageMessages).
void InitialiseFreeImageOnce();

// The messages FreeImage's decoders gave on this thread since the last
// call, oldest first (at most 16, each cut to 512 characters); forgets
// them.
std::vector<std::string> TakeFreeImageMessages();

#endif

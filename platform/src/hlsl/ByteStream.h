// ByteStream.h: little-endian writing and bounds-checked reading of words
// and length-prefixed strings, for the bytecode container and the compile
// worker's messages.
#ifndef GV_PLATFORM_SRC_HLSL_BYTESTREAM_H
#define GV_PLATFORM_SRC_HLSL_BYTESTREAM_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::hlsl {

// Turns integers, flags, enumerations and byte runs into little-endian 32-bit words and back. The
// writer appends to a vector it owns, while the reader walks a pointer through memory that must
// outlive it. Fields carry no tags, so both sides must name the same ones in the same order. A
// byte run is a length word and then the bytes without padding, so later words may be unaligned.
class ByteWriter {
public:
  void U32(std::uint32_t v) {
    // Low byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
      m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void Str(const std::string &s) { Bytes(s.data(), s.size()); }
  // A length-prefixed run of bytes.
  void Bytes(const void *data, std::size_t size) {
    U32(static_cast<std::uint32_t>(size));
    const auto *p = static_cast<const std::uint8_t *>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
  }
  template <class E> void Enum(E e) { U32(static_cast<std::uint32_t>(e)); }
  // The reference is mutable, so a caller can append raw bytes without a length prefix or move the
  // finished vector out.
  std::vector<std::uint8_t> &Data() { return m_bytes; }

private:
  std::vector<std::uint8_t> m_bytes;
};

// Every read checks the remaining length; the first failure is kept in
// Error() and later reads fail too.
class ByteReader {
public:
  ByteReader(const std::uint8_t *data, std::size_t size)
      : m_p(data), m_left(size) {}

  bool U32(std::uint32_t *v) {
    // The error text doubles as the failed flag, so a reason passed to Fail must not be empty.
    if (!m_error.empty())
      return false;
    if (m_left < 4)
      return Fail("truncated");
    *v = static_cast<std::uint32_t>(m_p[0]) |
         static_cast<std::uint32_t>(m_p[1]) << 8 |
         static_cast<std::uint32_t>(m_p[2]) << 16 |
         static_cast<std::uint32_t>(m_p[3]) << 24;
    m_p += 4;
    m_left -= 4;
    return true;
  }
  bool I32(std::int32_t *v) {
    std::uint32_t u = 0;
    if (!U32(&u))
      return false;
    *v = static_cast<std::int32_t>(u);
    return true;
  }
  bool U8(std::uint8_t *v) {
    std::uint32_t u = 0;
    if (!U32(&u))
      return false;
    // A byte still takes a whole word in the stream; 256 is refused rather than cut to 0.
    if (u > 0xff)
      return Fail("byte value out of range");
    *v = static_cast<std::uint8_t>(u);
    return true;
  }
  bool Bool(bool *v) {
    std::uint32_t u = 0;
    if (!U32(&u))
      return false;
    if (u > 1)
      return Fail("flag out of range");
    *v = u != 0;
    return true;
  }
  bool Str(std::string *s) {
    std::uint32_t n = 0;
    if (!U32(&n))
      return false;
    // Compared with what follows the length word, before the pointer moves: a length of 4 with 3
    // bytes left fails.
    if (n > m_left)
      return Fail("string runs past the end");
    s->assign(reinterpret_cast<const char *>(m_p), n);
    m_p += n;
    m_left -= n;
    return true;
  }
  bool Bytes(std::vector<std::uint8_t> *bytes) {
    std::uint32_t n = 0;
    if (!U32(&n))
      return false;
    if (n > m_left)
      return Fail("data runs past the end");
    bytes->assign(m_p, m_p + n);
    m_p += n;
    m_left -= n;
    return true;
  }
  // A count of records of at least `minRecord` bytes each.
  bool Count(std::uint32_t *n, std::size_t minRecord) {
    if (!U32(n))
      return false;
    // Dividing avoids the overflow a product could have. With 100 bytes left and records of at
    // least 28, a count of 3 passes and 4 fails, so callers can allocate by the count before
    // reading. minRecord must not be zero.
    if (static_cast<std::size_t>(*n) > m_left / minRecord)
      return Fail("count larger than the data");
    return true;
  }
  // An enumeration value that `valid` accepts.
  template <class E, class Valid> bool Enum(E *e, Valid valid) {
    std::uint32_t u = 0;
    if (!U32(&u))
      return false;
    if (!valid(u))
      return Fail("enumeration value out of range");
    *e = static_cast<E>(u);
    return true;
  }
  bool Fail(const char *why) {
    // Keeps the first reason; a later failure does not replace it.
    if (m_error.empty())
      m_error = why;
    return false;
  }
  std::size_t Left() const { return m_left; }
  const std::string &Error() const { return m_error; }

private:
  const std::uint8_t *m_p;
  std::size_t m_left;
  std::string m_error;
};

} // namespace platform::hlsl

#endif

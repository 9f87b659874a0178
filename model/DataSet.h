// DataSet.h: the data sets of model-file chunks: the base class with its
// version range and presence flag, and the kinds: simple values, texts,
// arrays and nested chunks.
#ifndef GV_MODEL_DATASET_H
#define GV_MODEL_DATASET_H

#include "model/Chunk.h"
#include "model/ModelFileTypes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

// One field of a chunk. Constructing a data set while a chunk is under
// construction adds it to that (the innermost) chunk.
//
// A data set is valid for a version when it has no version range or the
// version lies within it, bounds included; a chunk neither sizes, writes
// nor reads the data sets that are not valid. A data set is present when
// it has no presence flag or the flag is true; an absent data set has size
// 0, writes nothing and reads nothing.
class CDataSet {
public:
  CDataSet(const CDataSet &) = delete;
  CDataSet &operator=(const CDataSet &) = delete;
  virtual ~CDataSet();

  // Bytes the data set occupies in the file (0 when absent).
  virtual std::uint32_t GetSize(const SVersion &version) const = 0;
  // Writes the data set's bytes when present.
  virtual void Write(std::ostream &stream, const SVersion &version) const = 0;
  // Reads the data set when present, taking at most nAvailable bytes and
  // subtracting what it took. False when the data set needs more bytes
  // than that or the stream failed: the value is then left as it was and
  // nothing was allocated for it.
  virtual bool Read(std::istream &stream, const SVersion &version,
                    std::uint64_t &nAvailable) = 0;
  // After a successful Read: whether what was read is whole. Only a nested
  // chunk can be read partially within its bounds.
  virtual bool IsComplete() const { return true; }

  bool IsValidForVersion(const SVersion &version) const;
  // Limits the data set to the versions from minimum to maximum, both
  // included.
  void SetVersionRange(const SVersion &minimum, const SVersion &maximum);

  // The data set is present only while the flag is true. The flag belongs
  // to another data set of the same chunk and outlives this one.
  void SetPresenceFlag(const bool *pFlag) { m_pPresenceFlag = pFlag; }
  bool IsPresent() const { return !m_pPresenceFlag || *m_pPresenceFlag; }

protected:
  // Adds the data set to the innermost chunk under construction, if any.
  CDataSet();

  // Reads exactly nBytes into the memory when they are available and the
  // stream supplies them; subtracts them from nAvailable.
  static bool ReadBlock(std::istream &stream, void *pData, std::uint64_t nBytes,
                        std::uint64_t &nAvailable);
  static void WriteBlock(std::ostream &stream, const void *pData,
                         std::uint64_t nBytes);

private:
  struct SVersionRange {
    SVersion minimum;
    SVersion maximum;
  };
  std::optional<SVersionRange> m_range;
  const bool *m_pPresenceFlag = nullptr;
};

// One value of a plain type, stored as its bytes. A bool is one byte:
// written as 0 or 1, and read as true for every byte that is not 0.
template <class T> class CSimpleDataSet : public CDataSet {
  static_assert(std::is_trivially_copyable_v<T>,
                "a simple data set copies its value as bytes");

public:
  CSimpleDataSet() = default;
  explicit CSimpleDataSet(const T &value) : m_value(value) {}

  T &Get() { return m_value; }
  const T &Get() const { return m_value; }
  void Set(const T &value) { m_value = value; }

  std::uint32_t GetSize(const SVersion &) const override {
    return IsPresent() ? static_cast<std::uint32_t>(sizeof(T)) : 0u;
  }
  void Write(std::ostream &stream, const SVersion &) const override {
    if (!IsPresent())
      return;
    if constexpr (std::is_same_v<T, bool>) {
      const char byte = m_value ? 1 : 0;
      WriteBlock(stream, &byte, 1);
    } else {
      WriteBlock(stream, &m_value, sizeof(T));
    }
  }
  bool Read(std::istream &stream, const SVersion &,
            std::uint64_t &nAvailable) override {
    if (!IsPresent())
      return true;
    if constexpr (std::is_same_v<T, bool>) {
      unsigned char byte = 0;
      if (!ReadBlock(stream, &byte, 1, nAvailable))
        return false;
      m_value = byte != 0;
    } else {
      T value;
      if (!ReadBlock(stream, &value, sizeof(T), nAvailable))
        return false;
      m_value = value;
    }
    return true;
  }

private:
  T m_value{};
};

// A text: its bytes and one zero byte. A read that finds no zero byte
// within the available bytes leaves the text as it was. The text holds no
// zero byte of its own.
class CStringDataSet : public CDataSet {
public:
  CStringDataSet() = default;

  std::string &Get() { return m_text; }
  const std::string &Get() const { return m_text; }
  void Set(const std::string &text) { m_text = text; }

  std::uint32_t GetSize(const SVersion &version) const override;
  void Write(std::ostream &stream, const SVersion &version) const override;
  bool Read(std::istream &stream, const SVersion &version,
            std::uint64_t &nAvailable) override;

private:
  std::string m_text;
};

// A vector of plain elements stored back to back, without a count. With
// N = 8 it always holds 8 elements. With N = 0 its length comes, when it is
// read, from the count source (the value of another data set of the same
// chunk), else from the count function, else it is 0. Counts are formed in
// 64 bits. A present array whose count needs more bytes than are available
// is neither allocated nor read; an absent one is emptied.
template <class T, std::uint32_t N> class CArrayDataSet : public CDataSet {
  static_assert(N == 0 || N == 8, "arrays are of variable length or of 8");
  static_assert(std::is_trivially_copyable_v<T>,
                "arrays are read and written as one block");

public:
  CArrayDataSet() : m_vElement(N) {}

  std::vector<T> &Get() { return m_vElement; }
  const std::vector<T> &Get() const { return m_vElement; }

  // The count is the value the pointer points at, read when the array is.
  void SetCountSource(const std::uint32_t *pCount) { m_pCountSource = pCount; }
  // The count is what the function returns when the array is read; a
  // count source wins over it.
  void SetCountFunction(std::function<std::uint64_t()> count) {
    m_countFunction = std::move(count);
  }
  // The number of elements a read gives.
  std::uint64_t GetCount() const {
    if constexpr (N != 0)
      return N;
    if (m_pCountSource)
      return *m_pCountSource;
    if (m_countFunction)
      return m_countFunction();
    return 0;
  }

  std::uint32_t GetSize(const SVersion &) const override {
    return IsPresent()
               ? static_cast<std::uint32_t>(m_vElement.size() * sizeof(T))
               : 0u;
  }
  void Write(std::ostream &stream, const SVersion &) const override {
    if (IsPresent() && !m_vElement.empty())
      WriteBlock(stream, m_vElement.data(), m_vElement.size() * sizeof(T));
  }
  bool Read(std::istream &stream, const SVersion &,
            std::uint64_t &nAvailable) override {
    if constexpr (N != 0)
      m_vElement.resize(N);
    if (!IsPresent()) {
      if constexpr (N == 0)
        m_vElement.clear();
      return true;
    }
    const std::uint64_t count = GetCount();
    if (count > nAvailable / sizeof(T))
      return false;
    if (count == 0) {
      m_vElement.clear();
      return true;
    }
    std::vector<T> &elements = m_vElement;
    if (N != 0 || elements.size() >= count ||
        count * sizeof(T) <= kPieceBytes) {
      elements.resize(static_cast<std::size_t>(count));
      return ReadBlock(stream, elements.data(), count * sizeof(T), nAvailable);
    }
    // A long array that needs new elements is read in pieces and appended,
    // so that each element is written once: resizing would clear them all
    // first.
    elements.clear();
    elements.reserve(static_cast<std::size_t>(count));
    T piece[kPieceBytes / sizeof(T)];
    for (std::uint64_t left = count; left > 0;) {
      const std::uint64_t n = std::min<std::uint64_t>(left, std::size(piece));
      if (!ReadBlock(stream, piece, n * sizeof(T), nAvailable))
        return false;
      elements.insert(elements.end(), piece, piece + n);
      left -= n;
    }
    return true;
  }

private:
  // Bytes of the pieces in which long arrays are read.
  static constexpr std::uint64_t kPieceBytes = 16384;

  std::vector<T> m_vElement;
  const std::uint32_t *m_pCountSource = nullptr;
  std::function<std::uint64_t()> m_countFunction;
};

// A nested chunk, stored as a whole chunk (tag, zero byte, size, payload).
// Its size is the nested chunk's GetSize, which leaves out the nested head.
// It reads only within the enclosing payload: a nested chunk that runs
// past it makes the enclosing chunk's read stop there.
template <class T> class CChunkDataSet : public CDataSet {
public:
  // The base registers this data set with the enclosing chunk before the
  // nested chunk is constructed and collects its own data sets.
  CChunkDataSet() = default;

  T &Get() { return m_chunk; }
  const T &Get() const { return m_chunk; }

  std::uint32_t GetSize(const SVersion &version) const override {
    return IsPresent() ? m_chunk.GetSize(version) : 0u;
  }
  void Write(std::ostream &stream, const SVersion &version) const override {
    if (IsPresent())
      m_chunk.Write(stream, version);
  }
  bool Read(std::istream &stream, const SVersion &version,
            std::uint64_t &nAvailable) override {
    if (!IsPresent())
      return true;
    bool fits = false;
    std::uint64_t consumed = 0;
    m_chunk.ReadWithin(stream, version, nAvailable, fits, consumed);
    nAvailable -= consumed;
    return fits;
  }
  bool IsComplete() const override {
    return !IsPresent() || m_chunk.IsComplete();
  }

private:
  T m_chunk;
};

#endif

// IndexArray.cpp: index buffers of either width, index ranges and the
// index-array file layout.
#include "geometry/IndexArray.h"

#include "persistence/Archive.h"
#include "persistence/RawArchiveData.h"

#include <algorithm>
#include <utility>

namespace {

// Keeps indices in one of two owned buffers, 16 or 32 bits wide: m_b32Bit tells which one is in
// use and m_nCount how many elements it has. Changes of size or width allocate first and touch
// members last, so a failed allocation leaves the array as it was. An empty array owns no buffer.
// New elements are uninitialised until the caller, a widening copy or a load fills them.
template <class T> std::unique_ptr<T[]> AllocateIndices(std::uint32_t count) {
  if (count == 0)
    return nullptr;
  return std::make_unique_for_overwrite<T[]>(count);
}

// Needs begin < end: on an empty range minmax_element returns the end, which must not be
// dereferenced.
template <class T>
void ScanRange(const T *indices, std::uint32_t begin, std::uint32_t end,
               std::uint32_t &smallest, std::uint32_t &greatest) {
  const auto [low, high] = std::minmax_element(indices + begin, indices + end);
  smallest = *low;
  greatest = *high;
}

} // namespace

CIndexArray::CIndexArray() = default;

CIndexArray::CIndexArray(std::uint32_t count, bool is32Bit) {
  Resize(count, is32Bit);
}

CIndexArray::~CIndexArray() = default;

// The source must end up with count 0, because its buffers are moved out and null.
CIndexArray::CIndexArray(CIndexArray &&other) noexcept
    : m_b32Bit(std::exchange(other.m_b32Bit, false)),
      m_nCount(std::exchange(other.m_nCount, 0)),
      m_p16Bit(std::move(other.m_p16Bit)), m_p32Bit(std::move(other.m_p32Bit)) {
}

CIndexArray &CIndexArray::operator=(CIndexArray &&other) noexcept {
  m_b32Bit = std::exchange(other.m_b32Bit, false);
  m_nCount = std::exchange(other.m_nCount, 0);
  m_p16Bit = std::move(other.m_p16Bit);
  m_p32Bit = std::move(other.m_p32Bit);
  return *this;
}

// Null when the array is 16 bits wide or empty.
const std::uint32_t *CIndexArray::Get32BitIndices() const {
  return m_p32Bit.get();
}

const std::uint16_t *CIndexArray::Get16BitIndices() const {
  return m_p16Bit.get();
}

// Indices survive only if count and width both stay the same; growing from 6 to 8 drops the old
// six.
void CIndexArray::Resize(std::uint32_t count, bool is32Bit) {
  if (count == m_nCount && is32Bit == m_b32Bit)
    return;
  // Allocate first; the array changes only after.
  std::unique_ptr<std::uint32_t[]> wide =
      is32Bit ? AllocateIndices<std::uint32_t>(count) : nullptr;
  std::unique_ptr<std::uint16_t[]> narrow =
      is32Bit ? nullptr : AllocateIndices<std::uint16_t>(count);
  m_b32Bit = is32Bit;
  m_nCount = count;
  m_p32Bit = std::move(wide);
  m_p16Bit = std::move(narrow);
}

void CIndexArray::ConvertTo32Bit() {
  if (m_b32Bit)
    return;
  std::unique_ptr<std::uint32_t[]> wide =
      AllocateIndices<std::uint32_t>(m_nCount);
  // Widening keeps each value, so 65535 stays 65535. With count 0 both pointers are null and
  // nothing is copied.
  std::copy_n(m_p16Bit.get(), m_nCount, wide.get());
  m_b32Bit = true;
  m_p32Bit = std::move(wide);
  m_p16Bit.reset();
}

bool CIndexArray::GetIndexRange(std::uint32_t &smallest,
                                std::uint32_t &greatest, std::uint32_t begin,
                                std::uint32_t end) const {
  // The range is half open and clamped: with 6 indices, 4 to 100 scans elements 4 and 5. When
  // nothing remains, the outputs stay untouched.
  end = std::min(end, m_nCount);
  begin = std::min(begin, m_nCount);
  if (begin >= end)
    return false;
  if (m_b32Bit)
    ScanRange(m_p32Bit.get(), begin, end, smallest, greatest);
  else
    ScanRange(m_p16Bit.get(), begin, end, smallest, greatest);
  return true;
}

template <class Archive>
void CIndexArray::serialize(Archive &archive, const unsigned int /*version*/) {
  if constexpr (Archive::is_saving::value) {
    const std::uint8_t flag = m_b32Bit ? 1 : 0;
    archive.save_binary(&flag, 1);
    SaveLittleEndian32(archive, m_nCount);
    // The size_t factor keeps the byte count from wrapping at 32 bits, as 2^30 indices take 2^32
    // bytes.
    if (m_b32Bit && m_nCount != 0)
      archive.save_binary(m_p32Bit.get(), std::size_t{m_nCount} * 4);
    else if (m_nCount != 0)
      archive.save_binary(m_p16Bit.get(), std::size_t{m_nCount} * 2);
  } else {
    // Read into a fresh array and take it only when everything was read.
    std::uint8_t flag = 0;
    archive.load_binary(&flag, 1);
    CIndexArray read;
    // Any nonzero flag byte selects 32 bits.
    read.m_b32Bit = flag != 0;
    read.m_nCount = LoadLittleEndian32(archive);
    if (read.m_b32Bit)
      read.m_p32Bit = LoadRawElements<std::uint32_t>(archive, read.m_nCount);
    else
      read.m_p16Bit = LoadRawElements<std::uint16_t>(archive, read.m_nCount);
    *this = std::move(read);
  }
}

// Index arrays travel in binary archives only.
template void CIndexArray::serialize<boost::archive::binary_oarchive>(
    boost::archive::binary_oarchive &, const unsigned int);
template void CIndexArray::serialize<boost::archive::binary_iarchive>(
    boost::archive::binary_iarchive &, const unsigned int);

void SaveCIndexArrayBinary(boost::archive::binary_oarchive &archive,
                           const CIndexArray &array) {
  archive << array;
}

void LoadCIndexArrayBinary(boost::archive::binary_iarchive &archive,
                           CIndexArray &array) {
  archive >> array;
}

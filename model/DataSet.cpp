// DataSet.cpp: registration, version ranges, block transfers and the text
// data set.
#include "model/DataSet.h"

// Data sets register themselves here with the innermost chunk on the construction stack, and that
// registration order becomes the file order. The chunk later asks each one whether it suits the
// version, then sizes, writes or reads it. Reads share one running count of payload bytes left,
// which each successful read lowers.
CDataSet::CDataSet() {
  std::deque<CChunk *> &stack = GetChunkConstructionStack();
  if (!stack.empty())
    stack.back()->m_vDataSet.push_back(this);
}

CDataSet::~CDataSet() = default;

bool CDataSet::IsValidForVersion(const SVersion &version) const {
  return !m_range ||
         (m_range->minimum <= version && version <= m_range->maximum);
}

void CDataSet::SetVersionRange(const SVersion &minimum,
                               const SVersion &maximum) {
  m_range = SVersionRange{minimum, maximum};
}

bool CDataSet::ReadBlock(std::istream &stream, void *pData,
                         std::uint64_t nBytes, std::uint64_t &nAvailable) {
  // Testing first keeps the unsigned subtraction from wrapping: 8 bytes wanted with 6 left fails
  // with the stream and the count untouched.
  if (nBytes > nAvailable)
    return false;
  nAvailable -= nBytes;
  stream.read(static_cast<char *>(pData), static_cast<std::streamsize>(nBytes));
  return static_cast<std::uint64_t>(stream.gcount()) == nBytes;
}

void CDataSet::WriteBlock(std::ostream &stream, const void *pData,
                          std::uint64_t nBytes) {
  stream.write(static_cast<const char *>(pData),
               static_cast<std::streamsize>(nBytes));
}

std::uint32_t CStringDataSet::GetSize(const SVersion &) const {
  return IsPresent() ? static_cast<std::uint32_t>(m_text.size() + 1) : 0u;
}

void CStringDataSet::Write(std::ostream &stream, const SVersion &) const {
  if (IsPresent())
    WriteBlock(stream, m_text.c_str(), m_text.size() + 1);
}

bool CStringDataSet::Read(std::istream &stream, const SVersion &,
                          std::uint64_t &nAvailable) {
  if (!IsPresent())
    return true;
  if (!ReadZeroTerminatedString(stream, m_text, nAvailable))
    return false;
  // The text is already the new one here, so "abc" takes 4 bytes off, zero byte included.
  nAvailable -= m_text.size() + 1;
  return true;
}

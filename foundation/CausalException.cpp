// CausalException.cpp: the chain of causes and its text form.
#include "foundation/CausalException.h"

// Keeps a list of causes that the constructor starts with one entry and AddCause extends at the
// end. FormatCauses walks it backwards, so the outermost layer's cause comes first.
CCausalException::CCausalException(const std::string &text,
                                   const std::string &reason)
    : std::exception(), m_vCauses{SCause{text, reason}} {}

CCausalException::~CCausalException() = default;

void CCausalException::AddCause(const std::string &text,
                                const std::string &reason) {
  m_vCauses.push_back(SCause{text, reason});
}

std::string CCausalException::FormatCauses() const {
  std::string result;
  for (auto it = m_vCauses.rbegin(); it != m_vCauses.rend(); ++it) {
    result += it->Text;
    if (!it->Reason.empty()) {
      result += "\nReason: ";
      result += it->Reason;
    }
    result += '\n';
  }
  return result;
}

const char *CCausalException::what() const noexcept {
  // back() needs a non-empty list, which holds because nothing removes causes. The returned
  // pointer must not be used after a later AddCause.
  return m_vCauses.back().Text.c_str();
}

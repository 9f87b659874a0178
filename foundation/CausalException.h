// CausalException.h: the error type of the engine, a chain of causes that
// each layer on the way up may extend.
#ifndef GV_FOUNDATION_CAUSALEXCEPTION_H
#define GV_FOUNDATION_CAUSALEXCEPTION_H

#include <exception>
#include <string>
#include <vector>

// One cause: what failed and, when known, why.
struct SCause {
  std::string Text;
  std::string Reason; // empty when the cause gives no reason
};

// Thrown by value and caught by reference. A layer that passes the exception
// on adds a cause of its own and rethrows the same object; the handler logs
// FormatCauses(). Copies carry the whole chain.
class CCausalException : public std::exception {
public:
  // The first cause; an empty reason means the cause has none.
  CCausalException(const std::string &text, const std::string &reason);
  ~CCausalException() override;

  // Appends a cause after the ones already held.
  void AddCause(const std::string &text, const std::string &reason);

  // The chain from the last added cause to the first: each cause as its
  // text and "\n", or its text, "\nReason: ", its reason and "\n".
  std::string FormatCauses() const;

  // The text of the last added cause.
  const char *what() const noexcept override;

private:
  std::vector<SCause> m_vCauses; // never empty, first cause first
};

#endif

// FirstLoggedError.h: the first error the process-wide logger wrote since
// its log file was last opened, for a program that ends with a failure and
// tells its cause in one line.
#ifndef GV_FOUNDATION_FIRSTLOGGEDERROR_H
#define GV_FOUNDATION_FIRSTLOGGEDERROR_H

#include <cstddef>
#include <string>

// The text of the first error (level 2) logged since the logger last
// opened its log file (since the start before it ever did); empty when
// there was none. Kept by CLogger (foundation/Logger.h).
const std::string &GetFirstLoggedError();

// The text of the first warning (level 1) logged since the logger last
// opened its log file or since ForgetFirstLoggedWarning; empty when there
// was none. A program that starts without trouble logs no warning, so for
// a failed start it is the failure that stopped it.
const std::string &GetFirstLoggedWarning();
// Forgets the first warning, so that the next one counts: for warnings
// that cannot stop a start (a refused configuration value, which takes
// its default).
void ForgetFirstLoggedWarning();

// The text of the last warning logged since the logger last opened its log
// file; empty when there was none. The count of warnings logged since.
const std::string &GetLastLoggedWarning();
std::size_t CountLoggedWarnings();

// Warnings of compilations given up because the program is ending (those
// that carry platform::kCompilationLeftAtTheEnd, or
// platform::kDecodingLeftAtTheEnd for an image's) are counted, not written:
// one line tells their number at the end. The count since the logger last
// opened its log file or since the last take, which starts it again at 0.
std::size_t TakeCompilationsLeftAtTheEnd();

// The text on one line: line breaks as blanks, trailing ones dropped.
std::string OneLine(std::string text);
// The innermost cause of a logged causal chain (causes outermost first,
// each a line followed by its reason after "Reason: ") with its reason, on
// one line; a text without a reason is taken whole.
std::string InnermostCause(const std::string &warning);

// While one lives, warnings are notices: they are logged as ever but never
// become the first warning, since they cannot stop a start (a refused
// configuration value, a sample count a back end cannot take, a model left
// out). Scopes nest.
class CNoticeScope {
public:
  CNoticeScope();
  ~CNoticeScope();
  CNoticeScope(const CNoticeScope &) = delete;
  CNoticeScope &operator=(const CNoticeScope &) = delete;
};

#endif

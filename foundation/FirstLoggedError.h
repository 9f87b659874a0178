// FirstLoggedError.h: the first error the process-wide logger wrote since
// its log file was last opened, for a program that ends with a failure and
// tells its cause in one line.
#ifndef GV_FOUNDATION_FIRSTLOGGEDERROR_H
#define GV_FOUNDATION_FIRSTLOGGEDERROR_H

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

#endif

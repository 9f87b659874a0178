// TinyFilesystem.h: runs a piece of a test in a child process with a
// filesystem of its own mounted over a folder: a small one that fills up,
// or a read-only one, for tests of writes on a full or read-only disk.
#ifndef GV_TESTS_SUPPORT_TINYFILESYSTEM_H
#define GV_TESTS_SUPPORT_TINYFILESYSTEM_H

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

// Mounts a tmpfs of `kilobytes` (read-only when asked) over `folder` in a
// mount namespace of a forked child, runs `body` there and returns the
// text it returned. None when the system does not let the test mount
// (the caller skips): the child needs the right to make a namespace.
// Failures of the body's own checks are its text's business; the child
// ends with _exit and runs no test teardown.
std::optional<std::string>
RunOnTinyFilesystem(const std::filesystem::path &folder, int kilobytes,
                    bool readOnly, const std::function<std::string()> &body);

} // namespace testsupport

#endif

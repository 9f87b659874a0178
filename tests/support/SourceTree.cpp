// SourceTree.cpp: paths of files kept in the source tree.
#include "tests/support/SourceTree.h"

namespace testsupport {

boost::filesystem::path SourcePath(const boost::filesystem::path &relative) {
  return boost::filesystem::path(GV_SOURCE_DIR) / relative;
}

} // namespace testsupport

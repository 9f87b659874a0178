// SourceTree.h: paths of files kept in the source tree, such as fixtures,
// independent of where the tests were compiled.
#ifndef GV_TESTS_SUPPORT_SOURCETREE_H
#define GV_TESTS_SUPPORT_SOURCETREE_H

#include <boost/filesystem/path.hpp>

namespace testsupport {

// The absolute path of relative, taken from the top of the source tree.
boost::filesystem::path SourcePath(const boost::filesystem::path &relative);

} // namespace testsupport

#endif

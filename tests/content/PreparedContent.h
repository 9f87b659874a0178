// PreparedContent.h: one folder prepared by tools/prepare-data.sh (with
// this build's content generator) per test process, and readers of what
// it holds.
#ifndef GV_TESTS_CONTENT_PREPAREDCONTENT_H
#define GV_TESTS_CONTENT_PREPAREDCONTENT_H

#include "tools/content/ContentModel.h"

#include "foundation/VertexArray.h"

#include <filesystem>
#include <string>
#include <vector>

namespace contenttest {

// Runs the preparation script into the folder; returns its exit status and
// the seconds it took.
int RunPrepareData(const std::filesystem::path &folder, double &seconds);

// The folder the script prepared for this process (made on first use,
// removed at exit), and the seconds the first run took.
const std::filesystem::path &PreparedFolder();
double PreparationSeconds();

// The nine model names: the eight scenes and "AnimatedModel".
std::vector<std::string> ModelNames();

std::string ReadBytes(const std::filesystem::path &file);

// The vertex array the model loader wrote for a mesh.
CVertexArray ReadVertexFile(const std::filesystem::path &file);

// The pixel of the 1024 x 768 start view that shows the point, and the
// point's depth along the view.
void ProjectToStartView(const V3 &point, float &x, float &y, float &depth);

} // namespace contenttest

#endif

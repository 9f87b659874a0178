// PreparedContent.cpp: running the preparation script once per process.
#include "tests/content/PreparedContent.h"

#include "tools/content/ContentRayCaster.h"

#include "tools/content/ContentScenes.h"

#include "foundation/MatrixMath.h"

#include <boost/archive/binary_iarchive.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace contenttest {

namespace {

// Ties the prepared folder to the object's life: the constructor fills it and the destructor
// removes it.
struct SPrepared {
  SPrepared() {
    // The process id keeps test processes running side by side out of each other's folders.
    folder = fs::temp_directory_path() /
             ("gv_content_" + std::to_string(::getpid()));
    // Process ids are reused, so a folder left by a killed run could still be here.
    fs::remove_all(folder);
    status = RunPrepareData(folder, seconds);
  }
  ~SPrepared() {
    // The overload with an error code does not throw on a file system error; an exception leaving
    // a destructor would end the process.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
  int status = -1;
  double seconds = 0.0;
};

// The local static runs the script on the first call only, and is destroyed at normal exit.
SPrepared &Prepared() {
  static SPrepared prepared;
  return prepared;
}

} // namespace

int RunPrepareData(const fs::path &folder, double &seconds) {
  // The assignment before bash sets the variable for that command alone; the quotes keep paths
  // with spaces whole.
  const std::string command =
      std::string("GV_CONTENT_GENERATOR='") + GV_CONTENT_GENERATOR_PATH +
      "' bash '" + GV_PREPARE_DATA_SCRIPT + "' '" + folder.string() + "'";
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  return status;
}

// The expectation is not fatal: a failed script is reported at each call, and the folder is
// returned all the same.
const fs::path &PreparedFolder() {
  EXPECT_EQ(Prepared().status, 0) << "tools/prepare-data.sh failed";
  return Prepared().folder;
}

// Runs the preparation if nothing has yet, but does not report its failure.
double PreparationSeconds() { return Prepared().seconds; }

std::vector<std::string> ModelNames() {
  std::vector<std::string> names;
  for (const SContentExtents &scene : ContentScenes())
    names.push_back(scene.Name);
  names.push_back("AnimatedModel");
  return names;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string ReadBytes(const fs::path &file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

CVertexArray ReadVertexFile(const fs::path &file) {
  CVertexArray array;
  std::ifstream stream(file, std::ios::binary);
  EXPECT_TRUE(stream) << file;
  // The archive reads its header on construction and would throw on a stream that did not open;
  // the caller gets a default array instead.
  if (stream) {
    boost::archive::binary_iarchive archive(stream);
    LoadCVertexArrayBinary(archive, array);
  }
  return array;
}

void ProjectToStartView(const V3 &point, float &x, float &y, float &depth) {
  ContentProjectToStartView(point, x, y, depth);
}

} // namespace contenttest

// ModelLoaderFuzz.cpp: model files through the model loader, each into a
// new model definition that is not part of any tree, so that no context
// runs. The arrays the loader writes go to a mesh directory of this
// process, which is emptied after every input and removed at exit.
#include "library/ModelDefinition.h"
#include "library/ModelLoader.h"

#include "framework/UpdateManager.h"

#include "fuzz/FuzzSupport.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The mesh directory of this process.
class CMeshDirectory {
public:
  CMeshDirectory()
      : m_path(fs::temp_directory_path() /
               ("gv_fuzz_" + std::to_string(::getpid()) + "_meshes")) {
    fs::create_directories(m_path);
  }
  ~CMeshDirectory() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  const fs::path &Path() const { return m_path; }
  // Removes everything below the directory.
  void Empty() const {
    std::error_code ignored;
    for (const fs::directory_entry &entry :
         fs::directory_iterator(m_path, ignored))
      fs::remove_all(entry.path(), ignored);
  }

private:
  fs::path m_path;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size) {
  fuzzsupport::SilenceLogger();
  static const CMeshDirectory directory;
  {
    CUpdateScope scope;
    CModelDefinition definition("FuzzModel");
    std::istringstream stream = fuzzsupport::InputStream(data, size);
    LoadModelFile(definition, stream, directory.Path().wstring(), L"Textures");
  }
  directory.Empty();
  return 0;
}

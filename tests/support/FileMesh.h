// FileMesh.h: a mesh loaded from a vertex-array file and an index-array
// file, with its buffers on the test device.
#ifndef GV_TESTS_SUPPORT_FILEMESH_H
#define GV_TESTS_SUPPORT_FILEMESH_H

#include "geometry/Mesh.h"

#include <cstdint>
#include <memory>
#include <string>

namespace testsupport {

// The mesh "Mesh": file sources "VertexSource" and "IndexSource" of the
// files (found in "/Resource/WorkingDirectory"), "VertexBuffer" and
// "IndexBuffer" on "/Engine/Device", and "IndexSetCollection" with one set,
// subset 0, of the first `indexCount` indices.
std::unique_ptr<CMesh> MakeFileMesh(const std::string &vertexFile,
                                    const std::string &indexFile,
                                    std::uint32_t indexCount);

} // namespace testsupport

#endif

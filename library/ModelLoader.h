// ModelLoader.h: reading a model file into a model definition: its meshes
// (written as vertex and index array files), materials, batches, and the
// skeleton with its baked animation.
#ifndef GV_LIBRARY_MODELLOADER_H
#define GV_LIBRARY_MODELLOADER_H

#include "library/ModelDefinition.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CBone;
class CORVBone;
class CORVMesh;
class CORVModelHeader;
class CVertexStructure;

// Turns the model file at the stream's position into the contents of a
// freshly constructed definition, in one update scope: the contexts of the
// new components compile when the caller's scope (or this one) closes,
// after every array file has been written below the mesh directory. The
// stream must be seekable. Every problem is logged as a warning that names
// the definition; the result is then false, and the components and files
// made so far stay (the caller deletes the definition).
bool LoadModelFile(CModelDefinition &definition, std::istream &stream,
                   const std::wstring &meshDirectory,
                   const std::wstring &textureDirectory);

// The order in which frame 0 of a level of detail wrote its vertices: the
// file's vertex count, and the file's number of each written vertex
// (grouping by material renumbers them, and may copy or drop some).
struct SModelVertexOrder {
  std::uint32_t FileVertexCount = 0;
  std::vector<std::uint32_t> FileNumbers;
};
// The vertex orders of frame 0 by part and level of detail.
typedef std::map<std::pair<std::uint32_t, std::uint32_t>, SModelVertexOrder>
    CModelVertexOrders;

// The vertex array of the mesh chunk in the model layout and, for a mesh
// with indices, its triangles grouped by material with one index set per
// material; both written below the mesh directory at "Part<p>/LOD<l>/
// Frame<f>/VertexData" and "IndexData". Frame 0 keeps its vertex order in
// the orders. A mesh without indices shares the index data of frame 0 of
// its level of detail, and so writes its vertices in frame 0's order: frame
// 0 must come before it, with as many vertices. The three indices are
// checked against the mesh tree before anything is written.
bool BuildModelMeshes(CModelDefinition &definition, const CORVMesh &mesh,
                      const CORVModelHeader &header,
                      const CVertexStructure &structure,
                      const std::wstring &meshDirectory,
                      CModelVertexOrders &orders);

// "Definition/Skeleton" with the root bone, the bones' animation, the
// skeletal animation, its image, texture and sampler; "Model/Skeleton"
// instantiating it; and the transformation library's references to the
// image's time range, the texture's size and the sampler.
bool BuildModelSkeleton(CModelDefinition &definition);

// The component names of the bones, by bone index: the valid component
// name of the chunk's name, with "_" and the bone index appended while that
// is not a valid name, is a numbered element name of a bone or is taken by
// a bone of a lower index.
std::vector<std::string>
MakeModelBoneNames(const std::vector<std::unique_ptr<CORVBone>> &bones);

// The bone of the index and every bone below it, added under the parent
// bone top down, each with its scaling, rotation and translation tracks in
// "Definition/Skeleton/Animation". children lists the bone indices sorted
// by parent index (unsigned, roots last); the children of a bone are its
// equal range. A bone whose mesh-to-bone matrix cannot be inverted, or
// that its parent refuses, is not built, and neither is anything below
// it. Returns the number of bones built; 0 without the animation.
std::uint32_t
BuildModelSkeletonAnimation(CModelDefinition &definition, CBone &parent,
                            std::uint32_t boneIndex,
                            const std::vector<std::unique_ptr<CORVBone>> &bones,
                            const std::vector<std::uint32_t> &children,
                            const std::vector<std::string> &names);

// Whether a bone chunk's parent index marks a root bone: 65535 or
// 4294967295.
bool IsModelRootBoneParent(std::uint32_t parent);

// Logs the warning "Failed to load the Orvalis model file being loaded to "
// + the definition's name + text.
void LogModelLoadFailure(const CModelDefinition &definition,
                         const std::string &text);

#endif

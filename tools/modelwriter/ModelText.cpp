// ModelText.cpp: the description parser and writer on the model chunks, and
// the dump of model files.
#include "tools/modelwriter/ModelText.h"

#include "framework/Component.h"
#include "model/ORVBone.h"
#include "model/ORVFileHeader.h"
#include "model/ORVMaterial.h"
#include "model/ORVMesh.h"
#include "model/ORVModelHeader.h"
#include "model/ORVTexture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

// The parent index that marks a root bone.
constexpr std::uint32_t kNoParent = 4294967295u;

// A word or name of a line. The flag keeps the two apart, so a name spelt like a keyword is not
// taken for one.
struct SToken {
  std::string text;
  bool bQuoted = false;
};

// The builder's and the record reader's errors leave through here with their line number; as it
// does not return, callers need no value after it.
[[noreturn]] void Fail(int line, const std::string &message) {
  throw CModelTextError("line " + std::to_string(line) + ": " + message);
}

// Splits a line into words and quoted names; "#" outside a name starts a
// comment.
std::vector<SToken> Tokenize(const std::string &line, int lineNumber) {
  std::vector<SToken> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    // A carriage return counts as a blank, so text with Windows line ends reads the same.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      // Blanks and "#" are ordinary characters within the quotes, and an empty name is a token
      // too.
      SToken token{"", true};
      ++i;
      for (;;) {
        if (i >= line.size())
          Fail(lineNumber, "unterminated name");
        if (line[i] == '"')
          break;
        // The backslash is dropped and the character after it is stored without being looked at
        // again, so an escaped quote does not end the name.
        if (line[i] == '\\') {
          if (i + 1 >= line.size() ||
              (line[i + 1] != '"' && line[i + 1] != '\\'))
            Fail(lineNumber, "bad escape in name (only \\\" and \\\\)");
          ++i;
        }
        token.text.push_back(line[i++]);
      }
      // Steps over the closing quote.
      ++i;
      tokens.push_back(std::move(token));
    } else {
      // A quote or "#" ends a word as a blank does: op"a" gives the word op and the name a. The
      // first character is none of these, so the token is not empty and the outer loop advances.
      SToken token;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' &&
             line[i] != '\r' && line[i] != '"' && line[i] != '#')
        token.text.push_back(line[i++]);
      tokens.push_back(std::move(token));
    }
  }
  return tokens;
}

// The words of one record, taken in order.
class CRecord {
public:
  // Takes over the tokens; the line number serves the error messages.
  CRecord(std::vector<SToken> tokens, int line)
      : m_vToken(std::move(tokens)), m_nLine(line) {}

  int Line() const { return m_nLine; }
  bool AtEnd() const { return m_nNext >= m_vToken.size(); }

  // Takes the next token and refuses a quoted one. The argument only names the expected item in
  // messages.
  std::string Word(const char *what) {
    const SToken &token = Take(what);
    if (token.bQuoted)
      Fail(m_nLine, std::string("expected ") + what + ", found a name");
    return token.text;
  }
  // Moves on only when the next token is this unquoted keyword; at the end of the record it
  // returns false instead of failing. Optional flags rest on this, and so have to stand in the
  // order in which they are asked for.
  bool TakeIf(const char *keyword) {
    if (!AtEnd() && !m_vToken[m_nNext].bQuoted &&
        m_vToken[m_nNext].text == keyword) {
      ++m_nNext;
      return true;
    }
    return false;
  }
  void Expect(const char *keyword) {
    if (!TakeIf(keyword))
      Fail(m_nLine, std::string("expected \"") + keyword + "\"");
  }
  // The counterpart of Word: the token must have been quoted, even if it holds a single plain
  // word.
  std::string Name(const char *what) {
    const SToken &token = Take(what);
    if (!token.bQuoted)
      Fail(m_nLine, std::string("expected ") + what + " as a quoted name");
    // Model files end their names with a zero byte.
    if (token.text.find('\0') != std::string::npos)
      Fail(m_nLine, std::string("the ") + what +
                        " holds a zero byte, which a model file cannot store");
    return token.text;
  }
  // Reads the next word as a T. The whole word has to be used and the value has to fit: "12x"
  // fails, and so does 70000 for a 16-bit number or -1 for an unsigned one. The result does not
  // depend on the locale.
  template <class T> T Number(const char *what) {
    const std::string text = Word(what);
    T value{};
    const char *begin = text.data();
    const char *end = begin + text.size();
    // from_chars does not accept a leading plus sign, so one is skipped first.
    if (!text.empty() && *begin == '+')
      ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end || begin == end)
      Fail(m_nLine,
           std::string("bad number for ") + what + ": \"" + text + "\"");
    return value;
  }
  float Float(const char *what) { return Number<float>(what); }
  std::uint32_t U32(const char *what) { return Number<std::uint32_t>(what); }
  // Called after a record's handler, so words that the handler did not take are an error and not
  // silently lost.
  void End() {
    if (!AtEnd())
      Fail(m_nLine, "unexpected \"" + m_vToken[m_nNext].text + "\"");
  }

private:
  // The reference stays valid as long as the record, because the token list is not changed after
  // construction.
  const SToken &Take(const char *what) {
    if (AtEnd())
      Fail(m_nLine, std::string("missing ") + what);
    return m_vToken[m_nNext++];
  }

  std::vector<SToken> m_vToken;
  int m_nLine;
  // Index of the next token to take; it only grows.
  std::size_t m_nNext = 0;
};

// The argument is both the keyword that must come first and the item's name in messages. Four
// floats follow: r, g, b, a.
SColor128Bit ReadColor(CRecord &record, const char *what) {
  record.Expect(what);
  SColor128Bit color;
  color.r = record.Float(what);
  color.g = record.Float(what);
  color.b = record.Float(what);
  color.a = record.Float(what);
  return color;
}

// A mesh chunk with what the builder needs beside it until EndMesh has checked and stored the
// indices.
struct SMeshEntry {
  std::unique_ptr<CORVMesh> pMesh;
  int nLine = 0;
  // The line of every triangle, for the checks made when the mesh ends.
  std::vector<int> vTriangleLine;
  // The corner indices until the mesh ends and their width is known.
  std::vector<std::uint32_t> vIndex;
};

// A bone chunk and the line of its record, for errors found only once all the text is read.
struct SBoneEntry {
  std::unique_ptr<CORVBone> pBone;
  int nLine = 0;
};

// "Child" followed by two or more digits: the bone collections refuse it as
// an element name.
bool IsDefaultElementName(const std::string &name) {
  // Seven characters are the five letters and two digits: "Child07" matches, "Child7" and
  // "Child07a" do not.
  return name.size() >= 7 && name.compare(0, 5, "Child") == 0 &&
         std::all_of(name.begin() + 5, name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Rotation keys of one track in a row have a dot product of at least 0.
void AlignRotationKeys(std::vector<SRotationKey> &keys) {
  // A quaternion and its negative are the same rotation, so the flip keeps the pose and lets
  // interpolation take the shorter way. Each key is compared with its already aligned predecessor,
  // so one pass is enough: after (0, 0, 0, 1), the key (0, 0, 0, -1) becomes (0, 0, 0, 1).
  for (std::size_t k = 1; k < keys.size(); ++k) {
    const CQuaternion &p = keys[k - 1].Rotation;
    CQuaternion &q = keys[k].Rotation;
    if (p.x * q.x + p.y * q.y + p.z * q.z + p.w * q.w < 0.0f)
      q = CQuaternion(-q.x, -q.y, -q.z, -q.w);
  }
}

// Builds the chunks record by record and writes them.
class CModelBuilder {
public:
  // Each line that is not blank is one record: Dispatch hands it to the method of its kind, which
  // changes the members, and Finish checks the whole and writes it. The first error throws, so no
  // partial model is returned.
  std::string Build(const std::string &text) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
      // Blank and comment lines count too, so that messages give the line of the text as written.
      ++number;
      std::vector<SToken> tokens = Tokenize(line, number);
      if (tokens.empty())
        continue;
      if (tokens[0].bQuoted)
        Fail(number, "a record begins with a word, not a name");
      // Copied before the tokens are moved into the record.
      const std::string kind = tokens[0].text;
      CRecord record(std::move(tokens), number);
      // Steps over the kind, so that the handlers start at the first argument.
      record.Word("record");
      Dispatch(kind, record);
      record.End();
    }
    return Finish(number);
  }

private:
  // The order of the tests matters: the version comes before all else, and the header before the
  // records whose indices are checked against its counts.
  void Dispatch(const std::string &kind, CRecord &record) {
    if (kind == "version")
      return Version(record);
    if (!m_bVersion)
      Fail(record.Line(), "the first record must be \"version\"");
    if (kind == "header")
      return Header(record);
    if (kind == "layout")
      return Layout(record);
    // The kinds are listed so that an unknown word ahead of the header is still reported as
    // unknown. Layout makes its own check.
    if (!m_nHeaderLine &&
        (kind == "material" || kind == "texture" || kind == "mesh" ||
         kind == "vertex" || kind == "triangle" || kind == "bone" ||
         kind == "scale" || kind == "rotate" || kind == "translate"))
      Fail(record.Line(), "\"" + kind + "\" before the header");
    if (kind == "material")
      return Material(record);
    if (kind == "texture")
      return Texture(record);
    if (kind == "mesh")
      return Mesh(record);
    if (kind == "vertex")
      return Vertex(record);
    if (kind == "triangle")
      return Triangle(record);
    if (kind == "bone")
      return Bone(record);
    if (kind == "scale" || kind == "rotate" || kind == "translate")
      return Key(kind, record);
    Fail(record.Line(), "unknown record \"" + kind + "\"");
  }

  void Version(CRecord &record) {
    if (m_bVersion)
      Fail(record.Line(), "a second \"version\"");
    SVersion version;
    version.nMajor = record.U32("major version");
    version.nMinor = record.U32("minor version");
    version.nRevision = record.U32("revision");
    // DumpModelAsText accepts the same major version only.
    if (version.nMajor != 2)
      Fail(record.Line(), "the major version must be 2");
    // Finish passes this version to the chunks after the file header when it writes them.
    m_file.Version.Set(version);
    m_bVersion = true;
  }

  // The counts serve at once as upper bounds for the indices in later records; Finish then
  // compares them with what the text really described.
  void Header(CRecord &record) {
    if (m_nHeaderLine)
      Fail(record.Line(), "a second \"header\"");
    // Lines are numbered from 1, so 0 means that no header has been seen. m_nLayoutLine works the
    // same way.
    m_nHeaderLine = record.Line();
    record.Expect("parts");
    m_header.PartCount.Set(record.U32("part count"));
    record.Expect("lods");
    m_header.LODCount.Set(record.U32("level-of-detail count"));
    record.Expect("frames");
    m_header.FrameCount.Set(record.U32("frame count"));
    record.Expect("materials");
    m_header.MaterialCount.Set(record.U32("material count"));
    record.Expect("bones");
    m_header.BoneCount.Set(record.U32("bone count"));
    // One frame has nothing to blend with, so tweening is on from two frames.
    m_header.VertexTweening.Set(m_header.FrameCount.Get() > 1);
  }

  // Optional; without it the model header keeps its initial sizes and weight count. It has to come
  // before the first mesh, because meshes are created with the header and their vertices are read
  // by these sizes.
  void Layout(CRecord &record) {
    if (!m_nHeaderLine)
      Fail(record.Line(), "\"layout\" before the header");
    if (m_nLayoutLine)
      Fail(record.Line(), "a second \"layout\"");
    if (!m_vMesh.empty())
      Fail(record.Line(), "\"layout\" after the first mesh");
    m_nLayoutLine = record.Line();
    record.Expect("sets");
    for (std::uint32_t &size : m_header.TexCoordSetSizes.Get()) {
      size = record.U32("set size");
    }
    record.Expect("weights");
    m_header.SkinWeightCount.Set(record.U32("weight count"));
  }

  // Materials may come in any order of index; a repeated index is refused, and the chunks are
  // written in the order of the text.
  void Material(CRecord &record) {
    auto material = std::make_unique<CORVMaterial>();
    const std::uint32_t index = record.U32("material index");
    if (index >= m_header.MaterialCount.Get())
      Fail(record.Line(), "material " + std::to_string(index) +
                              " is not below the header's material count " +
                              std::to_string(m_header.MaterialCount.Get()));
    if (!m_materialIndex.insert(index).second)
      Fail(record.Line(), "material " + std::to_string(index) + " twice");
    material->MaterialIndex.Set(index);
    material->Name.Set(record.Name("material name"));
    material->DiffuseColor.Set(ReadColor(record, "diffuse"));
    material->SpecularColor.Set(ReadColor(record, "specular"));
    material->EmittedColor.Set(ReadColor(record, "emitted"));
    record.Expect("power");
    material->SpecularPower.Set(record.Float("power"));
    // A slot without a texture record stays disabled with coordinate set 0. The dump relies on
    // this default when it leaves such slots out.
    for (std::uint32_t slot = 0; slot < 8; ++slot) {
      material->TextureOperations.Get()[slot] = ORVLTO_DISABLE;
      material->TexCoordSets.Get()[slot] = 0;
    }
    m_vMaterial.push_back(std::move(material));
    // Slots are unique within one material only, so the next one may use slot 0 again.
    m_setSlot.clear();
  }

  // Belongs to the material record read last, wherever in the text that was.
  void Texture(CRecord &record) {
    if (m_vMaterial.empty())
      Fail(record.Line(), "\"texture\" before the first material");
    CORVMaterial &material = *m_vMaterial.back();
    const std::uint32_t slot = record.U32("texture slot");
    if (slot >= 8)
      Fail(record.Line(),
           "texture slot " + std::to_string(slot) + " is not below 8");
    if (!m_setSlot.insert(slot).second)
      Fail(record.Line(), "texture slot " + std::to_string(slot) + " twice");
    record.Expect("op");
    material.TextureOperations.Get()[slot] =
        static_cast<ORV_LEGACY_TEXTURE_OPERATION>(record.U32("operation"));
    record.Expect("set");
    material.TexCoordSets.Get()[slot] = record.U32("coordinate set");
    CORVTexture &texture = material.Textures[slot].Get();
    // Leaves the slot without a texture but keeps the operation and coordinate set stored above.
    if (record.TakeIf("none"))
      return;
    texture.HasTexture.Set(true);
    // The flags are asked for in this order, so "cube skip" is accepted and "skip cube" fails at
    // the name.
    texture.IsCube.Set(record.TakeIf("cube"));
    texture.SkipTexture.Set(record.TakeIf("skip"));
    // A cube texture takes six file names, one for each face.
    const int names = texture.IsCube.Get() ? 6 : 1;
    for (int i = 0; i < names; ++i)
      texture.FileNames[i].Set(record.Name("texture file name"));
  }

  // Opens a mesh; the vertex and triangle records that follow go into it until EndMesh runs.
  void Mesh(CRecord &record) {
    // Closes the mesh before this one first, since its index checks need its final vertex count.
    EndMesh();
    SMeshEntry entry;
    entry.nLine = record.Line();
    entry.pMesh = std::make_unique<CORVMesh>(m_header);
    CORVMesh &mesh = *entry.pMesh;
    // Reads a keyword and an index that must be below the count: with 2 parts, "part 0" and "part
    // 1" pass and "part 2" fails. A count of 0 leaves no valid index.
    const auto index = [&](const char *keyword, const char *what,
                           std::uint32_t count) {
      record.Expect(keyword);
      const std::uint32_t value = record.U32(what);
      if (value >= count)
        Fail(record.Line(), std::string(what) + " " + std::to_string(value) +
                                " is not below the header's count " +
                                std::to_string(count));
      return value;
    };
    mesh.PartIndex.Set(index("part", "part", m_header.PartCount.Get()));
    mesh.LODIndex.Set(index("lod", "level of detail", m_header.LODCount.Get()));
    mesh.FrameIndex.Set(index("frame", "frame", m_header.FrameCount.Get()));
    mesh.HasTangentFrame.Set(record.TakeIf("tangents"));
    // Only meshes of later frames may leave out the index data; the mesh of frame 0 has to carry
    // it.
    const bool shared = record.TakeIf("noindices");
    if (shared && mesh.FrameIndex.Get() == 0)
      Fail(record.Line(), "frame 0 must have index data of its own");
    mesh.HasIndices.Set(!shared);
    const auto key = std::make_tuple(mesh.PartIndex.Get(), mesh.LODIndex.Get(),
                                     mesh.FrameIndex.Get());
    // The insertion fails when this part, level of detail and frame already have a mesh.
    if (!m_meshKey.insert(key).second)
      Fail(record.Line(), "a second mesh for the same part, level of detail "
                          "and frame");
    m_vMesh.push_back(std::move(entry));
    m_bMeshOpen = true;
  }

  // Gives the mesh that is being filled, or fails with the record's kind in the message.
  CORVMesh &OpenMesh(CRecord &record, const char *kind) {
    if (!m_bMeshOpen)
      Fail(record.Line(), std::string("\"") + kind + "\" outside a mesh");
    return *m_vMesh.back().pMesh;
  }

  // Appends one vertex to the open mesh. Which fields the record must have follows from the
  // layout, so all vertices of a model have the same form.
  void Vertex(CRecord &record) {
    CORVMesh &mesh = OpenMesh(record, "vertex");
    if (!m_vMesh.back().vIndex.empty())
      Fail(record.Line(), "a vertex after the mesh's triangles");
    C3DVector position;
    position.x = record.Float("x");
    position.y = record.Float("y");
    position.z = record.Float("z");
    SCompressedNormal normal;
    // Raw normals are stored as the two numbers given, which is the form the dump writes, so a
    // dumped normal comes back unchanged. The other form goes through EncodeNormal.
    if (record.TakeIf("raw")) {
      normal.a = record.Number<std::int16_t>("compressed normal a");
      normal.b = record.Number<std::int16_t>("compressed normal b");
    } else {
      record.Expect("normal");
      const float x = record.Float("normal x");
      const float y = record.Float("normal y");
      const float z = record.Float("normal z");
      EncodeNormal(x, y, z, normal.a, normal.b);
    }
    // Summed in 64 bits, so that large set sizes cannot wrap round to 0 and pass for no
    // coordinates.
    std::uint64_t setFloats = 0;
    for (std::uint32_t size : m_header.TexCoordSetSizes.Get())
      setFloats += size;
    if (setFloats) {
      record.Expect("coords");
      // Set by set: the floats of set 0, then those of set 1, ...
      for (std::uint32_t set = 0; set < 8; ++set)
        for (std::uint32_t i = 0; i < m_header.TexCoordSetSizes.Get()[set]; ++i)
          mesh.TexCoords[set].Get().push_back(record.Float("coordinate"));
    }
    // Without weights the record must hold neither the word "weights" nor "bones". With them, four
    // bone indices follow whatever the weight count is.
    const std::uint32_t weights = m_header.SkinWeightCount.Get();
    if (weights) {
      record.Expect("weights");
      for (std::uint32_t i = 0; i < weights; ++i)
        mesh.SkinWeights.Get().push_back(record.Float("weight"));
      record.Expect("bones");
      for (int i = 0; i < 4; ++i) {
        const std::uint32_t bone = record.U32("bone");
        // Beyond the bone count, the limit of 255 holds because the index is stored in one byte.
        if (bone >= m_header.BoneCount.Get() || bone > 255)
          Fail(record.Line(), "bone " + std::to_string(bone) +
                                  " is not below the header's bone count " +
                                  std::to_string(m_header.BoneCount.Get()));
        mesh.SkinIndices.Get().push_back(static_cast<std::uint8_t>(bone));
      }
    }
    mesh.Positions.Get().push_back(position);
    mesh.Normals.Get().push_back(normal);
    // The count follows the positions just appended, so it is right after each vertex.
    mesh.VertexCount.Set(
        static_cast<std::uint32_t>(mesh.Positions.Get().size()));
  }

  // The corners are only collected here. Their range is checked and their width chosen in EndMesh,
  // while the material is checked at once.
  void Triangle(CRecord &record) {
    CORVMesh &mesh = OpenMesh(record, "triangle");
    if (!mesh.HasIndices.Get())
      Fail(record.Line(), "a triangle in a mesh without index data");
    for (int i = 0; i < 3; ++i)
      m_vMesh.back().vIndex.push_back(record.U32("vertex index"));
    record.Expect("material");
    const std::uint32_t material = record.U32("material");
    if (material >= m_header.MaterialCount.Get())
      Fail(record.Line(), "material " + std::to_string(material) +
                              " is not below the header's material count " +
                              std::to_string(m_header.MaterialCount.Get()));
    if (material > 65535)
      Fail(record.Line(), "material " + std::to_string(material) +
                              " does not fit the 16 bits of a triangle");
    mesh.MaterialIndices.Get().push_back(static_cast<std::uint16_t>(material));
    // One line for three indices: EndMesh finds the line of index i at i / 3.
    m_vMesh.back().vTriangleLine.push_back(record.Line());
  }

  // Checks the open mesh's indices and stores them at their width.
  void EndMesh() {
    // Mesh, Bone and Finish all call this, so having no open mesh is normal and a second call
    // changes nothing.
    if (!m_bMeshOpen)
      return;
    m_bMeshOpen = false;
    SMeshEntry &entry = m_vMesh.back();
    CORVMesh &mesh = *entry.pMesh;
    std::vector<std::uint32_t> &indices = entry.vIndex;
    const std::uint32_t vertices = mesh.VertexCount.Get();
    // A bad index is reported at its triangle's line: index number 7 belongs to triangle 7 / 3 =
    // 2, the third one.
    for (std::size_t i = 0; i < indices.size(); ++i)
      if (indices[i] >= vertices)
        Fail(entry.vTriangleLine[i / 3],
             "vertex index " + std::to_string(indices[i]) +
                 " is not below the mesh's vertex count " +
                 std::to_string(vertices));
    mesh.TriangleCount.Set(static_cast<std::uint32_t>(indices.size() / 3));
    // With 65535 vertices the highest index is 65534 and fits 16 bits; from 65536 vertices on, 32
    // bits are used. The check above makes the narrowing lossless. DumpModelAsText picks the array
    // by the same limit, so the two must change together.
    if (vertices <= 65535)
      mesh.Indices16.Get().assign(indices.begin(), indices.end());
    else
      mesh.Indices32.Get() = indices;
    indices.clear();
  }

  // A bone ends the open mesh, so a vertex or triangle after it is refused until another mesh
  // record comes. The scale, rotate and translate records that follow belong to this bone.
  void Bone(CRecord &record) {
    EndMesh();
    SBoneEntry entry;
    entry.nLine = record.Line();
    entry.pBone = std::make_unique<CORVBone>();
    CORVBone &bone = *entry.pBone;
    const std::uint32_t index = record.U32("bone index");
    if (index >= m_header.BoneCount.Get())
      Fail(record.Line(), "bone " + std::to_string(index) +
                              " is not below the header's bone count " +
                              std::to_string(m_header.BoneCount.Get()));
    if (!m_boneIndex.insert(index).second)
      Fail(record.Line(), "bone " + std::to_string(index) + " twice");
    bone.BoneIndex.Set(index);
    const std::string name = record.Name("bone name");
    // Names are compared in their valid form, so two different names that turn into the same
    // component name clash as well.
    const std::string valid = MakeValidComponentName(name);
    if (IsDefaultElementName(valid))
      Fail(record.Line(), "the bone name \"" + name +
                              "\" has the form of a default element name "
                              "(\"Child\" and two or more digits)");
    // When the name is already there, emplace leaves the map alone and returns the earlier entry,
    // whose line goes into the message.
    const auto [clash, fresh] = m_boneName.emplace(valid, record.Line());
    if (!fresh)
      Fail(record.Line(), "the bone name \"" + name + "\" clashes with line " +
                              std::to_string(clash->second) +
                              " once made a valid component name (\"" + valid +
                              "\")");
    // The chunk stores the name as written, not its valid form.
    bone.Name.Set(name);
    record.Expect("parent");
    if (record.TakeIf("none")) {
      bone.ParentIndex.Set(kNoParent);
      // Finish requires at least one such bone when the model has bones.
      m_bRoot = true;
    } else {
      const std::uint32_t parent = record.U32("parent");
      // The loader reads the parent 65535 as none.
      if (parent == 65535)
        Fail(record.Line(), "parent 65535 marks a root bone; write "
                            "\"parent none\"");
      // The parent may be described later in the text: only its range is checked here. As indices
      // are unique and Finish compares the count, each index below the bone count has a bone in
      // the end.
      if (parent >= m_header.BoneCount.Get() || parent == index)
        Fail(record.Line(), "parent " + std::to_string(parent) +
                                " is not another bone below the header's "
                                "bone count");
      bone.ParentIndex.Set(parent);
    }
    record.Expect("matrix");
    CMatrix4x4 matrix;
    // Sixteen numbers, row after row, the order in which the dump writes them.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c)
        matrix.m[r][c] = record.Float("matrix element");
    // A bone gets exactly one matrix, for mesh 0.
    bone.MeshCount.Set(1);
    bone.MeshIndices.Get() = {0};
    bone.MeshToBoneMatrices.Get() = {matrix};
    m_vBone.push_back(std::move(entry));
  }

  // Appends a key to the last bone. Keys keep the order of the text; they are not sorted by time.
  void Key(const std::string &kind, CRecord &record) {
    // A bone record closes the open mesh, so an open one here means that a mesh began after the
    // last bone.
    if (m_vBone.empty() || m_bMeshOpen)
      Fail(record.Line(), "\"" + kind + "\" outside a bone");
    CORVBone &bone = *m_vBone.back().pBone;
    const std::uint32_t time = record.U32("key time");
    C3DVector v;
    v.x = record.Float("x");
    v.y = record.Float("y");
    v.z = record.Float("z");
    if (kind == "scale") {
      bone.ScalingKeys.Get().push_back({time, v});
    } else if (kind == "translate") {
      bone.TranslationKeys.Get().push_back({time, v});
    } else {
      // Only rotations have a fourth number, read after x, y and z.
      const float w = record.Float("w");
      bone.RotationKeys.Get().push_back({time, CQuaternion(v.x, v.y, v.z, w)});
    }
  }

  // Closes the last mesh, runs the checks that need the whole text, then writes the chunks. The
  // order counts: the root check below uses the first bone, which the bone count check has shown
  // to exist.
  std::string Finish(int lastLine) {
    EndMesh();
    if (!m_bVersion)
      Fail(lastLine, "no \"version\" record");
    if (!m_nHeaderLine)
      Fail(lastLine, "no \"header\" record");
    // Reported at the layout record, or at the header when there is no layout.
    if (m_header.BoneCount.Get() && !m_header.SkinWeightCount.Get())
      Fail(m_nLayoutLine ? m_nLayoutLine : m_nHeaderLine,
           "bones without skin weights");
    // Compares what the text described with what the header declared; a difference in either
    // direction is an error at the header's line.
    const auto count = [&](std::size_t described, std::uint64_t declared,
                           const char *what) {
      if (described != declared)
        Fail(m_nHeaderLine, "the header declares " + std::to_string(declared) +
                                " " + what + ", the text describes " +
                                std::to_string(described));
    };
    count(m_vMaterial.size(), m_header.MaterialCount.Get(), "materials");
    count(m_vBone.size(), m_header.BoneCount.Get(), "bones");
    // The product starts in 64 bits, since 65536 x 65536 would be 0 in 32. Mesh has checked the
    // indices' ranges and refused duplicates, so equal counts mean that each combination occurs
    // once: 2 parts, 1 level and 3 frames need 6 meshes.
    count(m_vMesh.size(),
          std::uint64_t{m_header.PartCount.Get()} * m_header.LODCount.Get() *
              m_header.FrameCount.Get(),
          "meshes (parts x levels of detail x frames)");
    if (m_header.BoneCount.Get() && !m_bRoot)
      Fail(m_vBone.front().nLine, "no root bone (parent none)");

    // One value of 0 for each level of detail; the text has no record for them.
    m_header.LODValues.Get().assign(m_header.LODCount.Get(), 0.0f);
    const SVersion version = m_file.Version.Get();
    std::ostringstream out;
    // The file header is written in the form of kGreatestVersion and the rest in the text's
    // version. The dump reads it the same way, as it learns the version only from that header.
    bool written =
        m_file.Write(out, kGreatestVersion) && m_header.Write(out, version);
    // Materials, meshes and bones are written in this order, however the text mixed them. After
    // the first failure the short-circuit skips the remaining writes.
    for (const auto &material : m_vMaterial)
      written = written && material->Write(out, version);
    for (const SMeshEntry &mesh : m_vMesh)
      written = written && mesh.pMesh->Write(out, version);
    for (SBoneEntry &bone : m_vBone) {
      CORVBone &b = *bone.pBone;
      // Done here because a bone's rotation keys are complete only at the end of the text.
      AlignRotationKeys(b.RotationKeys.Get());
      // The key counts are taken from the lists just before writing, so they cannot differ from
      // them.
      b.ScalingKeyCount.Set(
          static_cast<std::uint32_t>(b.ScalingKeys.Get().size()));
      b.TranslationKeyCount.Set(
          static_cast<std::uint32_t>(b.TranslationKeys.Get().size()));
      b.RotationKeyCount.Set(
          static_cast<std::uint32_t>(b.RotationKeys.Get().size()));
      written = written && b.Write(out, version);
    }
    if (!written)
      Fail(lastLine, "the model does not fit a model file");
    return out.str();
  }

  CORVFileHeader m_file;
  CORVModelHeader m_header;
  bool m_bVersion = false;
  int m_nHeaderLine = 0;
  int m_nLayoutLine = 0;
  std::vector<std::unique_ptr<CORVMaterial>> m_vMaterial;
  std::set<std::uint32_t> m_materialIndex;
  // The slots used by the latest material; Material empties it.
  std::set<std::uint32_t> m_setSlot;
  std::vector<SMeshEntry> m_vMesh;
  std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> m_meshKey;
  // True from a mesh record to the next mesh or bone record or the end of the text. Material and
  // texture records in between leave the mesh open.
  bool m_bMeshOpen = false;
  std::vector<SBoneEntry> m_vBone;
  std::set<std::uint32_t> m_boneIndex;
  // From a bone's valid component name to the line that used it first.
  std::map<std::string, int> m_boneName;
  bool m_bRoot = false;
};

} // namespace

namespace {

// The shortest text that reads back as the same float.
std::string FormatFloat(float value) {
  char buffer[64];
  // Without a format or precision, to_chars picks the shortest exact form and a decimal point in
  // any locale: 0.1f gives "0.1".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The reverse of the name branch in Tokenize: quotes and backslashes get a backslash in front, so
// the name reads back unchanged.
std::string Quote(const std::string &text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\')
      quoted.push_back('\\');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

// Puts a blank before each number, so the result can follow a keyword directly.
void AppendFloats(std::string &line, const float *values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    line += " " + FormatFloat(values[i]);
}

std::string Color(const char *what, const SColor128Bit &color) {
  const float values[4] = {color.r, color.g, color.b, color.a};
  std::string text = std::string(" ") + what;
  AppendFloats(text, values, 4);
  return text;
}

// Reads the chunk at the position, which must be whole and must end where
// its head says.
void ReadWhole(CChunk &chunk, std::istream &stream, const SVersion &version,
               std::streampos end) {
  // Taken before the read moves the position, so that the message can say where the chunk begins.
  const std::streamoff offset = stream.tellg();
  // The last test catches a chunk whose content read well but stopped short of, or ran past, the
  // length in its head.
  if (!chunk.Read(stream, version) || !chunk.IsComplete() ||
      stream.tellg() != end)
    throw CModelTextError(std::string("the chunk \"") + chunk.GetIdentifier() +
                          "\" at byte " + std::to_string(offset) +
                          " is incomplete or damaged");
}

} // namespace

// A new builder for each text, as Build gathers its state in members that are not reset. Throws
// CModelTextError on the first error.
std::string WriteModelFromText(const std::string &text) {
  CModelBuilder builder;
  return builder.Build(text);
}

// Walks through the chunks and turns the known ones into the records that CModelBuilder reads, in
// the order of the file. The text is built in memory, so an error throws without returning a part
// of it.
std::string DumpModelAsText(const std::string &bytes) {
  std::istringstream stream(bytes);
  const auto fileEnd = static_cast<std::streamoff>(bytes.size());
  std::string tag;
  std::streampos end;
  // An end beyond the bytes given means that the file was cut off.
  if (!PeekChunk(stream, tag, end) || end > fileEnd)
    throw CModelTextError(
        "the chunk \"$ORV_FILE_HEADER\" at byte 0 is incomplete or damaged");
  CORVFileHeader file;
  ReadWhole(file, stream, kGreatestVersion, end);
  const SVersion version = file.Version.Get();
  if (version.nMajor != 2 || file.Reserved.Get() != 0)
    throw CModelTextError("not a model file of major version 2 (version " +
                          FormatVersion(version) + ")");
  // Tokenize skips this line as a comment.
  std::string out = "# Dumped by modelwriter.\n";
  out += "version " + std::to_string(version.nMajor) + " " +
         std::to_string(version.nMinor) + " " +
         std::to_string(version.nRevision) + "\n";

  CORVModelHeader header;
  bool haveHeader = false;
  // Each round ends at the end of its chunk, by reading or by seeking, so the loop finishes when
  // the bytes are used up.
  while (stream.tellg() < fileEnd) {
    const std::streamoff offset = stream.tellg();
    if (!PeekChunk(stream, tag, end) || end > fileEnd)
      throw CModelTextError("the chunk at byte " + std::to_string(offset) +
                            " is incomplete or damaged");
    const std::uint32_t id = GetChunkId(tag);
    // As the branches below use them, 3 is the model header, 6 a material, 4 a mesh and 7 a bone.
    if (id != 3 && id != 4 && id != 6 && id != 7) {
      // Chunks the loader skips.
      stream.seekg(end);
      continue;
    }
    if (id == 3) {
      if (haveHeader)
        throw CModelTextError("a second model header at byte " +
                              std::to_string(offset));
      ReadWhole(header, stream, version, end);
      haveHeader = true;
      // The header record is followed directly by its layout record, so the layout stands before
      // any mesh, as the builder demands.
      out += "header parts " + std::to_string(header.PartCount.Get()) +
             " lods " + std::to_string(header.LODCount.Get()) + " frames " +
             std::to_string(header.FrameCount.Get()) + " materials " +
             std::to_string(header.MaterialCount.Get()) + " bones " +
             std::to_string(header.BoneCount.Get()) + "\nlayout sets";
      for (std::uint32_t size : header.TexCoordSetSizes.Get())
        out += " " + std::to_string(size);
      out += " weights " + std::to_string(header.SkinWeightCount.Get()) + "\n";
      continue;
    }
    // Meshes cannot be read without the header, and the builder refuses these records before it as
    // well.
    if (!haveHeader)
      throw CModelTextError(std::string("the chunk \"") + tag + "\" at byte " +
                            std::to_string(offset) +
                            " comes before the model header");
    if (id == 6) {
      CORVMaterial material;
      ReadWhole(material, stream, version, end);
      out += "material " + std::to_string(material.MaterialIndex.Get()) + " " +
             Quote(material.Name.Get()) +
             Color("diffuse", material.DiffuseColor.Get()) +
             Color("specular", material.SpecularColor.Get()) +
             Color("emitted", material.EmittedColor.Get()) + " power " +
             FormatFloat(material.SpecularPower.Get()) + "\n";
      for (std::uint32_t slot = 0; slot < 8; ++slot) {
        const CORVTexture &texture = material.Textures[slot].Get();
        const std::uint32_t operation = material.TextureOperations.Get()[slot];
        const std::uint32_t set = material.TexCoordSets.Get()[slot];
        // A slot in its default state needs no record, since Material sets each slot to just these
        // values.
        if (!texture.HasTexture.Get() && operation == ORVLTO_DISABLE &&
            set == 0)
          continue;
        out += "texture " + std::to_string(slot) + " op " +
               std::to_string(operation) + " set " + std::to_string(set);
        // A slot without a texture whose operation or set is not the default: "none" keeps both.
        if (!texture.HasTexture.Get()) {
          out += " none\n";
          continue;
        }
        // The flags are written in the order in which Texture asks for them.
        if (texture.IsCube.Get())
          out += " cube";
        if (texture.SkipTexture.Get())
          out += " skip";
        for (int i = 0; i < (texture.IsCube.Get() ? 6 : 1); ++i)
          out += " " + Quote(texture.FileNames[i].Get());
        out += "\n";
      }
    } else if (id == 4) {
      // Created with the header read earlier, whose layout fixes the form of the vertices.
      CORVMesh mesh(header);
      ReadWhole(mesh, stream, version, end);
      out += "mesh part " + std::to_string(mesh.PartIndex.Get()) + " lod " +
             std::to_string(mesh.LODIndex.Get()) + " frame " +
             std::to_string(mesh.FrameIndex.Get());
      if (mesh.HasTangentFrame.Get())
        out += " tangents";
      if (!mesh.HasIndices.Get())
        out += " noindices";
      out += "\n";
      const std::uint32_t weights = header.SkinWeightCount.Get();
      for (std::uint32_t v = 0; v < mesh.VertexCount.Get(); ++v) {
        const C3DVector &p = mesh.Positions.Get()[v];
        const SCompressedNormal &n = mesh.Normals.Get()[v];
        std::string line = "vertex";
        const float position[3] = {p.x, p.y, p.z};
        AppendFloats(line, position, 3);
        // The compressed numbers are written as stored, so no rounding enters on the way back.
        line += " raw " + std::to_string(n.a) + " " + std::to_string(n.b);
        bool first = true;
        // Each set has an array of its own, with its size in floats per vertex: in a set of size
        // 2, vertex 3 starts at float 6. The word "coords" is written before the first set that is
        // not empty, and not at all when there is none.
        for (std::uint32_t set = 0; set < 8; ++set) {
          const std::uint32_t size = header.TexCoordSetSizes.Get()[set];
          if (!size)
            continue;
          if (first)
            line += " coords";
          first = false;
          AppendFloats(line,
                       mesh.TexCoords[set].Get().data() + std::size_t{v} * size,
                       size);
        }
        if (weights) {
          line += " weights";
          AppendFloats(line,
                       mesh.SkinWeights.Get().data() + std::size_t{v} * weights,
                       weights);
          line += " bones";
          for (int i = 0; i < 4; ++i)
            line += " " + std::to_string(
                              mesh.SkinIndices.Get()[std::size_t{v} * 4 + i]);
        }
        out += line + "\n";
      }
      // Triangle refuses records in a mesh without index data, so none are written for one.
      if (mesh.HasIndices.Get())
        for (std::uint32_t t = 0; t < mesh.TriangleCount.Get(); ++t) {
          out += "triangle";
          for (int i = 0; i < 3; ++i) {
            const std::size_t corner = std::size_t{t} * 3 + i;
            // The same limit as in EndMesh: only the array that fits the vertex count is filled.
            const std::uint32_t index = mesh.VertexCount.Get() <= 65535
                                            ? mesh.Indices16.Get()[corner]
                                            : mesh.Indices32.Get()[corner];
            out += " " + std::to_string(index);
          }
          out += " material " + std::to_string(mesh.MaterialIndices.Get()[t]) +
                 "\n";
        }
    } else {
      CORVBone bone;
      ReadWhole(bone, stream, version, end);
      out += "bone " + std::to_string(bone.BoneIndex.Get()) + " " +
             Quote(bone.Name.Get()) + " parent ";
      const std::uint32_t parent = bone.ParentIndex.Get();
      // Both markers become "none", because Bone does not accept 65535 as a number.
      out += parent == kNoParent || parent == 65535 ? std::string("none")
                                                    : std::to_string(parent);
      out += " matrix";
      // Only the first matrix is written; a bone without any gets a default-constructed one, as
      // the record needs 16 numbers.
      const CMatrix4x4 matrix = bone.MeshToBoneMatrices.Get().empty()
                                    ? CMatrix4x4()
                                    : bone.MeshToBoneMatrices.Get()[0];
      AppendFloats(out, &matrix.m[0][0], 16);
      out += "\n";
      // Keys are grouped by kind. The builder keeps a list for each kind, so only the order within
      // a kind matters.
      for (const SScalingKey &key : bone.ScalingKeys.Get()) {
        out += "scale " + std::to_string(key.nTime);
        const float v[3] = {key.Scaling.x, key.Scaling.y, key.Scaling.z};
        AppendFloats(out, v, 3);
        out += "\n";
      }
      for (const SRotationKey &key : bone.RotationKeys.Get()) {
        out += "rotate " + std::to_string(key.nTime);
        const float v[4] = {key.Rotation.x, key.Rotation.y, key.Rotation.z,
                            key.Rotation.w};
        AppendFloats(out, v, 4);
        out += "\n";
      }
      for (const STranslationKey &key : bone.TranslationKeys.Get()) {
        out += "translate " + std::to_string(key.nTime);
        const float v[3] = {key.Translation.x, key.Translation.y,
                            key.Translation.z};
        AppendFloats(out, v, 3);
        out += "\n";
      }
    }
  }
  // A file that holds nothing but its file header, or only skipped chunks, ends here.
  if (!haveHeader)
    throw CModelTextError("the file has no model header");
  return out;
}

// Stores a direction as two angles: a from the height y, b from the heading in the x-z plane. (0,
// 0, 1) gives 0 and 0; (0, 1, 0) gives a = -32767 and b = 0; (0, 0, -1) gives a = 0 and b = 32767.
// The vector should have length 1, since y is taken as a sine.
void EncodeNormal(float x, float y, float z, std::int16_t &a, std::int16_t &b) {
  const auto clamp = [](double value) {
    // std::clamp would pass a NaN on, and its conversion to an integer is undefined, so it becomes
    // 0.
    if (std::isnan(value))
      return std::int16_t{0};
    // Rounded to the nearest step and kept within a symmetric range, so -32768 does not occur.
    return static_cast<std::int16_t>(
        std::clamp(std::round(value), -32767.0, 32767.0));
  };
  // Rounding can leave y just beyond 1, where asin gives NaN; the clamp keeps it at the pole.
  const double sine = std::clamp(-static_cast<double>(y), -1.0, 1.0);
  a = clamp(std::asin(sine) / 4.79383625e-5);
  // atan2 needs only the ratio and signs of x and z, so their common length does not matter, and
  // it gives 0 when both are positive zero.
  b = clamp(std::atan2(static_cast<double>(x), static_cast<double>(z)) /
            9.5876725e-5);
}

// ContentGenerator.cpp: the models through the model writer's text form,
// the textures through FreeImage, the probes through the ray caster.
#include "tools/content/ContentGenerator.h"

#include "tools/content/ContentScenes.h"
#include "tools/content/ContentTextures.h"
#include "tools/modelwriter/ModelText.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Replaces a file that already exists, and creates its missing parent folders first because
// opening the stream would not.
void WriteFile(const fs::path &file, const std::string &bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a failed open, write or flush has set the stream's state by the
  // time it is tested below. Testing before the close would miss a flush that fails.
  stream.close();
  if (!stream)
    throw std::runtime_error("cannot write " + file.string());
}

void WriteModel(const fs::path &folder, const CContentModel &model) {
  std::string bytes;
  try {
    bytes = WriteModelFromText(model.ToText());
  } catch (const CModelTextError &error) {
    // The model's name is put in front because GenerateContent writes many models and the text
    // error alone need not tell which one was refused.
    throw std::runtime_error(model.GetName() + ": " + error.what());
  }
  WriteFile(folder / "models" / (model.GetName() + ".orv"), bytes);
  std::set<std::string> written;
  for (const SContentMaterial &material : model.Materials()) {
    // An empty name means an untextured material and never enters the set. When several materials
    // share a file, the first one's name decides the picture and the later ones are skipped.
    if (material.TextureFile.empty() ||
        !written.insert(material.TextureFile).second)
      continue;
    const fs::path file =
        folder / "Textures" / model.GetName() / material.TextureFile;
    fs::create_directories(file.parent_path());
    WriteContentTexture(DrawContentTexture(material.Name), file);
  }
}

} // namespace

void CheckContentExtents(const CContentModel &model, const V3 &min,
                         const V3 &max, float scale) {
  // A sky lies outside the box on purpose.
  for (const SContentTriangle &triangle : model.Triangles()) {
    if (model.Materials()[triangle.Material].Sky)
      continue;
    for (std::uint32_t index : triangle.Index)
      for (int axis = 0; axis < 3; ++axis) {
        const float v = model.Vertices()[index].Position[axis] * scale;
        // Written as a negated range test so that a NaN coordinate, which fails every comparison,
        // is refused too. The bounds themselves count as inside.
        if (!(min[axis] <= v && v <= max[axis]))
          throw std::runtime_error(
              model.GetName() + ": a vertex lies outside the box on axis " +
              std::to_string(axis) + " (" + std::to_string(v) + ")");
      }
  }
}

CContentRayCaster BuildContentCaster(const std::string &environment) {
  CContentRayCaster caster;
  caster.Add(BuildContentScene(environment));
  if (environment == "Harbour")
    caster.Add(BuildContentCreature(),
               Scaling(V3(kCreatureScale, kCreatureScale, kCreatureScale)));
  // Build comes after the last Add, so that the creature is part of what the probes are cast
  // against.
  caster.Build();
  return caster;
}

std::vector<std::string> ContentProbeLines(const std::string &environment) {
  const CContentRayCaster caster = BuildContentCaster(environment);
  const std::vector<SContentProbe> probes = FindContentProbes(
      caster, kProbesPerKind, 6, 20,
      kProbeShadowMapTexels *
          ContentShadowMapTexel(FindContentScene(environment)));
  int counts[2] = {0, 0};
  std::vector<std::string> lines;
  for (const SContentProbe &probe : probes) {
    // Index 1 counts the lit probes and index 0 the shadowed ones, the order in which the message
    // below reads them.
    ++counts[probe.Lit ? 1 : 0];
    lines.push_back(environment + " " + std::to_string(probe.X) + " " +
                    std::to_string(probe.Y) + (probe.Lit ? " lit" : " shadow"));
  }
  if (counts[0] < kFewestProbes || counts[1] < kFewestProbes)
    throw std::runtime_error(
        environment + ": only " + std::to_string(counts[1]) + " lit and " +
        std::to_string(counts[0]) + " shadowed probes found");
  const float texel = ContentShadowMapTexel(FindContentScene(environment));
  for (const SContentFeature &feature : ContentFeatures(environment)) {
    SContentProbe probe;
    try {
      // The default 9 x 9 filter reaches four texels to either side.
      probe = FindFeatureProbe(caster, feature, 4.0f * texel);
    } catch (const std::runtime_error &error) {
      throw std::runtime_error(environment + ": " + error.what());
    }
    // Feature lines carry a fifth word, the feature's kind, after the four that the plain probe
    // lines have.
    const char *kind = feature.Class == EContentClass::Lit      ? "lit"
                       : feature.Class == EContentClass::Shadow ? "shadow"
                                                                : "penumbra";
    lines.push_back(environment + " " + std::to_string(probe.X) + " " +
                    std::to_string(probe.Y) + " " + kind + " " + feature.Kind);
  }
  return lines;
}

void GenerateContent(const fs::path &folder) {
  std::string probes;
  for (const SContentExtents &scene : ContentScenes()) {
    const CContentModel model = BuildContentScene(scene.Name);
    // The box is checked before the scene's model is written, so a scene that breaks it leaves no
    // model of its own from this run. Scenes handled earlier stay on disk.
    CheckContentExtents(model, scene.Min, scene.Max());
    WriteModel(folder, model);
    WriteModel(folder, BuildContentSky(scene.Name));
    for (const std::string &line : ContentProbeLines(scene.Name))
      probes += line + "\n";
  }
  const CContentModel creature = BuildContentCreature();
  const SContentExtents &harbour = FindContentScene("Harbour");
  // The creature is written at its own size and only its check is scaled, by the same factor
  // BuildContentCaster places it with. A vertex at 3 with a scale of 0.5 would be tested as 1.5.
  CheckContentExtents(creature, harbour.Min, harbour.Max(), kCreatureScale);
  WriteModel(folder, creature);
  WriteFile(folder / "models" / "Probes.txt", probes);
}

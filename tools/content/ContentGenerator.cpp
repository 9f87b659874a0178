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

void WriteFile(const fs::path &file, const std::string &bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream stream(file, std::ios::binary | std::ios::trunc);
  stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  stream.close();
  if (!stream)
    throw std::runtime_error("cannot write " + file.string());
}

void WriteModel(const fs::path &folder, const CContentModel &model) {
  std::string bytes;
  try {
    bytes = WriteModelFromText(model.ToText());
  } catch (const CModelTextError &error) {
    throw std::runtime_error(model.GetName() + ": " + error.what());
  }
  WriteFile(folder / "models" / (model.GetName() + ".orv"), bytes);
  std::set<std::string> written;
  for (const SContentMaterial &material : model.Materials()) {
    if (!written.insert(material.TextureFile).second)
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
  for (const SContentVertex &vertex : model.Vertices())
    for (int axis = 0; axis < 3; ++axis) {
      const float v = vertex.Position[axis] * scale;
      if (!(min[axis] <= v && v <= max[axis]))
        throw std::runtime_error(
            model.GetName() + ": a vertex lies outside the box on axis " +
            std::to_string(axis) + " (" + std::to_string(v) + ")");
    }
}

CContentRayCaster BuildContentCaster(const std::string &environment) {
  CContentRayCaster caster;
  caster.Add(BuildContentScene(environment));
  if (environment == "Harbour")
    caster.Add(BuildContentCreature(),
               Scaling(V3(kCreatureScale, kCreatureScale, kCreatureScale)));
  caster.Build();
  return caster;
}

float ContentShadowMapTexel(const SContentExtents &scene) {
  V3 across, up;
  ContentLightAxes(across, up);
  constexpr float unbounded = std::numeric_limits<float>::infinity();
  float low[2] = {unbounded, unbounded};
  float high[2] = {-unbounded, -unbounded};
  const V3 max = scene.Max();
  for (int corner = 0; corner < 8; ++corner) {
    const V3 p((corner & 4) ? max.x : scene.Min.x,
               (corner & 2) ? max.y : scene.Min.y,
               (corner & 1) ? max.z : scene.Min.z);
    const float along[2] = {p.dot(across), p.dot(up)};
    for (int axis = 0; axis < 2; ++axis) {
      low[axis] = std::min(low[axis], along[axis]);
      high[axis] = std::max(high[axis], along[axis]);
    }
  }
  return std::max(high[0] - low[0], high[1] - low[1]) /
         kProbeShadowMapResolution;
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
    ++counts[probe.Lit ? 1 : 0];
    lines.push_back(environment + " " + std::to_string(probe.X) + " " +
                    std::to_string(probe.Y) + (probe.Lit ? " lit" : " shadow"));
  }
  if (counts[0] < kFewestProbes || counts[1] < kFewestProbes)
    throw std::runtime_error(
        environment + ": only " + std::to_string(counts[1]) + " lit and " +
        std::to_string(counts[0]) + " shadowed probes found");
  return lines;
}

void GenerateContent(const fs::path &folder) {
  std::string probes;
  for (const SContentExtents &scene : ContentScenes()) {
    const CContentModel model = BuildContentScene(scene.Name);
    CheckContentExtents(model, scene.Min, scene.Max());
    WriteModel(folder, model);
    for (const std::string &line : ContentProbeLines(scene.Name))
      probes += line + "\n";
  }
  const CContentModel creature = BuildContentCreature();
  const SContentExtents &harbour = FindContentScene("Harbour");
  CheckContentExtents(creature, harbour.Min, harbour.Max(), kCreatureScale);
  WriteModel(folder, creature);
  WriteFile(folder / "models" / "Probes.txt", probes);
}

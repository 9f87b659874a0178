// ContentGenerator.h: writes the demonstration's sample content into a
// folder: the models, their textures and the probe table.
#ifndef GV_TOOLS_CONTENT_CONTENTGENERATOR_H
#define GV_TOOLS_CONTENT_CONTENTGENERATOR_H

#include "tools/content/ContentModel.h"
#include "tools/content/ContentRayCaster.h"

#include <filesystem>
#include <string>
#include <vector>

// The probes written for each environment, of each kind.
constexpr int kProbesPerKind = 8;
// The fewest probes of each kind an environment must offer.
constexpr int kFewestProbes = 6;

// The ray caster of an environment's start view: the scene, and in the
// Harbour the creature at time 0 in its placement.
CContentRayCaster BuildContentCaster(const std::string &environment);

// The probe table's lines ("environment x y lit|shadow") of one
// environment. Throws std::runtime_error when the scene offers fewer than
// kFewestProbes of a kind.
std::vector<std::string> ContentProbeLines(const std::string &environment);

// Writes "models/<name>.orv" for the scenes and "AnimatedModel",
// "Textures/<name>/<material>.png" and "models/Probes.txt" below the
// folder. Throws std::runtime_error on any failure (a vertex outside its
// scene's box, a description the model writer refuses, a file that cannot
// be written).
void GenerateContent(const std::filesystem::path &folder);

// Throws when a vertex of the model lies outside the box.
void CheckContentExtents(const CContentModel &model, const V3 &min,
                         const V3 &max, float scale = 1.0f);

#endif

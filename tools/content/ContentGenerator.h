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
// How far across the light each probe keeps its light or shadow, in texels
// of the start's shadow map (ContentShadowMapTexel): the reach of the
// default 9 x 9 filters, half of 9 x 9 bilinear taps and the taps' own
// texel. (8 texels, for 15 x 15, leave the Foliage's dappled ground without
// shadowed probes.)
constexpr float kProbeShadowMapTexels = 5.0f;

// The ray caster of an environment's start view: the scene, and in the
// Harbour the creature at time 0 in its placement.
CContentRayCaster BuildContentCaster(const std::string &environment);

// The probe table's lines of one environment: "environment x y lit|shadow"
// for the probes clear of every shadow edge, then "environment x y
// shadow|penumbra feature" for its features (SContentFeature). Throws
// std::runtime_error when the scene offers fewer than kFewestProbes of a
// kind, or a feature does not show what it should.
std::vector<std::string> ContentProbeLines(const std::string &environment);

// Writes "models/<name>.orv" for the scenes, their skies and "AnimatedModel",
// "Textures/<name>/<material>.png" and "models/Probes.txt" below the
// folder. Throws std::runtime_error on any failure (a vertex outside its
// scene's box, a description the model writer refuses, a file that cannot
// be written).
void GenerateContent(const std::filesystem::path &folder);

// Throws when a vertex of the model, the sky's apart, lies outside the box.
void CheckContentExtents(const CContentModel &model, const V3 &min,
                         const V3 &max, float scale = 1.0f);

#endif

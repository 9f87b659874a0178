// SceneImageBudget.h: the total that the image files of one scene may cost
// the image decoder together (kSceneImageBudgetBytes of decoded image data
// and kSceneImageBudgetMilliseconds of the decoder's processor time,
// image/ImageDecodingBudget.h). What is left caps each file's budget; a
// file that comes when too little is left is refused without decoding.
// The total counts from the program's start, and again from each
// BeginSceneImageBudget.
#ifndef GV_IMAGE_SCENEIMAGEBUDGET_H
#define GV_IMAGE_SCENEIMAGEBUDGET_H

#include "image/ImageDecodingBudget.h"

#include <cstdint>
#include <string>

// A new scene: its total starts whole. Returns the line that tells how many
// files of the scene before were refused for its total, "" when none.
std::string BeginSceneImageBudget();

// What the scene has left.
SImageDecodingBudget SceneImageBudgetLeft();

// Whether what is left admits a file of the given size: the base budget
// and the file's bytes, and a tenth of the base processor time. A file
// that is not admitted is counted as refused.
bool SceneImageBudgetAdmits(const SImageDecodingBudget &left,
                            std::uint64_t fileBytes);

// Counts what a decoding cost: the image data handed back and the
// decoder's processor time.
void ChargeSceneImageBudget(std::uint64_t bytes, unsigned milliseconds);

// The files refused for the total since the scene began.
unsigned SceneImageRefusals();

// The reason a file is refused for the total, a sentence: "The textures
// of this scene have used their total of 2048 MB of image data and 30 s of
// decoding (3 image files refused so far)."
std::string SceneImageBudgetReason();

#endif

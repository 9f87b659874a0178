// ModelText.h: the text form of model files: reading a description into
// model-file bytes and dumping model-file bytes as a description. The format
// is documented in README.md beside this file.
#ifndef GV_TOOLS_MODELWRITER_MODELTEXT_H
#define GV_TOOLS_MODELWRITER_MODELTEXT_H

#include <cstdint>
#include <stdexcept>
#include <string>

// What went wrong, as one line of text ("line 12: ..." for descriptions).
class CModelTextError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The model file the description stands for. Throws CModelTextError naming
// the line on anything the model loader would refuse.
std::string WriteModelFromText(const std::string &text);

// The description of the model file; it writes back to the same bytes.
// Throws CModelTextError naming the chunk that is damaged or incomplete.
std::string DumpModelAsText(const std::string &bytes);

// Compresses a unit normal as model files store it: a = round(asin(-y) /
// 4.79383625e-5), b = round(atan2(x, z) / 9.5876725e-5), each clamped to
// +-32767.
void EncodeNormal(float x, float y, float z, std::int16_t &a, std::int16_t &b);

#endif

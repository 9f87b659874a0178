// LevelReach.h: which textures of a SPIR-V module can read a mip level
// other than the first one their view offers, and which are read with
// derivatives.
//
// A read reaches further levels when it samples with an implicit level of
// detail (its derivatives or a bias), with gradients, or with an explicit
// level of detail that is not the constant 0; a fetch (Load) when its
// level is not the constant 0. Gathers and queries read the first level or
// nothing. What the scan cannot follow back to the module's variables (an
// image passed through a function parameter, chosen by a select, or read
// by an instruction it does not know) makes every texture of the module
// count as reaching: the answer errs only towards reading more.
//
// The same scan tells which reads carry derivatives (an implicit level of
// detail or gradients): only those have a footprint that anisotropic
// filtering can stretch. A read at an explicit level of detail has none
// (its derivatives are zero) and is filtered alike in every direction.
#ifndef GV_PLATFORM_SRC_GL_LEVELREACH_H
#define GV_PLATFORM_SRC_GL_LEVELREACH_H

#include <cstdint>
#include <set>
#include <span>
#include <utility>

namespace platform::gl {

class CLevelReach {
public:
  explicit CLevelReach(std::span<const std::uint32_t> spirv);

  // Whether reads of image variable `image` through sampler variable
  // `sampler` (the same variable for a combined sampler, 0 for fetches
  // without a sampler) can reach a level above the first.
  bool Reaches(std::uint32_t image, std::uint32_t sampler) const;
  // Whether a read of image variable `image` through sampler variable
  // `sampler` carries derivatives.
  bool Derives(std::uint32_t image, std::uint32_t sampler) const;

private:
  bool m_all = false;
  // Sampled reads by (image, sampler) variable, fetches by image variable.
  std::set<std::pair<std::uint32_t, std::uint32_t>> m_samples;
  // Sampled reads with derivatives by (image, sampler) variable.
  std::set<std::pair<std::uint32_t, std::uint32_t>> m_derived;
  std::set<std::uint32_t> m_fetches;
};

} // namespace platform::gl

#endif

// DemoEnumerations.h: the values that the demonstration's own settings
// carry: HUD submenus and modes and the animation modes. The shadow and
// scattering techniques and their quantizations are the library's
// (library/TechniqueTable.h).
#ifndef GV_DEMO_DEMOENUMERATIONS_H
#define GV_DEMO_DEMOENUMERATIONS_H

#include <cstdint>

// Which group of settings the HUD lists.
enum ORV_HUD_SUBMENU : std::int32_t {
  ORVHS_HUD_AND_SCENE = 0,
  ORVHS_SURFACE_SHADOWS = 1,
  ORVHS_SINGLE_SCATTERING = 2,
  ORVHS_ALL = 3
};

// What the HUD shows.
enum ORV_HUD_MODE : std::int32_t {
  ORVHM_NONE = 0,
  ORVHM_FRAME_TIME = 1,
  ORVHM_ACTIVE_OPTIONS = 2,
  ORVHM_ALL_OPTIONS = 3,
  ORVHM_ALL_OPTIONS_AND_SHADOW_MAP = 4
};

// What moves while the demonstration runs.
enum ORV_ANIMATION_MODE : std::int32_t {
  ORVAM_NONE = 0,
  ORVAM_DAY_NIGHT_CYCLE = 1,
  ORVAM_ANIMATED_DRAGON = 2,
  ORVAM_ALL = 3
};

#endif

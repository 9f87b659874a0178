// DemoEnumerations.h: the values that the demonstration's settings carry:
// HUD submenus and modes, shadow and scattering techniques, their
// quantizations and the animation modes.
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

// The technique codes of the standard shadow-map render chains and
// libraries; the demonstration offers 1, 2, 4, 5, 8, 9, 10, 13, 14 and 15.
enum ORV_SHADOW_MAPPING_TECHNIQUE : std::int32_t {
  ORVSMT_NONE = 0,
  ORVSMT_HARD = 1,
  ORVSMT_PCF = 2,
  ORVSMT_PCF_POISSON = 3,
  ORVSMT_VARIANCE = 4,
  ORVSMT_EXPONENTIAL = 5,
  ORVSMT_CONVOLUTION_8 = 6,
  ORVSMT_CONVOLUTION_16 = 7,
  ORVSMT_EXPONENTIAL_VARIANCE = 8,
  ORVSMT_HAUSDORFF_4_MOMENTS = 9,
  ORVSMT_HAMBURGER_4_MOMENTS = 10,
  ORVSMT_HAMBURGER_4_MOMENTS_SMART_BIAS = 11,
  ORVSMT_TRIGONOMETRIC_MOMENTS = 12,
  ORVSMT_PCSS = 13,
  ORVSMT_VARIANCE_SOFT = 14,
  ORVSMT_4_MOMENT_SOFT = 15
};

// Bits per texel of the shadow map.
enum ORV_SHADOW_MAP_BIT_DEPTH : std::int32_t {
  ORVSMBD_8_BIT = 0,
  ORVSMBD_16_BIT = 1,
  ORVSMBD_32_BIT_FLOAT = 2,
  ORVSMBD_32_BIT_UINT = 3
};

// The technique codes of the standard scattering integrators.
enum ORV_SCATTERING_INTEGRATION_TECHNIQUE : std::int32_t {
  ORVSIT_DISABLED = 0,
  ORVSIT_NO_OCCLUSION = 1,
  ORVSIT_RAY_MARCHING = 2,
  ORVSIT_PREFILTERED_CONVOLUTION_8 = 3,
  ORVSIT_PREFILTERED_CONVOLUTION_16 = 4,
  ORVSIT_PREFILTERED_MOMENTS_4 = 5,
  ORVSIT_FILTERED_PREFILTERED_MOMENTS_4 = 6,
  ORVSIT_PREFILTERED_MOMENTS_6 = 7,
  ORVSIT_FILTERED_PREFILTERED_MOMENTS_6 = 8
};

// Bits per texel of the shadow map that the scattering integrator reads.
enum ORV_SCATTERING_SHADOW_MAP_BIT_DEPTH : std::int32_t {
  ORVSSMBD_8_BIT = 0,
  ORVSSMBD_10_BIT = 1,
  ORVSSMBD_16_BIT = 2,
  ORVSSMBD_32_BIT = 3
};

// What moves while the demonstration runs.
enum ORV_ANIMATION_MODE : std::int32_t {
  ORVAM_NONE = 0,
  ORVAM_DAY_NIGHT_CYCLE = 1,
  ORVAM_ANIMATED_DRAGON = 2,
  ORVAM_ALL = 3
};

#endif

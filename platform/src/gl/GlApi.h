// GlApi.h: the OpenGL 4.5 core declarations, called directly through
// glvnd's libOpenGL.
#ifndef GV_PLATFORM_SRC_GL_GLAPI_H
#define GV_PLATFORM_SRC_GL_GLAPI_H

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES
#endif
#include <GL/glcorearb.h>
#include <GL/glext.h>

#endif

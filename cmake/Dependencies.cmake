# Third-party libraries from Debian's packages, gathered in one interface
# target whose headers are SYSTEM includes for every engine object library.
find_package(Threads REQUIRED)
find_package(Boost 1.74 REQUIRED COMPONENTS regex serialization wserialization filesystem system container)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Imath CONFIG REQUIRED)
find_package(Freetype REQUIRED)
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL)
find_package(glslang CONFIG REQUIRED)
find_package(spirv_cross_core CONFIG REQUIRED)
find_package(spirv_cross_glsl CONFIG REQUIRED)
find_package(spirv_cross_reflect CONFIG REQUIRED)

find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
add_library(gv_freeimage INTERFACE)
target_include_directories(gv_freeimage SYSTEM INTERFACE ${FREEIMAGE_INCLUDE_DIR})
target_link_libraries(gv_freeimage INTERFACE ${FREEIMAGE_LIBRARY})

add_library(gv_deps INTERFACE)
target_link_libraries(gv_deps INTERFACE
  Boost::headers Boost::regex Boost::serialization Boost::wserialization
  Boost::filesystem Boost::system Boost::container
  Imath::Imath Freetype::Freetype X11::X11 X11::Xext X11::Xtst gv_freeimage
  glslang::glslang glslang::SPIRV glslang::HLSL glslang::glslang-default-resource-limits
  spirv-cross-core spirv-cross-glsl spirv-cross-reflect
  OpenGL::OpenGL OpenGL::EGL
  Threads::Threads ${CMAKE_DL_LIBS})

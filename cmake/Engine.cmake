# Helpers that assemble the engine: one OBJECT library per folder, all of
# them linked into the one shared library gv_engine.

set(GV_ENGINE_OBJECTS "" CACHE INTERNAL "")

# The settings of every test run: the sanitizers', and a compilation that
# repeats one of this or another test process of the build (the programs
# the tests start among them) takes the earlier result from memory or from
# the build's cache directory (platform/src/hlsl/CompileCache.h). The
# tests that prepare a working folder of their own copy the one folder
# that tools/prepare-data.sh prepares for the build (GV_CONTENT_CACHE)
# instead of each running the content generator: 38 runs of the sanitized
# generator had taken 3 % of the test phase's processor time.
# AddressSanitizer keeps the last 64 MB of freed memory from reuse, not its
# default 256 MB: the renderer tests free and allocate targets and staging
# memory for every configuration, and with the larger quarantine nearly
# every allocation mapped and poisoned fresh pages (4 % of the test phase's
# processor time); a use after free within 64 MB of later frees is caught
# as before. Nor does the allocator hand freed pages back to the system
# every few seconds (allocator_release_to_os_interval_ms, 5000 by default):
# the next allocations faulted them in again, zeroed, about 5 % of the test
# phase's processor time. A test process lives for seconds, so its memory
# is back with the system soon anyway. llvmpipe rasterises in the thread
# that draws, not on threads of its own: the test phase keeps every
# processor busy with tests side by side, so extra rasteriser threads gain
# nothing there and handing each frame's bins to them and back costs
# processor time. With one thread per processor eight tests side by side
# each ran eight (data.ShadowFilters: 20.4 processor-seconds); with two,
# 14.6 (10.4 user, 4.3 system); with none, 11.9 (8.9 user, 2.9 system),
# and the test phase took 377 s against 394 s with two. A single test on
# an idle machine draws more slowly so (content.*SkyAtTheFarPlane* 110 s
# against 79 s, for the same processor time). Every
# allocation and free records its call stack for the reports, ten frames
# deep instead of thirty: unwinding and storing the deeper ones cost about
# 7 % of a drawing test's processor time (data.Direct3D9Rows: 18.4 against
# 17.0 s, four runs each), and ten frames still lead from the allocation
# into the test. A trap of the tests' undefined-behaviour checks
# (tests/CMakeLists.txt) is reported with its stack (handle_sigill).
set(GV_TEST_ENVIRONMENT
  "LP_NUM_THREADS=0"
  "ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=64:allocator_release_to_os_interval_ms=-1:malloc_context_size=10:handle_sigill=1"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=use_tls=0:suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp"
  "GV_HLSL_COMPILE_CACHE=1"
  "GV_HLSL_COMPILE_CACHE_DIR=${PROJECT_BINARY_DIR}/hlsl-compile-cache"
  "GV_CONTENT_CACHE=${PROJECT_BINARY_DIR}/prepared-content")
# Sanitized builds compile shaders on a compile server built without the
# sanitizers (platform/CMakeLists.txt); tests/platform takes this line out.
if(CMAKE_BUILD_TYPE STREQUAL "Debug" AND CMAKE_CXX_FLAGS_DEBUG MATCHES
   "-fsanitize=" AND NOT GV_FUZZ)
  set(GV_PLAIN_HLSL_SERVER ON)
  list(APPEND GV_TEST_ENVIRONMENT
    "GV_HLSL_SERVER=${PROJECT_BINARY_DIR}/gv_hlsl_server_plain")
endif()
set(GV_ARCHIVE_TARGETS "" CACHE INTERNAL "")

# gv_add_engine_folder(<folder> [EXCLUDE <path>...]) builds every .cpp
# below the folder (and below platform/src for the platform layer) as OBJECT
# library gv_<folder>, except the files and folders given after EXCLUDE
# (relative to the folder), which the folder builds itself.
function(gv_add_engine_folder folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(path IN LISTS arg_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${path}(/|$)")
  endforeach()
  set(target gv_${folder})
  if(NOT sources)
    return()
  endif()
  add_library(${target} OBJECT ${sources})
  gv_defer_unity_build(${target})
  target_include_directories(${target} PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
  # Usage requirements of the dependencies, headers as SYSTEM includes.
  target_link_libraries(${target} PUBLIC gv_deps)
  set(GV_ENGINE_OBJECTS ${GV_ENGINE_OBJECTS} ${target} CACHE INTERNAL "")
  # Sources that define archive layouts include a header named *Archive.h
  # (persistence/Archive.h or one built on it); they share the precompiled
  # Boost.Serialization header of gv_persistence, the others skip it.
  set(archive_sources "")
  foreach(source IN LISTS sources)
    file(STRINGS ${source} includes
      REGEX "^#include \"[a-z0-9]+/[A-Za-z0-9]*Archive\\.h\"")
    if(includes)
      list(APPEND archive_sources ${source})
    else()
      set_source_files_properties(${source} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  if(archive_sources)
    set(GV_ARCHIVE_TARGETS ${GV_ARCHIVE_TARGETS} ${target} CACHE INTERNAL "")
  endif()
endfunction()

# Precompiles persistence/Archive.h in gv_persistence and lets every engine
# folder with archive layouts reuse it.
function(gv_precompile_archive_header)
  if(NOT TARGET gv_persistence)
    return()
  endif()
  target_precompile_headers(gv_persistence PRIVATE
    ${PROJECT_SOURCE_DIR}/persistence/Archive.h)
  foreach(target IN LISTS GV_ARCHIVE_TARGETS)
    if(NOT target STREQUAL "gv_persistence")
      target_precompile_headers(${target} REUSE_FROM gv_persistence)
    endif()
  endforeach()
endfunction()

function(gv_link_engine)
  gv_precompile_archive_header()
  set(objs "")
  foreach(t IN LISTS GV_ENGINE_OBJECTS)
    list(APPEND objs $<TARGET_OBJECTS:${t}>)
  endforeach()
  add_library(gv_engine SHARED ${objs})
  target_include_directories(gv_engine PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
  # Boost and Imath appear in engine headers; the rest stays private.
  target_link_libraries(gv_engine
    PUBLIC Boost::headers Boost::regex Boost::serialization
           Boost::wserialization Boost::filesystem Boost::system Imath::Imath
    PRIVATE gv_deps)
  # References between folders resolve inside the library; fail on any
  # symbol left undefined so that a missing definition shows at link time.
  target_link_options(gv_engine PRIVATE -Wl,--no-undefined)

  # The same objects as a thin archive, for command-line tools that the
  # tests start many times: linked into a position-dependent executable
  # they take only the objects they use and need no relocation of the
  # library's data at start (a sanitizer build's library holds millions of
  # pointers to relocate, most of a second of every start). The archive
  # lists the objects by their paths from the build folder, so it lives
  # there.
  add_library(gv_engine_archive STATIC EXCLUDE_FROM_ALL ${objs})
  set_target_properties(gv_engine_archive PROPERTIES
    STATIC_LIBRARY_OPTIONS --thin
    ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  target_include_directories(gv_engine_archive PUBLIC
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(gv_engine_archive PUBLIC gv_deps)
endfunction()

# gv_link_engine_objects(<target> EXCLUDE <folder>...) builds the object
# libraries of the engine folders straight into <target>, apart from those
# of the excluded folders, with the engine's dependencies: for tests of a
# program on the engine without one of its folders (the demonstration's,
# say), where linking gv_engine would bring every folder in.
function(gv_link_engine_objects target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE")
  foreach(t IN LISTS GV_ENGINE_OBJECTS)
    string(REGEX REPLACE "^gv_" "" folder ${t})
    if(NOT folder IN_LIST arg_EXCLUDE)
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:${t}>)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/platform/include)
  target_link_libraries(${target} PRIVATE gv_deps)
endfunction()

# gv_add_test_worker(<target> <source> <tests> <macro>) builds a program
# that the tests of executable <tests> start as a contained worker
# (platform/childprocess.h), with the worker's code and without the
# sanitizers, whose shadow memory leaves no room for a worker's
# address-space limit; its path reaches the tests' sources as <macro>.
function(gv_add_test_worker target source tests macro)
  add_executable(${target} ${source}
    ${PROJECT_SOURCE_DIR}/platform/src/common/ChildProcess.cpp
    ${PROJECT_SOURCE_DIR}/platform/src/common/WaitHook.cpp)
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/platform/include)
  target_compile_options(${target} PRIVATE -fno-sanitize=all)
  target_link_options(${target} PRIVATE -fno-sanitize=all)
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  if(TARGET ${tests})
    add_dependencies(${tests} ${target})
    target_compile_definitions(${tests} PRIVATE
      ${macro}="$<TARGET_FILE:${target}>")
  endif()
endfunction()

# gv_add_test_suite(<folder> [EXCLUDE <file>...] [ISOLATED <suite>...]
#                   [SLOW <suite>...])
# builds the .cpp files below tests/<folder> into <folder>_tests, apart from
# those in fakes/ folders (the doubles libraries, which link where they are
# used) and the EXCLUDE files (given relative to the folder, built by a helper
# library of the folder). Each test suite becomes the ctest test
# "<folder>.<Suite>", each case of an ISOLATED suite (one whose cases need a
# fresh process) the test "<folder>.<Suite>.<Case>"; see TestDiscovery.cmake.
function(gv_add_test_suite folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "EXCLUDE;ISOLATED;SLOW")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/fakes/")
  foreach(file IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  endforeach()
  set(target ${folder}_tests)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  gv_defer_unity_build(${target})
  target_link_libraries(${target} PRIVATE gv_engine gv_test_support
    GTest::gtest_main GTest::gmock)
  gv_discover_tests(${target} PREFIX "${folder}." TIMEOUT 120
    ISOLATED ${arg_ISOLATED} SLOW ${arg_SLOW}
    ENVIRONMENT ${GV_TEST_ENVIRONMENT})
endfunction()

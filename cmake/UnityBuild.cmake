# Unity builds: a target's sources compiled in batches, each batch one
# translation unit that includes its sources in turn, so that the headers
# they share (GoogleTest, Boost.Serialization, the engine's own) are parsed,
# and their inline functions and templates compiled, once per batch instead
# of once per source.
#
# The batch files include their sources by paths relative to the source
# tree (which every engine and test target has on its include path), so
# that two clones of the tree make the same files and share compiler cache
# hits, as CCACHE_BASEDIR lets their ordinary sources do.
#
# Each source keeps to its own names: a name in an anonymous namespace is
# unique within its target, not only within its file; a source that
# cannot keep to that (a test with a helper of the same name as another
# test's) is marked SKIP_UNITY_BUILD_INCLUSION in its folder's
# CMakeLists.txt. A source that includes the X11, OpenGL or EGL headers
# (whose macros None, Bool, Status and friends would reach the sources
# after it), or that has compile options or definitions of its own, is
# compiled on its own too.
#
# A source with explicit instantiation definitions of class templates
# ("template class ..." at the start of a line) ends its batch: a header
# included by a later source of the same batch may declare the same
# instantiation "extern", which must not follow the definition in one
# translation unit (clang refuses it; GCC lets it pass). The sources before
# it only declare what it defines, which is allowed.
#
# The archive registrations (GV_REGISTER_TYPE and the macros built on it)
# of any number of sources may share a batch: the walks of the registry of
# serializable classes go by class name, not by where the linker put the
# registration objects, so binary archives number the classes alike with
# and without batches.

# Off for a plain configure; tools/test.sh turns it on for the test preset
# (GV_UNITY_BUILD=OFF bash tools/test.sh compiles every source on its own).
option(GV_UNITY_BUILD "Compile each engine folder and test executable in batches of sources" OFF)
set(GV_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")

# Ends the batch collected in the list <group> (with_pch or without_pch)
# of gv_unity_build: keeps its sources as the next batch of the group and
# puts the batch's place into "kept".
macro(_gv_unity_flush group)
  if(${group})
    list(LENGTH ${group}_batches _gv_number)
    set(${group}_batch_${_gv_number} ${${group}})
    list(APPEND ${group}_batches ${_gv_number})
    list(APPEND kept "<${group}>${_gv_number}")
    set(${group} "")
  endif()
endmacro()

# gv_unity_build(<target>) replaces the target's .cpp sources by batch
# files of up to GV_UNITY_BATCH_SIZE sources. Sources that skip the
# target's precompiled header are batched apart from those that use it,
# each group in its own running batch. A source compiled on its own ends
# the batches before it, so that the sources of a group keep their order.
# Call it once all source properties of the target's folder are set (for
# example through cmake_language(DEFER)).
function(gv_unity_build target)
  if(NOT GV_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(kept "")
  set(with_pch "")
  set(without_pch "")
  set(with_pch_batches "")
  set(without_pch_batches "")
  # Within a group the order of the sources is the order of their static
  # initialisers, of GoogleTest's suites among them (listed in that order,
  # which names the ctest tests that group suites; the test executables
  # have no precompiled header, so their sources form one group).
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
    get_source_file_property(options ${source} COMPILE_OPTIONS)
    get_source_file_property(definitions ${source} COMPILE_DEFINITIONS)
    get_source_file_property(skip_pch ${source} SKIP_PRECOMPILE_HEADERS)
    get_source_file_property(skip_unity ${source} SKIP_UNITY_BUILD_INCLUSION)
    if(path MATCHES "\\.(h|hpp|inc)$")
      list(APPEND kept ${source})
      continue()
    endif()
    set(own FALSE)
    set(instantiates FALSE)
    if(NOT path MATCHES "\\.cpp$" OR relative MATCHES "^\\.\\./"
       OR options OR definitions OR skip_unity)
      set(own TRUE)
    else()
      file(STRINGS ${path} marks
        REGEX "^(#include <(X11|GL|EGL)/|template (class|struct) )")
      if(marks MATCHES "#include <")
        set(own TRUE)
      endif()
      if(marks MATCHES "template (class|struct) ")
        set(instantiates TRUE)
      endif()
    endif()
    if(own)
      _gv_unity_flush(with_pch)
      _gv_unity_flush(without_pch)
      list(APPEND kept ${source})
      continue()
    endif()
    if(skip_pch)
      set(group without_pch)
    else()
      set(group with_pch)
    endif()
    list(APPEND ${group} ${relative})
    list(LENGTH ${group} count)
    if(count EQUAL GV_UNITY_BATCH_SIZE OR instantiates)
      _gv_unity_flush(${group})
    endif()
  endforeach()
  _gv_unity_flush(with_pch)
  _gv_unity_flush(without_pch)

  # The batch files: those with the precompiled header first.
  list(LENGTH with_pch_batches with_count)
  set(sources "")
  foreach(entry IN LISTS kept)
    if(NOT entry MATCHES "^<(with_pch|without_pch)>([0-9]+)$")
      list(APPEND sources ${entry})
      continue()
    endif()
    set(group ${CMAKE_MATCH_1})
    set(number ${CMAKE_MATCH_2})
    set(index ${number})
    if(group STREQUAL "without_pch")
      math(EXPR index "${with_count} + ${number}")
    endif()
    set(content "// Generated: sources of ${target} compiled as one unit.\n")
    foreach(member IN LISTS ${group}_batch_${number})
      string(APPEND content "#include \"${member}\"\n")
    endforeach()
    set(file ${unity_dir}/unity_${index}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
    if(group STREQUAL "without_pch")
      set_source_files_properties(${file} PROPERTIES
        SKIP_PRECOMPILE_HEADERS ON)
    endif()
    # GCC takes every included source for a header and warns of test
    # fixtures in anonymous namespaces, which are right in a source.
    set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS
      $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    list(APPEND sources ${file})
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
endfunction()

# gv_defer_unity_build(<target>) calls gv_unity_build(<target>) at the end
# of the current folder's CMakeLists.txt, after its source properties.
function(gv_defer_unity_build target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER CALL gv_unity_build [[${target}]])")
endfunction()

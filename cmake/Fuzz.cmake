# Fuzz targets: one LLVMFuzzerTestOneInput per parser of untrusted input.
#
# In the `fuzz` preset (GV_FUZZ, clang with -fsanitize=fuzzer) each target is
# a libFuzzer executable that tools/fuzz.sh runs. In every other build the
# same function is linked with a replay driver, and the ctest
# <folder>.fuzz.<NAME> runs it once on every saved input under
# tests/<folder>/fuzz/<NAME>/: the sample inputs and every input that once found a
# fault.

option(GV_FUZZ "Build only the libFuzzer targets (clang)" OFF)

if(GV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "GV_FUZZ needs clang: configure with the fuzz preset")
  endif()
  # The sanitizer runtimes are shared (-shared-libasan), so that the engine
  # library and the executables use one copy; executables find it here.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
    OUTPUT_VARIABLE GV_SANITIZER_RUNTIME_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND CMAKE_BUILD_RPATH ${GV_SANITIZER_RUNTIME_DIR})
endif()

# The list of targets, in the order they were added, for tools/fuzz.sh.
set_property(GLOBAL PROPERTY GV_FUZZ_TARGETS "")

# gv_add_fuzz_target(<folder> <NAME> <source>... [KNOWN_BAD <file>...]
#                    [KNOWN_BAD_SECONDS <seconds>])
# builds the sources, which define LLVMFuzzerTestOneInput (and optionally
# LLVMFuzzerInitialize), into executable fuzz_<NAME>. Its saved inputs live
# in tests/<folder>/fuzz/<NAME>/. KNOWN_BAD names saved inputs that once
# made a parser hang or allocate gigabytes: the ctest
# <folder>.fuzz.<NAME>.known_bad replays them alone and fails when one
# takes more than a second or holds more than 256 MiB at once (no single
# allocation may exceed that either, so a huge one fails at once instead of
# taking the memory). KNOWN_BAD_SECONDS gives a target whose inputs run
# against a deadline of their own a little more than a second, so that a
# refusal at that deadline passes.
function(gv_add_fuzz_target folder name)
  cmake_parse_arguments(PARSE_ARGV 2 FUZZ "" "KNOWN_BAD_SECONDS" "KNOWN_BAD")
  if(NOT FUZZ_KNOWN_BAD_SECONDS)
    set(FUZZ_KNOWN_BAD_SECONDS 1)
  endif()
  set(target fuzz_${name})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/${folder}/fuzz/${name})
  add_executable(${target} ${FUZZ_UNPARSED_ARGUMENTS})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE gv_fuzz_support gv_engine gv_deps)
  set_property(GLOBAL APPEND PROPERTY GV_FUZZ_TARGETS "${name}=${folder}")
  if(GV_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    # The engine library starts the HLSL compile server beside it.
    add_dependencies(${target} gv_hlsl_server)
    return()
  endif()
  target_link_libraries(${target} PRIVATE gv_fuzz_replay)
  set(sanitizers "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=use_tls=0:suppressions=${PROJECT_SOURCE_DIR}/tools/lsan.supp")
  add_test(NAME ${folder}.fuzz.${name}
    COMMAND ${target} --input-seconds 10 ${corpus})
  set_tests_properties(${folder}.fuzz.${name} PROPERTIES
    TIMEOUT 120
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;${sanitizers}")
  if(FUZZ_KNOWN_BAD)
    list(TRANSFORM FUZZ_KNOWN_BAD PREPEND ${corpus}/)
    add_test(NAME ${folder}.fuzz.${name}.known_bad
      COMMAND ${target} --input-seconds ${FUZZ_KNOWN_BAD_SECONDS}
        --input-megabytes 256
        ${FUZZ_KNOWN_BAD})
    set_tests_properties(${folder}.fuzz.${name}.known_bad PROPERTIES
      TIMEOUT 60
      ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=1:max_allocation_size_mb=256;${sanitizers}")
  endif()
endfunction()

# Writes build/<preset>/fuzz-targets.txt: one "<NAME> <folder> <executable>"
# line per target. Call once, after every target was added.
function(gv_write_fuzz_target_list)
  get_property(targets GLOBAL PROPERTY GV_FUZZ_TARGETS)
  set(lines "")
  foreach(entry IN LISTS targets)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 folder)
    string(APPEND lines "${name} ${folder} $<TARGET_FILE:fuzz_${name}>\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/fuzz-targets.txt
    CONTENT "${lines}")
endfunction()

# Chooses the linker. The sanitizer builds link one shared engine library of
# several hundred megabytes and dozens of executables on it; LLVM's lld links
# them in about a third of the processor time of the default GNU linker, so
# it is taken when installed (tools/install-deps.sh installs it), and the
# compiler's default linker otherwise. -DGV_LINKER=default (or mold, gold)
# chooses another.
set(GV_LINKER "lld" CACHE STRING
  "Linker passed as -fuse-ld=<name> when the compiler accepts it; default: the compiler's own")
if(NOT GV_LINKER STREQUAL "default")
  include(CheckLinkerFlag)
  string(MAKE_C_IDENTIFIER "GV_HAVE_LINKER_${GV_LINKER}" have_linker)
  check_linker_flag(CXX "-fuse-ld=${GV_LINKER}" ${have_linker})
  if(${have_linker})
    add_link_options(-fuse-ld=${GV_LINKER})
  else()
    message(STATUS "Linker ${GV_LINKER} not found: using the compiler's default")
  endif()
endif()

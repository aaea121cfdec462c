# Build time on a small machine.

# Line tables only: a backtrace still names file and line, the compile takes
# a third less and the program is a fraction of the size.
foreach(lang C CXX)
  string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
    "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
endforeach()

# The fastest linker there is.
include(CheckLinkerFlag)
foreach(ld mold lld)
  check_linker_flag(CXX -fuse-ld=${ld} TAVRELON_HAS_LD_${ld})
  if(TAVRELON_HAS_LD_${ld})
    add_link_options(-fuse-ld=${ld})
    break()
  endif()
endforeach()

# Sources compiled sixteen at a time: the shared headers and the templates
# they instantiate (the JSON library, the records, gtest) are compiled once
# per batch, not once per file. Sixteen cost an eighth less than eight in the
# core and a quarter less in the tests; more leaves one of two cores idle at
# the end. Off, a change rebuilds only its own file.
option(TAVRELON_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(CMAKE_UNITY_BUILD ${TAVRELON_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)

# The layer test: from inside the catalogue's layer an include of the shop
# below builds and an include of billing above fails, and no include in src/
# climbs out of a folder with "..": a quoted include looks beside the file
# first, and a layer folder's parent holds every layer's links, so such an
# include would reach past the layer's own folder. A header built alone gets
# no include from another header or the precompiled library.
# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -P layer_probe.cmake

# Sets <out> to "file: line" for each include under <folder> with a ".." step.
function(climbing_includes folder out)
  file(GLOB_RECURSE files ${folder}/*.cpp ${folder}/*.h)
  set(found)
  foreach(f IN LISTS files)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?\\.\\./")
    foreach(l IN LISTS lines)
      file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
      list(APPEND found "${rel}: ${l}")
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

climbing_includes(${SOURCE_DIR}/tests/layers/climb caught)
list(LENGTH caught n)
if(NOT n EQUAL 2)
  message(FATAL_ERROR "the check for climbing includes missed one of its samples:\n${caught}")
endif()
climbing_includes(${SOURCE_DIR}/src climbing)
if(climbing)
  list(JOIN climbing "\n" climbing)
  message(FATAL_ERROR "includes that climb out of a folder (write them from the layer's root):\n${climbing}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target tv_layer_probe_down
  RESULT_VARIABLE down OUTPUT_VARIABLE down_out ERROR_VARIABLE down_out)
if(NOT down EQUAL 0)
  message(FATAL_ERROR "an include of a lower layer failed to build:\n${down_out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target tv_layer_probe_up
  RESULT_VARIABLE up OUTPUT_VARIABLE up_out ERROR_VARIABLE up_out)
if(up EQUAL 0)
  message(FATAL_ERROR "an include that runs back up built")
endif()
if(NOT up_out MATCHES "billing/bills\\.h: No such file or directory")
  message(FATAL_ERROR "the upward include failed for another reason:\n${up_out}")
endif()
message(STATUS "the upward include was refused")

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target tv_layer_probe_alone
  RESULT_VARIABLE alone OUTPUT_VARIABLE alone_out ERROR_VARIABLE alone_out)
if(alone EQUAL 0)
  message(FATAL_ERROR "a header that misses an include built alone")
endif()
if(NOT alone_out MATCHES "alone/second\\.h:[0-9]+:[0-9]+: error: [^\n]*vector" OR alone_out MATCHES "first\\.h:[0-9]+:[0-9]+: error")
  message(FATAL_ERROR "the header built alone failed for another reason:\n${alone_out}")
endif()
message(STATUS "the header that misses an include was refused")

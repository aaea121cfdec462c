# The layer test: from inside the catalogue's layer an include of the shop
# below builds and an include of billing above fails.
# cmake -DBUILD_DIR=... -P layer_probe.cmake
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

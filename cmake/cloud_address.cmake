# The Cloud API's base address is fixed; only a build with this option reads
# another from TAVRELON_WA_CLOUD_URL, so that the tests and the end-to-end
# tests can run the program against a loopback fake. scripts/build.sh turns
# it on; a release build leaves it off.
option(TAVRELON_CLOUD_URL_OVERRIDE "Read the Cloud API address from TAVRELON_WA_CLOUD_URL" OFF)
if(TAVRELON_CLOUD_URL_OVERRIDE)
  target_compile_definitions(tv_wa PRIVATE TAVRELON_CLOUD_URL_OVERRIDE=1)
endif()

# The Cloud API client compiled as a release build has it, checked against
# the fake with the variable set: three small files, linked to the layers
# below WhatsApp only.
add_executable(tavrelon_cloud_fixed_address tests/cloud_fixed_address_check.cpp src/wa/cloud.cpp
  tests/fakes/cloud_api.cpp)
target_compile_options(tavrelon_cloud_fixed_address PRIVATE ${TV_WARNINGS})
target_include_directories(tavrelon_cloud_fixed_address PRIVATE ${TV_LAYERS_DIR}/wa ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(tavrelon_cloud_fixed_address PRIVATE tv_platform tv_ipc GTest::gtest GTest::gtest_main
  PkgConfig::HTTPLIB)
gtest_discover_tests(tavrelon_cloud_fixed_address DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

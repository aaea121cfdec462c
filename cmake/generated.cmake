# The embedded front-end files: the front end's build output (web/dist) is
# packed at build time into a table of Brotli streams. Without a built front
# end the small fixture under tests/data/web stands in, so the core and its
# tests build either way; the tests always get the fixture as a table of its
# own (fixture_files).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)

add_executable(tavrelon_embed tools/embed_files.cpp)
target_compile_options(tavrelon_embed PRIVATE -Wall -Wextra)
target_link_libraries(tavrelon_embed PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

function(tavrelon_embed_folder out dir name)
  # CONFIGURE_DEPENDS: a rebuilt front end has new file names.
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${dir}/*)
  add_custom_command(OUTPUT ${out}
    COMMAND tavrelon_embed ${dir} ${out} ${name}
    DEPENDS tavrelon_embed ${inputs}
    COMMENT "Embedding the front-end files of ${dir}"
    VERBATIM)
endfunction()

set(TAVRELON_WEB_FIXTURE ${CMAKE_SOURCE_DIR}/tests/data/web)
file(GLOB TAVRELON_DIST_INDEX CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/dist/index.html)
if(TAVRELON_DIST_INDEX)
  set(TAVRELON_WEB_DIR ${CMAKE_SOURCE_DIR}/web/dist)
else()
  set(TAVRELON_WEB_DIR ${TAVRELON_WEB_FIXTURE})
  message(STATUS "web/dist is not built: the program embeds the fixture front end")
endif()

set(TAVRELON_APP_FILES_CPP ${CMAKE_BINARY_DIR}/generated/app_files.cpp)
set(TAVRELON_FIXTURE_FILES_CPP ${CMAKE_BINARY_DIR}/generated/fixture_files.cpp)
tavrelon_embed_folder(${TAVRELON_APP_FILES_CPP} ${TAVRELON_WEB_DIR} app_files)
tavrelon_embed_folder(${TAVRELON_FIXTURE_FILES_CPP} ${TAVRELON_WEB_FIXTURE} fixture_files)

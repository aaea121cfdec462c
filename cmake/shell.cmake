# The shell: everything free of GTK (permissions, embedded files and page
# policy, serve mode, events, monitor choice) in tavrelon_shell, which the
# tests link too; the GTK/WebKit windows only in the program.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::HTTPLIB)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)

set(SHELL_LIB_SOURCES ${SHELL_SOURCES})
list(FILTER SHELL_LIB_SOURCES EXCLUDE REGEX "/src/shell/desktop/")
set(SHELL_DESKTOP_SOURCES ${SHELL_SOURCES})
list(FILTER SHELL_DESKTOP_SOURCES INCLUDE REGEX "/src/shell/desktop/")
list(FILTER SHELL_DESKTOP_SOURCES EXCLUDE REGEX "/desktop/launch\\.cpp$")

add_library(tavrelon_shell STATIC ${SHELL_LIB_SOURCES} ${TAVRELON_APP_FILES_CPP})
target_compile_options(tavrelon_shell PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
target_link_libraries(tavrelon_shell PUBLIC tavrelon_core PkgConfig::HTTPLIB PkgConfig::BROTLI)
# The shell sits on top: it sees every folder of the core, and no folder
# below it sees the shell's.
tavrelon_layer_folder(shell boot)
target_include_directories(tavrelon_shell PUBLIC ${TV_LAYERS_DIR}/shell)

# The fixture table, for the tests only.
add_library(tavrelon_shell_testing STATIC ${TAVRELON_FIXTURE_FILES_CPP})
target_link_libraries(tavrelon_shell_testing PUBLIC tavrelon_shell)

# Two programs: `tavrelon` maps no GTK or WebKit library, so serve mode and
# the tests start in a few milliseconds; with a display it runs
# `tavrelon-desktop` from its own folder, the same program with the windows.
target_link_libraries(tavrelon PRIVATE tavrelon_shell)

add_executable(tavrelon-desktop ${CMAKE_SOURCE_DIR}/src/main.cpp ${SHELL_DESKTOP_SOURCES})
target_compile_options(tavrelon-desktop PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
target_link_libraries(tavrelon-desktop PRIVATE tavrelon_shell PkgConfig::WEBKIT)
target_compile_definitions(tavrelon PRIVATE TAVRELON_DESKTOP_PROGRAM="tavrelon-desktop")

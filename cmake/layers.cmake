# One library per layer of the core, in the order the arrows run:
# base ← platform, ipc ← db ← command ← subsystems ← boot ← shell, with pc
# beside db (on platform and ipc) and seen only by account, by boot and, on
# top of boot, by the shell.
# A layer links only what it may use, and sees only those headers: its
# include folder holds links to its own source folder and to the folders of
# the layers it uses, directly or through another, so an include that runs
# back up does not compile.

set(TV_LAYERS_DIR ${CMAKE_BINARY_DIR}/layers)
set(TV_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

# The folders a layer sees: its own and, through each layer it uses, theirs.
# Sets TV_SEES_<name> in the caller's scope.
function(tavrelon_layer_folder name)
  set(sees ${name})
  foreach(u IN LISTS ARGN)
    list(APPEND sees ${u} ${TV_SEES_${u}})
  endforeach()
  list(REMOVE_DUPLICATES sees)
  set(dir ${TV_LAYERS_DIR}/${name})
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  foreach(s IN LISTS sees)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${s} ${dir}/${s} SYMBOLIC)
  endforeach()
  set(TV_SEES_${name} ${sees} PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY TV_LAYER_NAMES ${name})
endfunction()

# tavrelon_layer(<folder> [USES <layer>...] [LINKS <library>...]): the
# library tv_<folder> from src/<folder>/*.cpp.
function(tavrelon_layer name)
  cmake_parse_arguments(L "" "" "USES;LINKS" ${ARGN})
  tavrelon_layer_folder(${name} ${L_USES})
  set(TV_SEES_${name} ${TV_SEES_${name}} PARENT_SCOPE)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(tv_${name} STATIC ${sources})
  target_include_directories(tv_${name} PUBLIC ${TV_LAYERS_DIR}/${name} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(tv_${name} PRIVATE ${TV_WARNINGS})
  foreach(u IN LISTS L_USES)
    target_link_libraries(tv_${name} PUBLIC tv_${u})
  endforeach()
  if(L_LINKS)
    target_link_libraries(tv_${name} PUBLIC ${L_LINKS})
  endif()
endfunction()

tavrelon_layer(base LINKS nlohmann_json::nlohmann_json ICU::uc Threads::Threads PkgConfig::QRENCODE)
target_compile_definitions(tv_base PUBLIC TAVRELON_VERSION="${PROJECT_VERSION}")
tavrelon_layer(platform USES base LINKS OpenSSL::Crypto ${CMAKE_DL_LIBS})
# CUPS and curl are opened at first use (platform/shared_lib.h): only their headers here.
target_include_directories(tv_platform PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:Cups::Cups,INTERFACE_INCLUDE_DIRECTORIES>)
tavrelon_layer(ipc USES base LINKS nlohmann_json::nlohmann_json)
tavrelon_layer(db USES platform ipc LINKS sqlcipher)
tavrelon_layer(command USES db)
tavrelon_layer(pc USES platform ipc LINKS sqlcipher)

# The subsystems, each above the frame and above the subsystems it calls.
set(TV_FRAME command)
tavrelon_layer(users USES ${TV_FRAME})
tavrelon_layer(app USES ${TV_FRAME} users)
tavrelon_layer(account USES ${TV_FRAME} pc users)
tavrelon_layer(shop USES ${TV_FRAME} users)
tavrelon_layer(catalog USES ${TV_FRAME} shop users LINKS PkgConfig::LIBZIP PkgConfig::PUGIXML)
tavrelon_layer(wa USES ${TV_FRAME} users)
tavrelon_layer(khata USES ${TV_FRAME} users wa)
tavrelon_layer(loyalty USES ${TV_FRAME} users wa)
tavrelon_layer(growth USES ${TV_FRAME} catalog khata loyalty shop users wa)
tavrelon_layer(reports USES ${TV_FRAME} catalog shop users)
tavrelon_layer(updater USES ${TV_FRAME} users wa LINKS PkgConfig::LIBZIP)
tavrelon_layer(billing USES ${TV_FRAME} catalog khata loyalty shop users)
# The bill check repeats the front end's line arithmetic; a fused multiply-add
# would round where the browser does not.
set_source_files_properties(src/billing/draft_check.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
tavrelon_layer(suppliers USES ${TV_FRAME} catalog shop users)
# Purchase totals repeat the front end's arithmetic (see the bill check).
set_source_files_properties(src/suppliers/purchases.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)
tavrelon_layer(cloud USES ${TV_FRAME} app billing catalog khata loyalty shop suppliers users)
tavrelon_layer(printing USES ${TV_FRAME} billing catalog shop users)

tavrelon_layer(boot USES pc account app billing catalog cloud growth khata loyalty printing reports shop suppliers updater users wa)

# Tests and benchmarks link the whole core, as the program runs it.
add_library(tavrelon_core INTERFACE)
target_link_libraries(tavrelon_core INTERFACE tv_boot)

# A layer only uses layers declared before it, so no two folders can reach
# each other. The layer test builds one include down and one back up from
# inside the catalogue.
foreach(dir down up)
  add_library(tv_layer_probe_${dir} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/tests/layers/${dir}.cpp)
  target_include_directories(tv_layer_probe_${dir} PRIVATE $<TARGET_PROPERTY:tv_catalog,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(tv_layer_probe_${dir} PRIVATE sqlcipher nlohmann_json::nlohmann_json)
endforeach()

# The headers under src/ (as "layer/name.h") that bring in the JSON library,
# directly or through the headers they include.
function(tavrelon_json_headers out)
  file(GLOB_RECURSE headers RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*.h)
  set(reach)
  foreach(h IN LISTS headers)
    string(MAKE_C_IDENTIFIER ${h} id)
    set(uses_${id})
    file(STRINGS ${CMAKE_SOURCE_DIR}/src/${h} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(l IN LISTS lines)
      if(l MATCHES "<nlohmann/json\\.hpp>")
        list(APPEND reach ${h})
      elseif(l MATCHES "\"([^\"]+)\"")
        list(APPEND uses_${id} ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  set(grew TRUE)
  while(grew)
    set(grew FALSE)
    foreach(h IN LISTS headers)
      if(h IN_LIST reach)
        continue()
      endif()
      string(MAKE_C_IDENTIFIER ${h} id)
      foreach(u IN LISTS uses_${id})
        if(u IN_LIST reach)
          list(APPEND reach ${h})
          set(grew TRUE)
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()

# Every header compiled alone, from its own layer: a translation unit of one
# include per header, with the layer's include folder and its libraries' usage
# requirements, so a header that leans on an include before it, or includes
# a layer above its own, fails the build. Never batched, or the batch would
# lend it the includes of the headers before it. The JSON library, the bulk
# of each unit's time, comes precompiled (cmake/header_check_json.h) to the
# headers that include it anyway; the others compile without it, so it lends
# them nothing. Part of the full build, not of the programs'.

# tavrelon_headers_alone(<target> HEADERS <header>... INCLUDES <folder>...
#   USAGE <library> PCH <target> [JSON <header>...] [EXCLUDE_FROM_ALL]): the
# object library of one unit per header, each header named as its unit
# includes it; the precompiled JSON library is built in the PCH target.
function(tavrelon_headers_alone target)
  cmake_parse_arguments(H "EXCLUDE_FROM_ALL" "USAGE;PCH" "HEADERS;INCLUDES;JSON" ${ARGN})
  set(units)
  foreach(h IN LISTS H_HEADERS)
    set(unit ${CMAKE_BINARY_DIR}/header_alone/${h}.cpp)
    # Rewritten only when it changes, so a configure rebuilds nothing.
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${h}\"\n")
    list(APPEND units ${unit})
    if(NOT h IN_LIST H_JSON)
      set_source_files_properties(${unit} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  set(all)
  if(H_EXCLUDE_FROM_ALL)
    set(all EXCLUDE_FROM_ALL)
  endif()
  add_library(${target} OBJECT ${all} ${units})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  target_include_directories(${target} PRIVATE ${H_INCLUDES} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(${target} PRIVATE ${TV_WARNINGS} -O0 -g0)
  target_link_libraries(${target} PRIVATE ${H_USAGE})
  if(target STREQUAL H_PCH)
    target_precompile_headers(${target} PRIVATE ${CMAKE_SOURCE_DIR}/cmake/header_check_json.h)
  else()
    target_precompile_headers(${target} REUSE_FROM ${H_PCH})
  endif()
endfunction()

# The check of every layer's headers; called once every layer is declared.
# The layer test also builds a sample that must fail (tests/layers/alone).
function(tavrelon_header_checks)
  tavrelon_json_headers(json_headers)
  get_property(layers GLOBAL PROPERTY TV_LAYER_NAMES)
  # The precompiled library is built with the first layer, which all use.
  list(GET layers 0 first)
  foreach(name IN LISTS layers)
    if(TARGET tv_${name})
      set(usage tv_${name})
    elseif(TARGET tavrelon_${name})
      set(usage tavrelon_${name})
    else()
      message(FATAL_ERROR "no library for the layer ${name}")
    endif()
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/${name}/*.h)
    tavrelon_headers_alone(tv_headers_${name} HEADERS ${headers} INCLUDES ${TV_LAYERS_DIR}/${name}
      USAGE ${usage} PCH tv_headers_${first} JSON ${json_headers})
  endforeach()
  file(GLOB samples RELATIVE ${CMAKE_SOURCE_DIR}/tests/layers ${CMAKE_SOURCE_DIR}/tests/layers/alone/*.h)
  tavrelon_headers_alone(tv_layer_probe_alone EXCLUDE_FROM_ALL HEADERS ${samples}
    INCLUDES ${CMAKE_SOURCE_DIR}/tests/layers USAGE tv_base PCH tv_headers_${first})
endfunction()

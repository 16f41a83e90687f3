# The Lab Streaming Layer library (liblsl 1.16.2), for the program's outlets.
#
# Where it comes from, first found first:
#   1. a liblsl installed on the system (its header and library);
#   2. a build of our own, made here at configure time, from the release archive in
#      ../shared/vendor/ (checked against the SHA-256 beside it) or, where that is missing,
#      from the public release archive when the machine reaches the internet.
# The build of our own carries the fixes in cmake/patches/liblsl-<version>-*.patch (each
# says what it mends), applied to the release's source before it is built.
# The build of our own is installed into a cache outside the clone
# (VEMORA_LSL_CACHE, default ~/.cache/vemora-lsl), one prefix per compiler, toolchain and
# options, so that another configure, another build directory or another clone (CI starts
# from a clean one) reuses it at no cost.
# Where none of these can be had, the build goes on without LSL: vemora_lsl is then an
# empty target and VEMORA_HAS_LSL is 0, which the program's menu shows.
#
# Sets VEMORA_HAS_LSL, the target vemora_lsl (link it to get the library and the
# definition) and, where found, VEMORA_LSL_RUNTIME (the shared library file, for packaging;
# also in the cache, where scripts/build-windows.sh reads it).

option(VEMORA_LSL "Build the Lab Streaming Layer outlets (when liblsl can be had)" ON)
set(VEMORA_LSL_VERSION 1.16.2)
set(VEMORA_LSL_ARCHIVE_SHA256 93c98278ac37fa69a311d74d7ed7bf9368007106b4f26a42f1becf86a42373ed)
set(VEMORA_LSL_URL https://github.com/sccn/liblsl/archive/refs/tags/v${VEMORA_LSL_VERSION}.tar.gz)
set(VEMORA_LSL_VENDOR_DIR ${PROJECT_SOURCE_DIR}/../shared/vendor
  CACHE PATH "Where liblsl's release archive may be found")

# vemora_lsl_import(<include dir> <library> [<runtime dll>]): the imported target.
function(vemora_lsl_import include_dir library)
  add_library(vemora_lsl_imported SHARED IMPORTED GLOBAL)
  if(WIN32)
    set_target_properties(vemora_lsl_imported PROPERTIES IMPORTED_IMPLIB "${library}"
      IMPORTED_LOCATION "${ARGV2}")
    set(VEMORA_LSL_RUNTIME "${ARGV2}" PARENT_SCOPE)
  else()
    set_target_properties(vemora_lsl_imported PROPERTIES IMPORTED_LOCATION "${library}")
    get_filename_component(real "${library}" REALPATH)
    set(VEMORA_LSL_RUNTIME "${real}" PARENT_SCOPE)
  endif()
  set_target_properties(vemora_lsl_imported PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${include_dir}")
endfunction()

# vemora_lsl_build(<out-var>): builds and installs liblsl into the cache; <out-var> is the
# prefix, or empty when no source could be had or the build failed.
function(vemora_lsl_build out_var)
  set(${out_var} "" PARENT_SCOPE)
  # What makes one build differ from another: the compilers, the toolchain file, the
  # target system, the options passed below and the source.
  set(options -DCMAKE_BUILD_TYPE=Release -DLSL_BUILD_EXAMPLES=OFF -DLSL_UNITTESTS=OFF
    -DLSL_TOOLS=OFF -DLSL_BUILD_STATIC=OFF -DLSL_UNIXFOLDERS=ON -DLSL_OPTIMIZATIONS=ON
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_TESTING=OFF)
  if(WIN32)
    # A DLL that carries the compiler's runtime (libstdc++, libgcc, winpthread): it loads
    # beside any program, as our own programs link it in too.
    list(APPEND options "-DCMAKE_SHARED_LINKER_FLAGS=-static")
  endif()
  file(GLOB patches "${PROJECT_SOURCE_DIR}/cmake/patches/liblsl-${VEMORA_LSL_VERSION}-*.patch")
  list(SORT patches)
  set(patches_hash "")
  foreach(patch_file IN LISTS patches)
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND patches_hash "${patch_hash};")
  endforeach()
  set(toolchain_hash "")
  if(CMAKE_TOOLCHAIN_FILE)
    file(SHA256 "${CMAKE_TOOLCHAIN_FILE}" toolchain_hash)
    list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
  endif()
  string(SHA256 key "${VEMORA_LSL_ARCHIVE_SHA256};${CMAKE_SYSTEM_NAME};${CMAKE_SYSTEM_PROCESSOR};\
${CMAKE_C_COMPILER};${CMAKE_CXX_COMPILER};${CMAKE_CXX_COMPILER_VERSION};${toolchain_hash};${options};\
${patches_hash}")
  string(SUBSTRING "${key}" 0 16 key)
  if(DEFINED ENV{VEMORA_LSL_CACHE})
    set(cache "$ENV{VEMORA_LSL_CACHE}")
  elseif(DEFINED ENV{HOME})
    set(cache "$ENV{HOME}/.cache/vemora-lsl")
  else()
    set(cache "${PROJECT_BINARY_DIR}/vemora-lsl")
  endif()
  set(root "${cache}/${VEMORA_LSL_VERSION}-${CMAKE_SYSTEM_NAME}-${key}")
  set(prefix "${root}/prefix")
  file(MAKE_DIRECTORY "${root}")
  # Two configures at once (two build directories) wait for each other's build.
  file(LOCK "${root}/lock" GUARD FUNCTION TIMEOUT 1800 RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    message(WARNING "liblsl: could not lock ${root}: ${locked}")
    return()
  endif()
  if(EXISTS "${prefix}/complete")
    set(${out_var} "${prefix}" PARENT_SCOPE)
    return()
  endif()

  set(archive "${VEMORA_LSL_VENDOR_DIR}/liblsl-${VEMORA_LSL_VERSION}.tar.gz")
  if(EXISTS "${archive}" AND EXISTS "${archive}.sha256")
    file(STRINGS "${archive}.sha256" listed LIMIT_COUNT 1)
    string(REGEX MATCH "^[0-9a-fA-F]+" listed "${listed}")
    file(SHA256 "${archive}" actual)
    if(NOT actual STREQUAL listed)
      message(WARNING "liblsl: ${archive} does not match its SHA-256 (${actual}), not used")
      return()
    endif()
  else()
    set(archive "${root}/liblsl-${VEMORA_LSL_VERSION}.tar.gz")
    message(STATUS "liblsl: fetching ${VEMORA_LSL_URL}")
    file(DOWNLOAD "${VEMORA_LSL_URL}" "${archive}" INACTIVITY_TIMEOUT 20 TIMEOUT 300
      EXPECTED_HASH SHA256=${VEMORA_LSL_ARCHIVE_SHA256} STATUS status)
    list(GET status 0 code)
    if(NOT code EQUAL 0)
      message(STATUS "liblsl: no release archive at hand (${status})")
      file(REMOVE "${archive}")
      return()
    endif()
  endif()

  message(STATUS "liblsl: building ${VEMORA_LSL_VERSION} into ${prefix}")
  set(work "${root}/work")
  file(REMOVE_RECURSE "${work}" "${prefix}")
  file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${work}")
  set(source "${work}/liblsl-${VEMORA_LSL_VERSION}")
  foreach(patch_file IN LISTS patches)
    execute_process(COMMAND patch -p1 --batch --forward -d "${source}" -i "${patch_file}"
      RESULT_VARIABLE result OUTPUT_VARIABLE patch_output ERROR_VARIABLE patch_output)
    if(NOT result EQUAL 0)
      message(WARNING "liblsl: ${patch_file} does not apply: ${patch_output}")
      return()
    endif()
  endforeach()
  set(launcher)
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set(launcher "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}"
      "-DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
  set(compilers)
  if(NOT CMAKE_TOOLCHAIN_FILE)
    set(compilers "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}")
  endif()
  include(ProcessorCount)
  ProcessorCount(cores)
  if(cores EQUAL 0)
    set(cores 1)
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${source}" -B "${work}/build"
      -G "${CMAKE_GENERATOR}" ${options} ${compilers} ${launcher}
      "-DCMAKE_INSTALL_PREFIX=${prefix}"
    RESULT_VARIABLE result OUTPUT_FILE "${root}/configure.log" ERROR_FILE "${root}/configure.log")
  if(result EQUAL 0)
    execute_process(
      COMMAND ${CMAKE_COMMAND} --build "${work}/build" --target install --parallel ${cores}
      RESULT_VARIABLE result OUTPUT_FILE "${root}/build.log" ERROR_FILE "${root}/build.log")
  endif()
  if(NOT result EQUAL 0)
    message(WARNING "liblsl: the build failed (${result}); see ${root}/*.log")
    return()
  endif()
  file(REMOVE_RECURSE "${work}")
  file(TOUCH "${prefix}/complete")
  set(${out_var} "${prefix}" PARENT_SCOPE)
endfunction()

set(VEMORA_HAS_LSL 0)
set(VEMORA_LSL_RUNTIME "")
add_library(vemora_lsl INTERFACE)
if(VEMORA_LSL)
  # A system installation first (a cross build looks only in its own root).
  find_path(VEMORA_LSL_INCLUDE_DIR lsl_cpp.h)
  find_library(VEMORA_LSL_LIBRARY NAMES lsl)
  if(VEMORA_LSL_INCLUDE_DIR AND VEMORA_LSL_LIBRARY)
    message(STATUS "liblsl: the system's, ${VEMORA_LSL_LIBRARY} (without the fixes in "
      "cmake/patches, which only a build of our own carries)")
    vemora_lsl_import("${VEMORA_LSL_INCLUDE_DIR}" "${VEMORA_LSL_LIBRARY}")
  else()
    vemora_lsl_build(lsl_prefix)
    if(lsl_prefix)
      message(STATUS "liblsl: ${lsl_prefix}")
      if(WIN32)
        # mingw names it liblsl.dll, MSVC lsl.dll.
        file(GLOB lsl_dll "${lsl_prefix}/bin/*lsl.dll")
        vemora_lsl_import("${lsl_prefix}/include" "${lsl_prefix}/lib/liblsl.dll.a" "${lsl_dll}")
      else()
        vemora_lsl_import("${lsl_prefix}/include" "${lsl_prefix}/lib/liblsl.so")
      endif()
    endif()
  endif()
endif()
set(VEMORA_LSL_RUNTIME "${VEMORA_LSL_RUNTIME}" CACHE INTERNAL "liblsl's shared library")
if(TARGET vemora_lsl_imported)
  set(VEMORA_HAS_LSL 1)
  target_link_libraries(vemora_lsl INTERFACE vemora_lsl_imported)
else()
  message(STATUS "liblsl: none; this build has no Lab Streaming Layer outlets")
endif()
target_compile_definitions(vemora_lsl INTERFACE VEMORA_HAS_LSL=${VEMORA_HAS_LSL})

# Language level, warnings, sanitizers and the compiler cache, for every target of the project.
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# The compiler cache serves every clone on the machine: paths below the source root are hashed
# relative to it, the working folder is not hashed, and debug and macro paths are written relative
# to it, so a build of the same sources in another folder hits what this one stored.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(WIM_DAX_CCACHE_SIZE "12G" CACHE STRING "Size of the compiler cache (both presets fit)")
  set(launcher "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1
               "CCACHE_MAXSIZE=${WIM_DAX_CCACHE_SIZE}" "${CCACHE_PROGRAM}")
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
endif()
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")

# mold links the sanitized test programs several times faster than ld.bfd; the default linker
# stays where it is missing.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

# A test program links whole libraries to call a few of their functions: with a section per
# function and datum the linker drops the rest, and compressed line tables keep what stays small,
# so a full sanitized build fits on a modest disk.
add_compile_options(-ffunction-sections -fdata-sections -gz)
add_link_options(-Wl,--gc-sections -Wl,--compress-debug-sections=zlib)

# Applied by wim_dax_library / wim_dax_test to the project's own targets only.
add_library(wim_dax_build_flags INTERFACE)
# Designated initialisers leave fields at their defaults on purpose.
target_compile_options(wim_dax_build_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers)

# The undefined-behaviour checks leave out those of null, misaligned and out-of-object pointers:
# AddressSanitizer reports those accesses itself, and their records of every member access made
# the test programs several times larger (10 GB for the suite).
if(WIM_DAX_SANITIZE)
  set(WIM_DAX_SANITIZER_FLAGS -fsanitize=address,undefined
                              -fno-sanitize=alignment,null,pointer-overflow,object-size
                              -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_compile_options(${WIM_DAX_SANITIZER_FLAGS})
  add_link_options(${WIM_DAX_SANITIZER_FLAGS})
endif()

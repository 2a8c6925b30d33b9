# Language level, warnings, sanitizers and the compiler cache, for every target of the project.
set(CMAKE_CXX_STANDARD 23)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Applied by wim_dax_library / wim_dax_test to the project's own targets only.
add_library(wim_dax_build_flags INTERFACE)
# Designated initialisers leave fields at their defaults on purpose.
target_compile_options(wim_dax_build_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers)

if(WIM_DAX_SANITIZE)
  set(WIM_DAX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                              -fno-sanitize-recover=undefined)
  add_compile_options(${WIM_DAX_SANITIZER_FLAGS})
  add_link_options(${WIM_DAX_SANITIZER_FLAGS})
endif()

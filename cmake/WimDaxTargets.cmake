# One static library per folder of src/, one test program per folder of tests/, one benchmark
# program per file of bench/. Targets are named wim_dax_<folder> with an alias wim_dax::<folder>,
# where nested folders join with underscores (stt/engines -> stt_engines).

# wim_dax_library(<name> [SOURCES files...] [DEPS targets...] [PRIVATE_DEPS targets...])
# Without SOURCES the library is header-only.
function(wim_dax_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(target wim_dax_${name})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src"
                                                "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS}
                                                               wim_dax_build_flags)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src"
                                                   "${PROJECT_BINARY_DIR}/generated")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  add_library(wim_dax::${name} ALIAS ${target})
endfunction()

# wim_dax_test(<name> SOURCES files... [DEPS targets...] [LABELS labels...] [TIMEOUT seconds]
#              [VARIANTS names... VARIANT_VARIABLE variable] [RUN_SERIAL])
# Builds test_<name> and registers each of its GoogleTest cases with ctest; with VARIANTS, once
# per name, as <case>.<name> run with the environment variable set to the name. RUN_SERIAL keeps
# the rest of the suite away while its cases run, for cases that time the program.
function(wim_dax_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT;VARIANT_VARIABLE" "SOURCES;DEPS;LABELS;VARIANTS" ${ARGN})
  # A hang guard: the sanitised decoders that take a minute here take several on a machine four
  # times overloaded.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set(target test_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} wim_dax::test_support GTest::gmock
                                          GTest::gtest_main wim_dax_build_flags)
  # gtest_discover_tests writes its properties out as one flat list of names and values, which
  # splits a list value such as the labels and shifts every name after it: it gets only the
  # single values, and a file included after the cases were listed sets the rest on them.
  set(more "")
  if(ARG_LABELS)
    string(APPEND more " LABELS \"${ARG_LABELS}\"")
  endif()
  # A whole desktop (X server, window manager, the program's web view, OCR of its window) keeps
  # about two cores busy, and so does Chromium with the sanitized program behind its pages:
  # counted as two, a parallel run does not crowd several of them together.
  if("display" IN_LIST ARG_LABELS OR "browser" IN_LIST ARG_LABELS)
    string(APPEND more " PROCESSORS 2")
  endif()
  if(ARG_RUN_SERIAL)
    string(APPEND more " RUN_SERIAL TRUE")
  endif()
  # Listing the tests starts the sanitized program, which takes seconds on a busy machine.
  set(discovery DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  # GoogleTest's discovery adds a <target>_NOT_BUILT entry for a program not built yet, which
  # a partly built tree would then run under -R and -L: its list files are included here only
  # once the program exists, so an unbuilt program adds no entry.
  get_property(before DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  set(lists)
  if(NOT ARG_VARIANTS)
    gtest_discover_tests(${target} ${discovery} TEST_LIST ${target}_TESTS
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    list(APPEND lists ${target}_TESTS)
  endif()
  foreach(variant IN LISTS ARG_VARIANTS)
    gtest_discover_tests(${target} ${discovery} TEST_SUFFIX ".${variant}"
                         TEST_LIST ${target}_${variant}_TESTS
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT}
                                    ENVIRONMENT "${ARG_VARIANT_VARIABLE}=${variant}")
    list(APPEND lists ${target}_${variant}_TESTS)
  endforeach()
  get_property(after DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(LENGTH before kept)
  list(SUBLIST after ${kept} -1 discovered)
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES ${before})
  set(script "if(EXISTS \"$<TARGET_FILE:${target}>\")\n")
  foreach(file IN LISTS discovered)
    string(APPEND script "  include(\"${file}\")\n")
  endforeach()
  if(more)
    foreach(list_name IN LISTS lists)
      string(APPEND script "  if(${list_name})\n"
                           "    set_tests_properties(\${${list_name}} PROPERTIES${more})\n"
                           "  endif()\n")
    endforeach()
  endif()
  string(APPEND script "endif()\n")
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${file}" CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# wim_dax_benchmark(<name> SOURCES files... [DEPS targets...])
function(wim_dax_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target bench_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark_main
                                          wim_dax_build_flags)
endfunction()

# wim_dax_build_paths(<target> <PRIVATE|PUBLIC> NAME path [NAME path ...])
# Defines each NAME as a path of the build or source tree (generator expressions allowed) for
# tests: written relative to the build tree and made absolute at run time by
# support/build_paths.h, which the using file includes. An absolute path in a compile command
# would keep the compiler cache from serving a clone in another folder.
function(wim_dax_build_paths target scope)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    set(relative "$<PATH:RELATIVE_PATH,${path},${PROJECT_BINARY_DIR}>")
    target_compile_definitions(${target} ${scope}
                               "${name}=::wim_dax::test::build_path(\"${relative}\")")
  endwhile()
endfunction()

# Read by ctest through each test part's include file (see wim_dax_test): registers the GoogleTest
# cases of one part of an area's program. The program is listed once with the file of each case,
# kept beside it until it is built again; a part then takes the cases of its own files, which
# CMake's GoogleTest module lists under their usual names.

# ctest reads the file with no policies set and without CMAKE_ROOT: the include file includes
# CMake's GoogleTestAddTests.cmake first, from where the build was configured.
cmake_policy(VERSION 3.25)
include_guard(GLOBAL)

# Writes `cache`: for each file of `program`'s cases (relative to the source tree), the variable
# wim_dax_cases_in_<file as identifier> with the cases' full names, and wim_dax_case_files.
function(wim_dax_list_cases program cache source_dir binary_dir)
  set(json "${cache}.json")
  execute_process(COMMAND "${program}" --gtest_list_tests "--gtest_output=json:${json}"
                  WORKING_DIRECTORY "${binary_dir}" TIMEOUT 120
                  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS "${json}")
    message(FATAL_ERROR "Listing the cases of ${program} failed (${result}):\n${output}")
  endif()
  file(READ "${json}" text)
  file(REMOVE "${json}")
  string(JSON suites LENGTH "${text}" testsuites)
  set(files)
  set(keys)
  if(suites GREATER 0)
    math(EXPR last_suite "${suites} - 1")
    foreach(i RANGE ${last_suite})
      string(JSON suite GET "${text}" testsuites ${i})
      string(JSON suite_name GET "${suite}" name)
      string(JSON cases LENGTH "${suite}" testsuite)
      math(EXPR last_case "${cases} - 1")
      foreach(j RANGE ${last_case})
        string(JSON case GET "${suite}" testsuite ${j})
        string(JSON case_name GET "${case}" name)
        string(JSON file GET "${case}" file)
        # The compiler names the file relative to the folder it ran in (the build tree, where
        # the compiler cache rewrites the paths), or to the source tree (-ffile-prefix-map).
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY "${binary_dir}" NORMALIZE
                   OUTPUT_VARIABLE in_build)
        if(EXISTS "${in_build}")
          file(RELATIVE_PATH file "${source_dir}" "${in_build}")
        endif()
        string(MAKE_C_IDENTIFIER "${file}" key)
        if(NOT key IN_LIST keys)
          list(APPEND keys "${key}")
          list(APPEND files "${file}")
        endif()
        list(APPEND cases_in_${key} "${suite_name}.${case_name}")
      endforeach()
    endforeach()
  endif()
  set(script "set(wim_dax_case_files [==[${files}]==])\n")
  foreach(file IN LISTS files)
    string(MAKE_C_IDENTIFIER "${file}" key)
    string(APPEND script "set(wim_dax_cases_in_${key} [==[${cases_in_${key}}]==])\n")
  endforeach()
  file(WRITE "${cache}.new" "${script}")
  file(RENAME "${cache}.new" "${cache}")
endfunction()

# Registers the part's cases from `tests_file`, written again when the program or the part's
# declaration changed, with `suffix` after their names and the extra properties; adds their
# names to `discovered`. Called by wim_dax_discover_part, whose arguments it reads.
macro(wim_dax_register_cases tests_file suffix)
  if(NOT EXISTS "${tests_file}" OR NOT "${tests_file}" IS_NEWER_THAN "${cache}"
     OR NOT "${tests_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
     OR NOT "${tests_file}" IS_NEWER_THAN "${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    include("${cache}")
    set(cases)
    foreach(file IN LISTS wim_dax_case_files)
      if(file IN_LIST ARG_SOURCES OR (ARG_AREA_SOURCES AND NOT file IN_LIST ARG_AREA_SOURCES))
        string(MAKE_C_IDENTIFIER "${file}" key)
        list(APPEND cases ${wim_dax_cases_in_${key}})
      endif()
    endforeach()
    set(properties TIMEOUT ${ARG_TIMEOUT} ${ARGN})
    if(cases)
      string(REPLACE ";" ":" filter "${cases}")
      # The module appends to its file after its first call in a process: this one writes anew.
      set(flush_tests_MODE WRITE)
      gtest_discover_tests_impl(
        TEST_EXECUTABLE "${ARG_PROGRAM}" TEST_EXECUTOR "" TEST_WORKING_DIR
        "${ARG_WORKING_DIRECTORY}" TEST_EXTRA_ARGS "" TEST_PROPERTIES
        "${properties}" TEST_PREFIX "" TEST_SUFFIX "${suffix}"
        TEST_FILTER "${filter}" NO_PRETTY_TYPES FALSE NO_PRETTY_VALUES FALSE
        TEST_LIST wim_dax_part_tests CTEST_FILE "${tests_file}" TEST_DISCOVERY_TIMEOUT 120
        TEST_XML_OUTPUT_DIR "")
    else()
      file(WRITE "${tests_file}" "set(wim_dax_part_tests \"\")\n")
    endif()
  endif()
  include("${tests_file}")
  list(APPEND discovered ${wim_dax_part_tests})
endmacro()

# wim_dax_discover_part(PROGRAM path PART target SOURCES files AREA_SOURCES files
#                       SOURCE_DIR dir BINARY_DIR dir WORKING_DIRECTORY dir TIMEOUT seconds
#                       [VARIANTS names... VARIANT_VARIABLE variable])
# Sets wim_dax_discovered to the names of the cases it registered. With AREA_SOURCES (the
# sources of all the area's parts) it also takes the cases of files none of them names.
function(wim_dax_discover_part)
  cmake_parse_arguments(ARG ""
    "PROGRAM;PART;SOURCE_DIR;BINARY_DIR;WORKING_DIRECTORY;TIMEOUT;VARIANT_VARIABLE"
    "SOURCES;AREA_SOURCES;VARIANTS" ${ARGN})
  set(cache "${ARG_PROGRAM}_cases.cmake")
  if(NOT EXISTS "${cache}" OR NOT "${cache}" IS_NEWER_THAN "${ARG_PROGRAM}")
    wim_dax_list_cases("${ARG_PROGRAM}" "${cache}" "${ARG_SOURCE_DIR}" "${ARG_BINARY_DIR}")
  endif()
  set(base "${ARG_WORKING_DIRECTORY}/${ARG_PART}")
  set(discovered)
  if(ARG_VARIANTS)
    foreach(variant IN LISTS ARG_VARIANTS)
      wim_dax_register_cases("${base}_${variant}_tests.cmake" ".${variant}"
                             ENVIRONMENT "${ARG_VARIANT_VARIABLE}=${variant}")
    endforeach()
  else()
    wim_dax_register_cases("${base}_tests.cmake" "")
  endif()
  set(wim_dax_discovered ${discovered} PARENT_SCOPE)
endfunction()

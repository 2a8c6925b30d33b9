# One static library per folder of src/, one test program per area of tests/ and one benchmark
# program per area of bench/ (see wim_dax_part). Libraries are named wim_dax_<folder> with an
# alias wim_dax::<folder>, where nested folders join with underscores (stt/engines -> stt_engines).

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

# Each top folder of tests/ and of bench/ is an area, built as one program (test_<area>,
# bench_<area>), so that a change low in src/ relinks one program per area. A call below adds a
# part to its area's program: the part named like its area is the program itself, any other is
# an object library linked into it, which keeps the target name test_<name> (or bench_<name>)
# and with it its own compile definitions, include folders and dependencies. A source that an
# earlier part of the same area compiles is left out of a later one: one program defines its
# symbols once. With `program_name` the part joins test_<program_name> (or bench_...) instead, a
# second program of the same area for parts that cannot share the first one.
function(wim_dax_part kind name sources program_name scope_variable)
  set(root tests)
  if(kind STREQUAL "bench")
    set(root bench)
  endif()
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/${root}" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "/.*" "" area "${relative}")
  set(program ${kind}_${area})
  if(program_name)
    set(program ${kind}_${program_name})
  endif()
  set(target ${kind}_${name})
  get_property(claimed GLOBAL PROPERTY WIM_DAX_SOURCES_OF_${program})
  set(own)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}" NORMALIZE)
    if(NOT source IN_LIST claimed)
      list(APPEND own "${source}")
      list(APPEND claimed "${source}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY WIM_DAX_SOURCES_OF_${program} ${claimed})
  set_property(GLOBAL APPEND PROPERTY WIM_DAX_PARTS_OF_${program} ${target})
  get_property(programs GLOBAL PROPERTY WIM_DAX_${kind}_PROGRAMS)
  if(NOT program IN_LIST programs)
    set_property(GLOBAL APPEND PROPERTY WIM_DAX_${kind}_PROGRAMS ${program})
    set_property(GLOBAL PROPERTY WIM_DAX_AREA_OF_${program} ${area})
    set_property(GLOBAL APPEND PROPERTY WIM_DAX_${kind}_PROGRAMS_OF_${area} ${program})
  endif()
  if(target STREQUAL program)
    add_executable(${target} ${own})
    set(${scope_variable} PRIVATE PARENT_SCOPE)
  else()
    add_library(${target} OBJECT ${own})
    set(${scope_variable} PUBLIC PARENT_SCOPE)
  endif()
  # The sources of the part, as the test listing names the files of its cases.
  set(relative_sources)
  foreach(source IN LISTS own)
    file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${source}")
    list(APPEND relative_sources "${source}")
  endforeach()
  set_property(TARGET ${target} PROPERTY WIM_DAX_PART_SOURCES "${relative_sources}")
  set(program ${program} PARENT_SCOPE)
endfunction()

# wim_dax_link_programs(<test|bench>): after every folder was added, makes the program of each
# area that has no part of its name and links each area's parts into its program, which is
# written to the area's build folder.
function(wim_dax_link_programs kind)
  set(root tests)
  if(kind STREQUAL "bench")
    set(root bench)
  endif()
  get_property(programs GLOBAL PROPERTY WIM_DAX_${kind}_PROGRAMS)
  foreach(program IN LISTS programs)
    if(NOT TARGET ${program})
      add_executable(${program})
    endif()
    get_property(area GLOBAL PROPERTY WIM_DAX_AREA_OF_${program})
    set_target_properties(${program} PROPERTIES
                          RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/${root}/${area}")
    get_property(parts GLOBAL PROPERTY WIM_DAX_PARTS_OF_${program})
    list(REMOVE_ITEM parts ${program})
    if(parts)
      target_link_libraries(${program} PRIVATE ${parts})
    endif()
    get_property(sources GLOBAL PROPERTY WIM_DAX_SOURCES_OF_${program})
    set(relative_sources)
    foreach(source IN LISTS sources)
      file(RELATIVE_PATH source "${PROJECT_SOURCE_DIR}" "${source}")
      list(APPEND relative_sources "${source}")
    endforeach()
    set_property(TARGET ${program} PROPERTY WIM_DAX_AREA_SOURCES "${relative_sources}")
  endforeach()
endfunction()

# wim_dax_test(<name> SOURCES files... [DEPS targets...] [LABELS labels...] [TIMEOUT seconds]
#              [VARIANTS names... VARIANT_VARIABLE variable] [RUN_SERIAL] [PROGRAM name]
#              [RESOURCE_LOCK names...])
# Adds the part test_<name> to its area's program (or to test_<PROGRAM>) and registers each GoogleTest case of the
# part's files with ctest; with VARIANTS, once per name, as <case>.<name> run with the
# environment variable set to the name. RUN_SERIAL keeps the rest of the suite away while its
# cases run, for cases that time the program. Cases that hold a RESOURCE_LOCK name run one at
# a time, for cases that each need much of the disk.
function(wim_dax_test name)
  cmake_parse_arguments(ARG "RUN_SERIAL" "TIMEOUT;VARIANT_VARIABLE;PROGRAM"
                        "SOURCES;DEPS;LABELS;VARIANTS;RESOURCE_LOCK" ${ARGN})
  # A hang guard: the sanitised decoders that take a minute here take several on a machine four
  # times overloaded.
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  wim_dax_part(test ${name} "${ARG_SOURCES}" "${ARG_PROGRAM}" scope)
  set(target test_${name})
  target_link_libraries(${target} ${scope} ${ARG_DEPS} wim_dax::test_support GTest::gmock
                                            GTest::gtest_main wim_dax_build_flags)
  # The properties that are lists (the labels) are set on the cases once they are listed.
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
  if(ARG_RESOURCE_LOCK)
    string(APPEND more " RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\"")
  endif()
  # The area's first part also takes the cases of files no part names (a case written in a
  # header), so that every case of the program is registered.
  get_property(parts GLOBAL PROPERTY WIM_DAX_PARTS_OF_${program})
  list(GET parts 0 first)
  set(area_sources "")
  if(first STREQUAL target)
    set(area_sources "$<TARGET_PROPERTY:${program},WIM_DAX_AREA_SOURCES>")
  endif()
  # Listing the cases starts the sanitized program, which takes seconds on a busy machine; the
  # listing is read when ctest starts (see WimDaxTestDiscovery.cmake), and only once the program
  # exists, so that an unbuilt program adds no entry.
  set(file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  string(CONCAT script "if(EXISTS \"$<TARGET_FILE:${program}>\")\n"
                     "  include(\"${CMAKE_ROOT}/Modules/GoogleTestAddTests.cmake\")\n"
                     "  include(\"${PROJECT_SOURCE_DIR}/cmake/WimDaxTestDiscovery.cmake\")\n"
                     "  wim_dax_discover_part(\n"
                     "    PROGRAM \"$<TARGET_FILE:${program}>\"\n"
                     "    PART ${target}\n"
                     "    SOURCES \"$<TARGET_PROPERTY:${target},WIM_DAX_PART_SOURCES>\"\n"
                     "    AREA_SOURCES \"${area_sources}\"\n"
                     "    SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"\n"
                     "    BINARY_DIR \"${PROJECT_BINARY_DIR}\"\n"
                     "    WORKING_DIRECTORY \"${CMAKE_CURRENT_BINARY_DIR}\"\n"
                     "    TIMEOUT ${ARG_TIMEOUT}\n"
                     "    VARIANTS ${ARG_VARIANTS}\n"
                     "    VARIANT_VARIABLE \"${ARG_VARIANT_VARIABLE}\")\n")
  if(more)
    string(APPEND script "  if(wim_dax_discovered)\n"
                         "    set_tests_properties(\${wim_dax_discovered} PROPERTIES${more})\n"
                         "  endif()\n")
  endif()
  string(APPEND script "endif()\n")
  file(GENERATE OUTPUT "${file}" CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# wim_dax_benchmark(<name> SOURCES files... [DEPS targets...])
# Adds the part bench_<name> to its area's program bench_<area>.
function(wim_dax_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  wim_dax_part(bench ${name} "${ARG_SOURCES}" "" scope)
  target_link_libraries(bench_${name} ${scope} ${ARG_DEPS} benchmark::benchmark_main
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

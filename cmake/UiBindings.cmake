# cmake -DDUMP=<catalogue_dump> -DGENERATOR=<generate-types.mjs> -DWORK=<dir> -DOUT=<dir>
#       -P UiBindings.cmake
# Writes the pages' bindings from the command catalogue. A file is replaced only when its text
# changes, so that a change the pages cannot see does not build them again.
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${DUMP}" OUTPUT_FILE "${WORK}/catalogue.json" RESULT_VARIABLE dumped)
if(NOT dumped EQUAL 0)
  message(FATAL_ERROR "catalogue_dump failed (${dumped}); the pages' bindings were not written.")
endif()
execute_process(COMMAND node "${GENERATOR}" "${WORK}/catalogue.json" "${WORK}"
                RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed (${generated}); the pages' bindings were not written.")
endif()
foreach(name types.ts commands.ts)
  file(COPY_FILE "${WORK}/${name}" "${OUT}/${name}" ONLY_IF_DIFFERENT)
endforeach()

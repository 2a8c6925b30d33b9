# wim_dax_add_subdirectories(): adds every folder below the current one that has a
# CMakeLists.txt, so a new subsystem needs no edit of a shared list. Targets may link to
# targets of folders added after them.
function(wim_dax_add_subdirectories)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(folder "${list_file}" DIRECTORY)
    add_subdirectory("${folder}")
  endforeach()
  # A folder's own list does not add the folders below it: every list is found here.
endfunction()

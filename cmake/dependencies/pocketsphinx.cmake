# The offline recogniser that stands in for the system speech service. Debian's pocketsphinx.pc
# names /usr/include/sphinxbase, which its sphinxbase package does not create, so the target is
# assembled from the folders that exist.
pkg_check_modules(POCKETSPHINX_PC REQUIRED pocketsphinx)
set(pocketsphinx_include_dirs "")
foreach(dir IN LISTS POCKETSPHINX_PC_INCLUDE_DIRS)
  if(EXISTS "${dir}")
    list(APPEND pocketsphinx_include_dirs "${dir}")
  endif()
endforeach()
add_library(wim_dax_pocketsphinx INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::POCKETSPHINX ALIAS wim_dax_pocketsphinx)
set_target_properties(wim_dax_pocketsphinx PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${pocketsphinx_include_dirs}"
  INTERFACE_LINK_LIBRARIES "${POCKETSPHINX_PC_LINK_LIBRARIES}")

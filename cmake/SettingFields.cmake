# wim_dax_setting_fields(<fields.def> <out_dir>)
# Writes <out_dir>/settings/field/<name>.h for every setting of the declarations: the field's
# accessors over the record declared only, so that code reading a switch or two does not compile
# the whole record. A header is written only when its text changes: a field added to the
# declarations adds one header and rebuilds none of the code that includes the others.
function(wim_dax_setting_fields def out_dir)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${def}")
  file(STRINGS "${def}" lines)
  set(text "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^//")
      string(APPEND text "${line} ")
    endif()
  endforeach()
  # The name and the type: the type never holds a top-level comma.
  string(REGEX MATCHALL "WIM_DAX_SETTING\\( *[a-z_0-9]+, *[^,]+," declarations "${text}")
  foreach(declaration IN LISTS declarations)
    string(REGEX REPLACE "WIM_DAX_SETTING\\( *([a-z_0-9]+), *([^,]+)," "\\1" name "${declaration}")
    string(REGEX REPLACE "WIM_DAX_SETTING\\( *([a-z_0-9]+), *([^,]+)," "\\2" type "${declaration}")
    string(STRIP "${type}" type)
    # A field of standard types needs none of the settings' own types.
    string(REGEX REPLACE "std::[a-z_0-9:]+|bool|float|double|[<>, ]" "" own "${type}")
    set(extra "")
    if(type MATCHES "filesystem")
      string(APPEND extra "#include <filesystem>\n")
    endif()
    string(APPEND extra "#include <optional>\n#include <string>\n#include <vector>\n")
    if(own STREQUAL "")
      set(declared "struct AppSettings;\nclass SettingsService;")
    else()
      string(APPEND extra "\n#include \"settings/settings_types.h\"\n")
      set(declared "class SettingsService;")
    endif()
    file(CONFIGURE OUTPUT "${out_dir}/settings/field/${name}.h" @ONLY CONTENT [=[
#pragma once

// The `@name@` setting, as settings/app_settings_fields.def declares it.

#include <cstdint>
@extra@
namespace wim_dax::settings {

@declared@

namespace field {

const @type@& @name@(const AppSettings& settings);
@type@& @name@(AppSettings& settings);
// A fresh read of the stored value.
@type@ @name@(SettingsService& settings);

}  // namespace field

}  // namespace wim_dax::settings
]=])
  endforeach()
endfunction()

# The effects' names for the build, read from the one table the programs read
# (effect_table.cpp), in mode order:
#   LUMIFLIC_EFFECT_FILTER_NAMES  the filter's --effect names ("colour-switch")
#   LUMIFLIC_EFFECT_NAMES         the English names ("Colour Switch")
# and lumiflic_effect_translation(<english> <po file> <out var>) for a catalog's name.
set(_table ${CMAKE_CURRENT_LIST_DIR}/effect_table.cpp)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_table})
file(READ ${_table} _text)
string(REGEX MATCHALL "{EffectMode::k[A-Za-z]+,[ \n]+\"[a-z-]+\",[ \n]+N_\\(\"[^\"]+\"\\)" _rows
       "${_text}")
set(LUMIFLIC_EFFECT_FILTER_NAMES)
set(LUMIFLIC_EFFECT_NAMES)
foreach(_row IN LISTS _rows)
  string(REGEX REPLACE ".*\"([a-z-]+)\",[ \n]+N_\\(\"([^\"]+)\"\\)$" "\\1;\\2" _pair "${_row}")
  list(GET _pair 0 _filter_name)
  list(GET _pair 1 _name)
  list(APPEND LUMIFLIC_EFFECT_FILTER_NAMES ${_filter_name})
  list(APPEND LUMIFLIC_EFFECT_NAMES "${_name}")
endforeach()
list(LENGTH LUMIFLIC_EFFECT_NAMES _count)
if(NOT _count EQUAL 12)
  message(FATAL_ERROR "effects/effect_table.cpp: found ${_count} of the 12 effects' rows; "
                      "each row starts {EffectMode::kX, \"name\", N_(\"Name\")")
endif()

# The msgstr of `english` in `po`, or `english` itself where it has none.
function(lumiflic_effect_translation english po out)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${po})
  file(READ ${po} _catalog)
  string(REGEX MATCH "\nmsgid \"${english}\"\nmsgstr \"[^\"\n]*\"" _entry "${_catalog}")
  string(REGEX REPLACE ".*\nmsgstr \"([^\"\n]*)\"$" "\\1" _translation "${_entry}")
  if(_translation STREQUAL "")
    set(_translation "${english}")
  endif()
  set(${out} "${_translation}" PARENT_SCOPE)
endfunction()

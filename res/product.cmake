# The product's identity for the build: the version is the project version, and the
# maker's name, notice and web page are read from res/about.h, the header the program
# shows them from. The desktop entry, the AppStream metainfo, the man pages, the
# Debian package take them from here; the version block (res/version.h) includes the
# header itself.
file(READ ${CMAKE_CURRENT_LIST_DIR}/about.h _about)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/about.h)
foreach(_pair "LUMIFLIC_MAKER;kMakerName" "LUMIFLIC_NOTICE;kNotice" "LUMIFLIC_URL;kMakerUrl")
  list(GET _pair 0 _var)
  list(GET _pair 1 _name)
  # Plain literals only: no escapes, so the text is the same in C++ and here.
  if(NOT _about MATCHES "${_name}\\[\\] = \"([^\"\\\\]*)\";")
    message(FATAL_ERROR "res/about.h: ${_name} is not a plain string literal")
  endif()
  set(${_var} "${CMAKE_MATCH_1}")
endforeach()
if(NOT LUMIFLIC_NOTICE MATCHES "([0-9][0-9][0-9][0-9]([-,][ 0-9]*[0-9])?)")
  message(FATAL_ERROR "res/about.h: the notice '${LUMIFLIC_NOTICE}' names no year")
endif()
set(LUMIFLIC_YEARS "${CMAKE_MATCH_1}")
if(NOT LUMIFLIC_URL MATCHES "^https://([^/:]+)")
  message(FATAL_ERROR "res/about.h: the maker's page '${LUMIFLIC_URL}' is not an https URL")
endif()
set(_host "${CMAKE_MATCH_1}")

# What only the packaging needs, derived from the maker's page unless set.
string(REPLACE "." ";" _labels "${_host}")
list(REVERSE _labels)
string(JOIN "." _rdns ${_labels})
string(TOLOWER "${_rdns}" _rdns)
set(LUMIFLIC_APP_ID "${_rdns}.Lumiflic" CACHE STRING "Reverse-DNS application id")
set(LUMIFLIC_CONTACT "maintainers@${_host}" CACHE STRING "Maintainer's e-mail address")
set(LUMIFLIC_RELEASE_DATE "2026-12-22" CACHE STRING "Release date of this version (YYYY-MM-DD)")
# Debian's libavcodec, which records the clips, is built under the GPL, so the
# program is too: the SPDX name for the metainfo, the short name for Debian's
# copyright file, the whole text in COPYING.
set(LUMIFLIC_LICENSE "GPL-2.0-or-later")
set(LUMIFLIC_DEBIAN_LICENSE "GPL-2+")

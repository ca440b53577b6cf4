# The product's identity: one set of values for the program (res/product.h), the
# desktop entry, the AppStream metainfo and the Debian package. The version is the
# project version; the rest can be set at configure time.
set(LUMIFLIC_MAKER "Lumiflic developers" CACHE STRING "Maker's name (version block CompanyName)")
set(LUMIFLIC_YEARS "2026" CACHE STRING "Years of the maker's notice")
set(LUMIFLIC_NOTICE "Copyright © ${LUMIFLIC_YEARS} ${LUMIFLIC_MAKER}"
    CACHE STRING "Maker's notice line (version block LegalCopyright)")
set(LUMIFLIC_URL "https://example.org/lumiflic/" CACHE STRING "Maker's web page")
set(LUMIFLIC_CONTACT "lumiflic@example.org" CACHE STRING "Maintainer's e-mail address")
set(LUMIFLIC_APP_ID "org.example.lumiflic" CACHE STRING "Reverse-DNS application id")
set(LUMIFLIC_RELEASE_DATE "2026-12-22" CACHE STRING "Release date of this version (YYYY-MM-DD)")
set(LUMIFLIC_LICENSE "LicenseRef-proprietary"
    CACHE STRING "SPDX expression of the program's licence (metainfo, Debian copyright)")

# C string literals of the settings for the header.
foreach(_var LUMIFLIC_MAKER LUMIFLIC_NOTICE LUMIFLIC_URL)
  string(REPLACE "\\" "\\\\" ${_var}_C "${${_var}}")
  string(REPLACE "\"" "\\\"" ${_var}_C "${${_var}_C}")
endforeach()
# The version block's names for the same two settings (res/version.h).
set(LUMIFLIC_COMPANY_NAME "${LUMIFLIC_MAKER_C}")
set(LUMIFLIC_LEGAL_COPYRIGHT "${LUMIFLIC_NOTICE_C}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/product.h.in
               ${PROJECT_BINARY_DIR}/generated/res/product.h @ONLY)
add_library(lumiflic_product INTERFACE)
target_include_directories(lumiflic_product INTERFACE ${PROJECT_BINARY_DIR}/generated)

# FindQwt: Qwt 6 built for Qt 5 (Debian: libqwt-qt5-dev).
#
# Defines Qwt_FOUND, Qwt_VERSION, Qwt_INCLUDE_DIR, Qwt_LIBRARY and the imported target Qwt::Qwt.
# The library is looked up by its Qt 5 names only, so a Qwt built for another Qt is not taken.

find_path(Qwt_INCLUDE_DIR
  NAMES qwt_global.h
  PATH_SUFFIXES qwt-qt5 qt5/qwt qwt6-qt5 qwt)
find_library(Qwt_LIBRARY
  NAMES qwt-qt5 qwt6-qt5)

if(Qwt_INCLUDE_DIR AND EXISTS "${Qwt_INCLUDE_DIR}/qwt_global.h")
  file(STRINGS "${Qwt_INCLUDE_DIR}/qwt_global.h" _qwt_version_line
    REGEX "^#define[ \t]+QWT_VERSION_STR[ \t]+\"[0-9.]+\"")
  string(REGEX REPLACE ".*\"([0-9.]+)\".*" "\\1" Qwt_VERSION "${_qwt_version_line}")
  unset(_qwt_version_line)
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Qwt
  REQUIRED_VARS Qwt_LIBRARY Qwt_INCLUDE_DIR
  VERSION_VAR Qwt_VERSION
  FAIL_MESSAGE "Qwt 6 for Qt 5 (headers and libqwt-qt5) not found: install the Debian package libqwt-qt5-dev (scripts/setup.sh does) or set Qwt_INCLUDE_DIR and Qwt_LIBRARY")

mark_as_advanced(Qwt_INCLUDE_DIR Qwt_LIBRARY)

if(Qwt_FOUND AND NOT TARGET Qwt::Qwt)
  add_library(Qwt::Qwt UNKNOWN IMPORTED)
  set_target_properties(Qwt::Qwt PROPERTIES
    IMPORTED_LOCATION "${Qwt_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Qwt_INCLUDE_DIR}"
    INTERFACE_LINK_LIBRARIES "Qt5::Widgets")
endif()

# Runs at install time (after the program is copied). Links the program into bin, and marks a copy that may
# update itself: the updater replaces only a folder that holds this marker. A copy staged for a package
# (DESTDIR), installed under /usr, or built without self-update is left without it and is updated the way it
# was installed.
set(_prefix "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(_app "${_prefix}/${LUDRIN_APP_FOLDER}")
set(_bin "${_prefix}/${LUDRIN_BIN_FOLDER}")
set(_marker "${_app}/.ludrin-install")

file(MAKE_DIRECTORY "${_bin}")
file(RELATIVE_PATH _target "${_bin}" "${_app}/ludrin-paper")
file(CREATE_LINK "${_target}" "${_bin}/ludrin-paper" SYMBOLIC)
message(STATUS "Installing: ${_bin}/ludrin-paper -> ${_target}")

set(_why "")
if(LUDRIN_UPDATES_OFF)
  set(_why "this build has self-update off")
elseif(NOT "$ENV{DESTDIR}" STREQUAL "")
  set(_why "it is staged for a package (DESTDIR)")
elseif(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(_why "it is in the package manager's place (/usr)")
endif()
# Who may replace the folder is decided when updating: only a user who can write it and its parent.
if(_why STREQUAL "")
  file(WRITE "${_marker}" "${LUDRIN_VERSION}\n")
  message(STATUS "Installing: ${_marker} (this copy updates itself)")
else()
  file(REMOVE "${_marker}")
  message(STATUS "No self-update for this copy: ${_why}")
endif()

# Places the web viewer's fallback fonts in OUT (the "fonts" folder beside the server archive).
# Each name in NAMES is taken from the first folder of SOURCES that holds it; a name found nowhere
# is left out (the server then answers 404 for it and the viewer draws that script without a fallback).
# Run with -DNAMES=<a;b;...> -DSOURCES=<dir;dir;...> -DOUT=<dir>.
file(MAKE_DIRECTORY "${OUT}")
set(missing "")
foreach(name IN LISTS NAMES)
  set(found "")
  foreach(dir IN LISTS SOURCES)
    if(NOT found AND EXISTS "${dir}/${name}")
      set(found "${dir}/${name}")
    endif()
  endforeach()
  if(found)
    file(COPY_FILE "${found}" "${OUT}/${name}" ONLY_IF_DIFFERENT)
  else()
    file(REMOVE "${OUT}/${name}")
    list(APPEND missing "${name}")
  endif()
endforeach()
if(missing)
  message(WARNING "Viewer fonts not found in ${SOURCES}: ${missing}")
endif()

# Makes resources/runtime/jre: cmake -DMODE=jlink|system -DJAVA_HOME=... -DMODULES=a,b
#   -DCACHE=<folder> -DOUT=<jre folder> -P make-jre.cmake
file(REMOVE_RECURSE "${OUT}")
get_filename_component(parent "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${parent}")

if(MODE STREQUAL "system")
  file(CREATE_LINK "${JAVA_HOME}" "${OUT}" SYMBOLIC)
  return()
endif()

# One cached runtime per JDK build and module list.
file(READ "${JAVA_HOME}/release" jdk_release)
string(SHA256 key "${JAVA_HOME}\n${jdk_release}\n${MODULES}")
string(SUBSTRING "${key}" 0 16 key)
set(cached "${CACHE}/jre-${key}")
if(NOT EXISTS "${cached}/release")
  string(RANDOM LENGTH 8 suffix)
  set(tmp "${cached}.tmp-${suffix}")
  file(REMOVE_RECURSE "${tmp}")
  file(MAKE_DIRECTORY "${CACHE}")
  execute_process(
    COMMAND "${JAVA_HOME}/bin/jlink" --add-modules ${MODULES} --strip-debug --no-header-files --no-man-pages
            --generate-cds-archive --output "${tmp}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "jlink failed (${rc})")
  endif()
  if(EXISTS "${cached}/release")  # another build made it meanwhile
    file(REMOVE_RECURSE "${tmp}")
  else()
    file(REMOVE_RECURSE "${cached}")
    file(RENAME "${tmp}" "${cached}")
  endif()
endif()
# A real copy: the bundle must stand on its own when installed or packed.
file(COPY "${cached}/" DESTINATION "${OUT}" USE_SOURCE_PERMISSIONS)

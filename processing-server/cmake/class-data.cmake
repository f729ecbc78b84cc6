# Makes the archive of preloaded classes for the processing server, in two steps: one run of the server
# on the given runtime that starts, warms up, sends itself a few requests and exits, listing every class
# it loaded; then the runtime's own archive of those classes (its classes and the server's in one file).
# The shell passes it to the runtime when it is there; the runtime checks that it still matches the
# server archive and the runtime it was made with, and otherwise starts without it.
#   cmake -DJAVA=<java> -DJAR=<server archive> -DOUT=<.jsa> -DSCRATCH=<folder> -P class-data.cmake
file(REMOVE "${OUT}")
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}")
set(ENV{VANTOREL_PDF_WORK_DIR} "${SCRATCH}")
set(ENV{VANTOREL_PDF_CONFIG_DIR} "${SCRATCH}/configs")
set(ENV{VANTOREL_PDF_LOG_DIR} "${SCRATCH}/logs")
unset(ENV{VANTOREL_PDF_SHUTDOWN_FILE})
unset(ENV{VELUN_PARENT_PID})
set(list "${SCRATCH}/classes.txt")
execute_process(
  COMMAND "${JAVA}" "-XX:DumpLoadedClassList=${list}" -Xmx2g -Dvantorel.classDataTraining=true -Dserver.port=0
          -jar "${JAR}"
  WORKING_DIRECTORY "${SCRATCH}"
  TIMEOUT 180
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(rc EQUAL 0 AND EXISTS "${list}")
  # The same heap limit as the shell's launch: the archive is only used under the settings it was made with.
  execute_process(
    COMMAND "${JAVA}" -Xshare:dump "-XX:SharedClassListFile=${list}" "-XX:SharedArchiveFile=${OUT}.tmp" -Xmx2g
            -Xlog:cds=off -Xlog:cds+dynamic=off -Xlog:gc+verify=off -cp "${JAR}"
    WORKING_DIRECTORY "${SCRATCH}"
    TIMEOUT 180
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
endif()
file(REMOVE_RECURSE "${SCRATCH}")
if(rc EQUAL 0 AND EXISTS "${OUT}.tmp")
  file(RENAME "${OUT}.tmp" "${OUT}")
else()
  file(REMOVE "${OUT}.tmp")
  # Not fatal: the server starts without the archive, only more slowly.
  message(WARNING "No class archive for the processing server (exit ${rc}): ${out} ${err}")
endif()

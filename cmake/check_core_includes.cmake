# Fails when a file of the core includes a header of I/O (stdio, streams, files, POSIX) or of
# the layers above the core.  Run by the build:
#   cmake -DSTAMP=<file written on success> -DFILE_LIST=<file naming the files> -P ...
set(forbidden
  "<cstdio>" "<stdio.h>" "<iostream>" "<istream>" "<ostream>" "<fstream>" "<sstream>"
  "<filesystem>" "<thread>" "<csignal>" "<signal.h>" "<unistd.h>" "<fcntl.h>" "<dirent.h>"
  "<pthread.h>" "<sys/" "\"io/" "\"cli/")
file(READ "${FILE_LIST}" files)
set(failures "")
foreach(file IN LISTS files)
  file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    foreach(header IN LISTS forbidden)
      string(FIND "${line}" "${header}" at)
      if(NOT at EQUAL -1)
        string(APPEND failures "\n  ${file}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "The core must not include I/O or upper-layer headers:${failures}")
endif()
file(WRITE "${STAMP}" "")

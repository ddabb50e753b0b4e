# Run by `cmake --install` and cpack, from the install code in Install.cmake,
# once the prefix is known: the manual names the paths of that prefix, and
# the manual and the changelog are installed compressed with gzip -9n, as
# Debian wants them (-n: no name or time stamp, so the bytes do not change
# from one build to the next).

foreach(dir IN ITEMS DATADIR DOCDIR MANDIR ZSHDIR)
  set(path "${qvrlt_${dir}}")
  cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
  set(QVRLT_${dir} "${path}")
endforeach()

# Installs into different prefixes may run at once (the tests do so).
string(SHA1 tag "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
string(RANDOM LENGTH 8 random)
set(qvrlt_stage "${qvrlt_stage}/${tag}-${random}")

# qvrlt_install_gzipped(SOURCE DESTINATION NAME): SOURCE with its @QVRLT_...@
# names filled in, as DESTINATION/NAME.gz.
function(qvrlt_install_gzipped source destination name)
  set(stage "${qvrlt_stage}/${name}")
  configure_file("${source}" "${stage}" @ONLY)
  execute_process(COMMAND gzip -9n -c "${stage}" OUTPUT_FILE "${stage}.gz" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${stage}")
  endif()
  cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
  file(INSTALL "${stage}.gz" DESTINATION "${destination}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(REMOVE "${stage}" "${stage}.gz")
endfunction()

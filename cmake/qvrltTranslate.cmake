# cmake -DQVRLT=... -DQVRLT_CHECK=... -DSOURCE=... -DOUTPUT=... -DDEPFILE=... -P qvrltTranslate.cmake
# The build rule of qvrlt_translate(): qvrlt-check writes the Make rule of
# what SOURCE reads, the source itself first, into DEPFILE, so the build tool
# translates again when a definition file changes, then qvrlt translates. Run
# in qvrlt's working directory, from which relative label paths are found.

execute_process(COMMAND "${QVRLT_CHECK}" --quiet -M -MT "${OUTPUT}" -- "${SOURCE}"
                OUTPUT_VARIABLE rule RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qvrlt-check found errors (status ${status}) in ${SOURCE}")
endif()

# The build tool reads the depfile from its own directory: relative paths
# are made absolute. Definition paths hold no blanks, so after the target
# and the source each word of the rule is one path, in Make's escapes. The
# source always stands first: Ninja takes a depfile without prerequisites
# for a missing one and would translate again on every build.
function(escape var path)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE " " "\\ " path "${path}")
  string(REPLACE "#" "\\#" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()
escape(target "${OUTPUT}")
escape(source "${SOURCE}")
escape(here "${CMAKE_CURRENT_SOURCE_DIR}")
string(LENGTH "${target}: ${source}" known)
string(SUBSTRING "${rule}" ${known} -1 paths)
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" paths "${paths}")
string(REGEX MATCHALL "[^ \n]+" paths "${paths}")
set(depfile "${target}: \\\n  ${source}")
foreach(path IN LISTS paths)
  if(NOT path MATCHES "^/")
    set(path "${here}/${path}")
  endif()
  string(REPLACE "${semicolon}" ";" path "${path}")
  string(APPEND depfile " \\\n  ${path}")
endforeach()
get_filename_component(dir "${DEPFILE}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${DEPFILE}" "${depfile}\n")

# qvrlt writes a partial name that only a complete run renames to OUTPUT: a
# build killed mid-run (SIGKILL, power loss) leaves no OUTPUT newer than its
# source for the next build to take as up to date. The partial name holds a
# dot, so qvrlt adds no extension; -i takes a source whose name begins with a
# dash as a name.
set(partial "${OUTPUT}.partial")
execute_process(COMMAND "${QVRLT}" -i "${SOURCE}" -o "${partial}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "qvrlt failed (status ${status}) to translate ${SOURCE}")
endif()
file(RENAME "${partial}" "${OUTPUT}")

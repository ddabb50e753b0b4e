# cmake -DQVRLT=... -DQVRLT_CHECK=... -DSOURCE=... -DOUTPUT=... -DDEPFILE=... -P qvrltTranslate.cmake
# The build rule of qvrlt_translate(): qvrlt-check writes the Make rule of
# what SOURCE reads into DEPFILE, so the build tool translates again when a
# definition file changes, then qvrlt translates. Run in qvrlt's working
# directory, from which relative label paths are found.

execute_process(COMMAND "${QVRLT_CHECK}" --quiet -M -MT "${OUTPUT}" -- "${SOURCE}"
                OUTPUT_VARIABLE rule RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qvrlt-check found errors (status ${status}) in ${SOURCE}")
endif()

# The build tool reads the depfile from its own directory: relative paths
# are made absolute. Definition paths hold no blanks, so after the target
# and the source each word of the rule is one path, in Make's escapes.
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
set(depfile "${target}: ${source}")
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

# "/./" keeps qvrlt from adding an extension to a name without a dot; -i takes
# a source whose name begins with a dash as a name.
get_filename_component(dir "${OUTPUT}" DIRECTORY)
get_filename_component(name "${OUTPUT}" NAME)
execute_process(COMMAND "${QVRLT}" -i "${SOURCE}" -o "${dir}/./${name}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qvrlt failed (status ${status}) to translate ${SOURCE}")
endif()

# cmake -DQVRLT=... -DQVRLT_CHECK=... -DSOURCE=... -DOUTPUT=... -DDEPFILE=... -P qvrltTranslate.cmake
# The build rule of qvrlt_translate(): the Make rule that qvrlt-check writes
# of what SOURCE reads, the source itself first, goes into DEPFILE, so the
# build tool translates again when a definition file changes, then qvrlt
# translates. Run in qvrlt's working directory, from which relative label
# paths are found. With -DQVRLT_RULE_ONLY=ON it stops after the DEPFILE.

execute_process(COMMAND "${QVRLT_CHECK}" -MP -MQ "${OUTPUT}" -- "${SOURCE}"
                OUTPUT_VARIABLE rule RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qvrlt-check found errors (status ${status}) in ${SOURCE}")
endif()

# The rule's first line, read as Make reads it: words split at blanks, "\ ",
# "\#", "\:" and "$$" taken back to the bytes they stand for. The empty rules
# of -MP after it are left out: the build tool checks each prerequisite
# itself, and their names, with the ":" of their line, name no file. List
# separators stand in for themselves as ASCII 1 while the words are a list.
string(ASCII 1 semicolon)
string(FIND "${rule}" "\n" end)
string(SUBSTRING "${rule}" 0 ${end} line)
string(REPLACE ";" "${semicolon}" line "${line}")
string(LENGTH "${line}" length)
set(words "")
set(word "")
set(in_targets TRUE)
set(i 0)
while(i LESS length)
  string(SUBSTRING "${line}" ${i} 2 pair)
  string(SUBSTRING "${pair}" 0 1 c)
  math(EXPR i "${i} + 1")
  if(pair MATCHES "^\\\\[ #:]$" OR pair STREQUAL "$$")
    string(SUBSTRING "${pair}" 1 1 c)
    math(EXPR i "${i} + 1")
  elseif(c STREQUAL " " OR (in_targets AND c STREQUAL ":"))
    if(NOT in_targets AND NOT word STREQUAL "")
      list(APPEND words "${word}")
    endif()
    if(c STREQUAL ":")
      set(in_targets FALSE)
    endif()
    set(word "")
    continue()
  endif()
  string(APPEND word "${c}")
endwhile()
if(NOT word STREQUAL "")
  list(APPEND words "${word}")
endif()

# The build tool reads the depfile from its own directory: relative paths
# are made absolute, and written back in the escapes CMake's depfile reader
# takes, which reads "\:" as a directory's end: a ":" stays as it is. The
# source always stands first: Ninja takes a depfile without prerequisites
# for a missing one and would translate again on every build.
function(escape var path)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE " " "\\ " path "${path}")
  string(REPLACE "#" "\\#" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()
escape(target "${OUTPUT}")
set(depfile "${target}:")
foreach(path IN LISTS words)
  string(REPLACE "${semicolon}" ";" path "${path}")
  if(NOT path MATCHES "^/")
    set(path "${CMAKE_CURRENT_SOURCE_DIR}/${path}")
  endif()
  escape(path "${path}")
  string(APPEND depfile " \\\n  ${path}")
endforeach()
get_filename_component(dir "${DEPFILE}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${DEPFILE}" "${depfile}\n")

if(QVRLT_RULE_ONLY)
  return()
endif()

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

# cmake -DQVRLT=... -DSOURCE=... -DOUTPUT=... -DDEPFILE=... -P qvrltTranslate.cmake
# The build rule of qvrlt_translate(): lists SOURCE and the label definition
# files it expands into DEPFILE, so the build tool translates again when one
# of them changes, then runs qvrlt. Run in qvrlt's working directory.

# Only the expansions that translation reads count: those outside comments
# and definitions. The source is split into the pieces translation meets at
# its top level; ";", "[", "]" and "\" would upset CMake's lists, so they
# stand in as control characters while the pieces are found.
file(READ "${SOURCE}" text)
set(paths)
string(FIND "${text}" "*" star)
if(NOT star EQUAL -1)
  string(ASCII 1 semicolon)
  string(ASCII 2 open_bracket)
  string(ASCII 3 close_bracket)
  string(ASCII 4 backslash)
  string(REPLACE "\\" "${backslash}" text "${text}")
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open_bracket}" text "${text}")
  string(REPLACE "]" "${close_bracket}" text "${text}")
  # A "-" comment, a "#" comment, a definition (up to its first ";", which
  # ends it even inside a comment), an expansion, a lone "*", or a run of
  # anything else.
  string(REGEX MATCHALL "-[^\n]*|#[^#]*#?|\\([^${semicolon}]*${semicolon}?|\\*[^@*]*@[^*]*\\*|\\*|[^-#(*]+"
         pieces "${text}")
  list(FILTER pieces INCLUDE REGEX "^\\*[^@*]*@[^*]*\\*$")
  foreach(piece IN LISTS pieces)
    string(REGEX REPLACE "^\\*[^@*]*@([^*]*)\\*$" "\\1" path "${piece}")
    # qvrlt drops blanks and tabs; an empty path is the source itself.
    string(REGEX REPLACE "[ \t]" "" path "${path}")
    string(REPLACE "${open_bracket}" "[" path "${path}")
    string(REPLACE "${close_bracket}" "]" path "${path}")
    string(REPLACE "${backslash}" "\\" path "${path}")
    # A name with a line feed cannot be written into a depfile.
    if(path STREQUAL "" OR path MATCHES "\n")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND paths "${path}")
  endforeach()
  list(REMOVE_DUPLICATES paths)
endif()

# Make's escapes, which Ninja and CMake read as well. A ";" in a path stays
# a control character until here, so the list keeps it whole.
function(escape var path)
  string(ASCII 1 semicolon)
  string(REPLACE "${semicolon}" ";" path "${path}")
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE " " "\\ " path "${path}")
  string(REPLACE "#" "\\#" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()
# The source always stands first: Ninja takes a depfile without prerequisites
# for a missing one and would translate again on every build.
escape(rule "${OUTPUT}")
escape(source "${SOURCE}")
string(APPEND rule ": \\\n  ${source}")
foreach(path IN LISTS paths)
  escape(path "${path}")
  string(APPEND rule " \\\n  ${path}")
endforeach()
get_filename_component(dir "${DEPFILE}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${DEPFILE}" "${rule}\n")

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

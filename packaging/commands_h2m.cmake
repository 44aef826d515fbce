# SPDX-License-Identifier: GPL-2.0-or-later
# Writes a help2man include file whose COMMANDS section holds the --help text of
# every command that `CLI --help` lists, in roff (help_to_roff.awk), so that the
# manual page shows them all, filled to the reader's width.
# Its NAME section (SUMMARY) turns hyphenation off for the whole page: the
# texts are full of option names and paths.
# cmake -DCLI=path/to/quadrion-cli -DSUMMARY=text -DOUTPUT=file.h2m -P commands_h2m.cmake

function(help_of out)
  execute_process(COMMAND ${CLI} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${CLI} ${ARGN} --help failed (${rc})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

help_of(top)
string(REGEX MATCH "\nSubcommands:\n(.*)" listing "${top}")
string(REGEX MATCHALL "\n  [a-z][a-z0-9-]*" names "\n${CMAKE_MATCH_1}")

set(h2m "[NAME]\n.nh\nquadrion-cli \\- ${SUMMARY}\n[COMMANDS]\n")
get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  help_of(help ${name})
  file(WRITE ${OUTPUT}.help "${help}")
  execute_process(COMMAND awk -f ${here}/help_to_roff.awk INPUT_FILE ${OUTPUT}.help
                  OUTPUT_VARIABLE roff COMMAND_ERROR_IS_FATAL ANY)
  string(APPEND h2m ".SS ${name}\n${roff}")
endforeach()
file(REMOVE ${OUTPUT}.help)
file(WRITE ${OUTPUT} "${h2m}")

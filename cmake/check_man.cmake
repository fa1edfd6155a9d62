# The manual page as a reader sees it: its commands, pasted as rendered,
# must be the commands meant (mandoc and groff eat a space before a lone
# final "." unless it is escaped).
execute_process(COMMAND ${MANDOC} -Tascii ${PAGE} OUTPUT_VARIABLE text
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "mandoc -Tascii ${PAGE} failed: ${status}")
endif()
string(ASCII 8 backspace)
string(REGEX REPLACE ".${backspace}" "" text "${text}")  # bold, underline
foreach(want "tar -C set -cf set.tar ." "generator -C set --check --seed 1 < batch.txt"
             "[--seed n] < batch")
  string(FIND "${text}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the rendered manual page lacks \"${want}\"")
  endif()
endforeach()

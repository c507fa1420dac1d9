# Writes a text file for Windows users: the manual page IN turned into plain text with mandoc
# (no overstrike for bold and underline), or the file IN as it is, with CR LF line ends in OUT.
#   cmake -DIN=... -DOUT=... [-DMANUAL=ON] [-DMANDOC=...] -P windows_text.cmake
if(MANUAL)
  execute_process(COMMAND ${MANDOC} -T ascii -O width=78 ${IN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "mandoc could not format ${IN}")
  endif()
  string(ASCII 8 backspace)
  string(REGEX REPLACE ".${backspace}" "" text "${text}")
else()
  file(READ ${IN} text)
endif()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")

# Texts for the Windows installer, as Windows editors show them: CR LF line
# ends. Run in script mode at configure time by windows_installer.cmake:
#
#   cmake -DOUTPUT=<file> -DINPUTS=<file>[|<file>...] [-DGROFF=<groff>] -P windows_text.cmake
#
# Writes the INPUTS one after another into OUTPUT. An input whose name ends
# in a manual section (".1") is rendered as plain text with GROFF first.
string(REPLACE "|" ";" inputs "${INPUTS}")
set(text "")
foreach(input IN LISTS inputs)
  if(input MATCHES "\\.[1-9]$")
    # ASCII output without overstriking or colour: plain text for Notepad.
    execute_process(
      COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-u ${input}
      OUTPUT_VARIABLE rendered
      ERROR_VARIABLE errors
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
      message(FATAL_ERROR "groff cannot render ${input}: ${errors}")
    endif()
    string(APPEND text "${rendered}\n")
  else()
    file(READ ${input} content)
    string(APPEND text "${content}")
  endif()
endforeach()
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")

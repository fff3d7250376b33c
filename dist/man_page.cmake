# Writes the manual page of quillatone-cli from its own usage text, so that the two never differ.
#   cmake -D CLI=path/to/quillatone-cli -D OUT=quillatone-cli.1 -P man_page.cmake
# The page is English: the usage text of an English locale.
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=en_US.UTF-8 ${CLI} --help
                OUTPUT_VARIABLE usage RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${status}")
endif()
execute_process(COMMAND ${CLI} --version OUTPUT_VARIABLE version_text)
string(REGEX MATCH "^quillatone-cli ([^\n]*)" _ "${version_text}")
set(version ${CMAKE_MATCH_1})

function(roff_escape text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The commands block: a command's head starts in column 3 (and may go on in column 7), its text
# starts in column 32, on the head's line or on lines of its own.
string(REPLACE "\n" ";" lines "${usage}")
set(entries "")
set(head "")
set(text "")
set(in_commands OFF)
foreach(line IN LISTS lines)
  if(line STREQUAL "Commands:")
    set(in_commands ON)
    continue()
  endif()
  if(NOT in_commands)
    continue()
  endif()
  if(line MATCHES "^  ([^ ].*)$")
    if(NOT head STREQUAL "")
      string(APPEND entries ".TP\n.B ${head}\n${text}\n")
    endif()
    set(rest "${CMAKE_MATCH_1}")
    set(text "")
    if(rest MATCHES "^(.*[^ ])  +([^ ].*)$")
      roff_escape("${CMAKE_MATCH_1}" head)
      roff_escape("${CMAKE_MATCH_2}" text)
    else()
      roff_escape("${rest}" head)
    endif()
  elseif(line MATCHES "^                               +([^ ].*)$")
    roff_escape("${CMAKE_MATCH_1}" part)
    string(APPEND text "${part} ")
  elseif(line MATCHES "^      +([^ ].*)$")
    roff_escape("${CMAKE_MATCH_1}" part)
    string(APPEND head " ${part}")
  endif()
endforeach()
if(NOT head STREQUAL "")
  string(APPEND entries ".TP\n.B ${head}\n${text}\n")
endif()
if(entries STREQUAL "")
  message(FATAL_ERROR "no commands found in the usage text of ${CLI}")
endif()

file(WRITE ${OUT} ".TH QUILLATONE\\-CLI 1 \"\" \"quillatone\\-cli ${version}\" \"User Commands\"
.SH NAME
quillatone\\-cli \\- convert, list and tag audio files as the Quillatone window does
.SH SYNOPSIS
.B quillatone\\-cli
\\fICOMMAND\\fR [\\fIOPTIONS\\fR] ...
.SH DESCRIPTION
.B quillatone\\-cli
runs the same core as the desktop program for batch use from a shell. It reads WAV, MP3,
Ogg Vorbis, WMA, Monkey's Audio, Musepack, Speex, FLAC, AAC, WavPack and OptimFROG files and
CUE sheets, and writes WAV, MP3, WMA, Ogg Vorbis or Monkey's Audio. Messages go to standard
error; the outputs' paths go to standard output.
.SH COMMANDS
${entries}.SH FILES
.TP
.I ~/.config/quillatone/quillatone.ini
the desktop program's settings, read by every command unless \\fB\\-\\-settings\\fR names
another file (\\fI$XDG_CONFIG_HOME\\fR replaces \\fI~/.config\\fR). A copy with a file named
\\fIportable\\fR beside its executable keeps its settings there instead.
.SH EXIT STATUS
0 when everything went through, 1 when a file could not be read or written (the message says
why), 2 for a usage error.
")

# Makes the Windows manual, splynt.html, from the manual page: the page with
# its windows register set to 1, as HTML with CR LF line ends.
#
#   cmake -DMANDOC=mandoc -DPAGE=man/splynt.1 -DOUTPUT=splynt.html -P cmake/windows-manual.cmake

file(READ ${PAGE} page)
set(posix_switch "\n.nr windows 0\n")
string(FIND "${page}" "${posix_switch}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PAGE} has no line \".nr windows 0\" to switch to the Windows text")
endif()
string(REPLACE "${posix_switch}" "\n.nr windows 1\n" page "${page}")

# mandoc's HTML puts a <br/> before each line of an example that begins with
# blanks and drops its empty lines, so inside <pre> the lines would not stand
# as the program writes them. Such a line is begun with \& instead, and an
# empty one made .sp, which no reader of the page shows differently.
set(windows_page_text "")
string(FIND "${page}" "\n.EX\n" example_start)
while(example_start GREATER -1)
  math(EXPR example_start "${example_start} + 4")
  string(SUBSTRING "${page}" 0 ${example_start} before)
  string(SUBSTRING "${page}" ${example_start} -1 page)
  string(FIND "${page}" "\n.EE\n" example_end)
  if(example_end EQUAL -1)
    message(FATAL_ERROR "${PAGE} has an .EX without its .EE")
  endif()
  string(SUBSTRING "${page}" 0 ${example_end} example)
  string(SUBSTRING "${page}" ${example_end} -1 page)
  string(REGEX REPLACE "\n([ \t])" "\n\\\\&\\1" example "${example}")
  string(REGEX REPLACE "\n\n" "\n.sp\n" example "${example}")
  string(REGEX REPLACE "\n\n" "\n.sp\n" example "${example}")
  string(APPEND windows_page_text "${before}${example}")
  string(FIND "${page}" "\n.EX\n" example_start)
endwhile()
string(PREPEND page "${windows_page_text}")
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
set(windows_page ${output_dir}/splynt-windows.1)
file(WRITE ${windows_page} "${page}")
execute_process(COMMAND ${MANDOC} -Thtml ${windows_page}
                OUTPUT_VARIABLE html RESULT_VARIABLE status ERROR_VARIABLE problems)
if(NOT status EQUAL 0 OR problems)
  message(FATAL_ERROR "mandoc failed on the Windows manual: ${problems}")
endif()
string(REPLACE "\r\n" "\n" html "${html}")
string(REPLACE "\n" "\r\n" html "${html}")
file(WRITE ${OUTPUT} "${html}")

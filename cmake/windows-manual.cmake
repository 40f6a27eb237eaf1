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

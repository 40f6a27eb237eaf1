# Makes the packages' change logs from NEWS.md, so the users' news is written
# once. In NEWS.md a line "## VERSION (YYYY-MM-DD)" opens a version; under it
# each paragraph and each "- " item becomes one entry, its lines kept as
# written (a continuation line indented).

# The date of a version in the form FORMAT of date(1), in English.
function(splynt_news_date day format out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C date -u -d "${day}" "${format}"
                  OUTPUT_VARIABLE formatted OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "NEWS.md: ${day} is not a date")
  endif()
  set(${out} "${formatted}" PARENT_SCOPE)
endfunction()

# Writes DEBIAN_OUT in the form of a native Debian package's changelog and
# RPM_OUT in the form of a spec file's %changelog, each version signed by
# MAINTAINER and, for RPM, released as RELEASE. Warns when the newest version
# in NEWS is not the project's.
function(splynt_write_changelogs news maintainer release debian_out rpm_out)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${news}")
  file(READ "${news}" text)
  set(debian "")
  set(rpm "")
  set(debian_trailer "")
  set(newest "")
  set(in_version FALSE)
  set(in_entry FALSE)
  string(APPEND text "\n")
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)

    if(line MATCHES "^## ([0-9][^ ]*) \\(([0-9]+-[0-9]+-[0-9]+)\\)$")
      set(version ${CMAKE_MATCH_1})
      splynt_news_date(${CMAKE_MATCH_2} "+%a, %d %b %Y 00:00:00 +0000" debian_date)
      splynt_news_date(${CMAKE_MATCH_2} "+%a %b %d %Y" rpm_date)
      if(newest STREQUAL "")
        set(newest ${version})
      else()
        string(APPEND debian "${debian_trailer}")
        string(APPEND rpm "\n")
      endif()
      string(APPEND debian "${PROJECT_NAME} (${version}) unstable; urgency=medium\n\n")
      string(APPEND rpm "* ${rpm_date} ${maintainer} - ${version}-${release}\n")
      set(debian_trailer "\n -- ${maintainer}  ${debian_date}\n\n")
      set(in_version TRUE)
      set(in_entry FALSE)
    elseif(line MATCHES "^#")
      set(in_version FALSE)
    elseif(NOT in_version)
    elseif(line MATCHES "^[ \t]*$")
      set(in_entry FALSE)
    elseif(line MATCHES "^- (.*)$" OR NOT in_entry)
      if(line MATCHES "^- (.*)$")
        set(line "${CMAKE_MATCH_1}")
      endif()
      string(APPEND debian "  * ${line}\n")
      string(APPEND rpm "- ${line}\n")
      set(in_entry TRUE)
    else()
      string(STRIP "${line}" line)
      string(APPEND debian "    ${line}\n")
      string(APPEND rpm "  ${line}\n")
    endif()
  endwhile()

  if(newest STREQUAL "")
    message(FATAL_ERROR "${news} has no section \"## VERSION (YYYY-MM-DD)\"")
  elseif(NOT newest STREQUAL PROJECT_VERSION)
    message(WARNING "The newest version in ${news} is ${newest}, the project's is "
                    "${PROJECT_VERSION}: the packages' change logs need its news.")
  endif()
  string(APPEND debian "${debian_trailer}")
  string(REGEX REPLACE "\n\n$" "\n" debian "${debian}")
  file(WRITE "${debian_out}" "${debian}")
  file(WRITE "${rpm_out}" "${rpm}")
endfunction()

# Runs at install time (install(SCRIPT)): writes the menu entry and the bus
# activation file so that both name the program under the prefix of this
# install, whatever prefix the build was configured with. Expects
# SPINACZ_DESKTOP_SOURCE, SPINACZ_DESKTOP_STAGE, SPINACZ_BINDIR and
# SPINACZ_DATADIR from the install(CODE) before it.
function(spinacz_under_prefix dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

spinacz_under_prefix("${SPINACZ_BINDIR}" _bindir)
spinacz_under_prefix("${SPINACZ_DATADIR}" _datadir)
set(_program "${_bindir}/spinacz")
if(_program MATCHES "[\r\n]")
  message(FATAL_ERROR "The program's path holds a line end, which no menu entry or bus activation file can name: ${_program}")
endif()

# Both files read Exec alike: first as a string whose backslashes are
# doubled, then split into words as a shell would. So the path goes in double
# quotes, with a backslash before each of " ` $ and \, and every backslash is
# then doubled. A menu entry's % starts a field code, so it is doubled there.
string(REPLACE "\\" "\\\\" _quoted "${_program}")
string(REPLACE "\"" "\\\"" _quoted "${_quoted}")
string(REPLACE "`" "\\`" _quoted "${_quoted}")
string(REPLACE "$" "\\$" _quoted "${_quoted}")
string(REPLACE "\\" "\\\\" SPINACZ_SERVICE_EXEC "\"${_quoted}\"")
string(REPLACE "%" "%%" SPINACZ_DESKTOP_EXEC "${SPINACZ_SERVICE_EXEC}")

foreach(_entry IN ITEMS "pl.riraza.Spinacz.desktop|applications" "pl.riraza.Spinacz.service|dbus-1/services")
  string(REPLACE "|" ";" _entry "${_entry}")
  list(GET _entry 0 _name)
  list(GET _entry 1 _folder)
  configure_file("${SPINACZ_DESKTOP_SOURCE}/${_name}.in" "${SPINACZ_DESKTOP_STAGE}/${_name}" @ONLY)
  file(INSTALL DESTINATION "${_datadir}/${_folder}" TYPE FILE FILES "${SPINACZ_DESKTOP_STAGE}/${_name}")
endforeach()

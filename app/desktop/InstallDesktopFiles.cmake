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
set(SPINACZ_BIN "${_bindir}/spinacz")

foreach(_entry IN ITEMS "pl.riraza.Spinacz.desktop|applications" "pl.riraza.Spinacz.service|dbus-1/services")
  string(REPLACE "|" ";" _entry "${_entry}")
  list(GET _entry 0 _name)
  list(GET _entry 1 _folder)
  configure_file("${SPINACZ_DESKTOP_SOURCE}/${_name}.in" "${SPINACZ_DESKTOP_STAGE}/${_name}" @ONLY)
  file(INSTALL DESTINATION "${_datadir}/${_folder}" TYPE FILE FILES "${SPINACZ_DESKTOP_STAGE}/${_name}")
endforeach()

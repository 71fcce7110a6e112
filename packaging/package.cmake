# What a station installs besides the programs: the dispatch's systemd
# units (a template whose instance names the station), the example
# settings under the system's configuration folder, and, for the Debian
# package (TOLVANE_DEBIAN, set by scripts/package), what a Debian package
# carries besides: copyright, changelog, compressed man pages, conffiles,
# and CPack's DEB generator over all the install rules.
option(TOLVANE_DEBIAN "Make the install fit a Debian package (scripts/package sets it)" OFF)

set(TOLVANE_CONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tolvane)
set(TOLVANE_BRIDGE_DIR ${CMAKE_INSTALL_PREFIX}/lib/tolvane/hylafax)
set(TOLVANE_STAND_INS ${CMAKE_INSTALL_PREFIX}/lib/tolvane/stand-ins)

set(units tolvane-dispatch@.service tolvane-dispatch@.timer tolvane-mail-failure@.service)
set(settings dispatch.conf hylafax-rcvd.conf bgfax-hylafax.conf)
foreach(file IN LISTS units settings)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${file}.in ${CMAKE_BINARY_DIR}/packaging/${file} @ONLY)
endforeach()
list(TRANSFORM units PREPEND ${CMAKE_BINARY_DIR}/packaging/)
list(TRANSFORM settings PREPEND ${CMAKE_BINARY_DIR}/packaging/ OUTPUT_VARIABLE setting_files)
# Installed, never enabled: a station turns its own timer on.
install(FILES ${units} DESTINATION lib/systemd/system)
# Under the prefix that the install is given, but /etc itself for /usr
# (the system's own, as GNUInstallDirs has it).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${setting_files} DESTINATION ${TOLVANE_CONFDIR})
else()
  install(FILES ${setting_files} DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/tolvane)
endif()

if(NOT TOLVANE_DEBIAN)
  return()
endif()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR}
        RENAME changelog.Debian)
# Debian keeps man pages and changelogs compressed, without a time stamp.
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(GLOB pages \"\${root}/${CMAKE_INSTALL_MANDIR}/man1/*.1\")
  foreach(file IN LISTS pages ITEMS \"\${root}/${CMAKE_INSTALL_DOCDIR}/changelog.Debian\")
    execute_process(COMMAND gzip -9nf \"\${file}\" COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")

set(conffiles "")
foreach(file IN LISTS settings)
  string(APPEND conffiles "${TOLVANE_CONFDIR}/${file}\n")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/packaging/conffiles "${conffiles}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT
    "The TOLVANE project <maintainers@users.noreply.c-seed-09335438.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screens and forwards received faxes on a fax station")
set(CPACK_PACKAGE_DESCRIPTION
    "TOLVANE runs right after the fax program has taken a call. It screens the\n"
    "sender's station identifier against a sender list, then drops the fax,\n"
    "forwards it at once, or holds it until a time of day, when the queue goes\n"
    "out with a retry. It works with HylaFAX through a receive hook and a send\n"
    "bridge, and comes with a DOS batch interpreter and a simulated fax line.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "hylafax-server, hylafax-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/packaging/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)

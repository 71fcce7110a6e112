# What a station installs besides the programs: the dispatch's systemd
# units (a template whose instance names the station), the example
# settings under the system's configuration folder, and, for the Debian
# package (TOLVANE_DEBIAN, set by scripts/package), what a Debian package
# carries besides: copyright, changelog, compressed man pages, conffiles,
# and CPack's DEB generator over all the install rules.
option(TOLVANE_DEBIAN "Make the install fit a Debian package (scripts/package sets it)" OFF)

set(TOLVANE_CONFDIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/tolvane)

# The example stations (doc/example) go among the documents, and the
# HylaFAX station's is also what the install puts in place: its settings
# and its units. Their files are written for the prefix /usr/local with
# the settings in /etc/tolvane; each is installed with this install's own
# folders put in. The station's DOS files and the links between the two
# stations are installed as they are.
set(example_stations stand-ins hylafax)
foreach(station IN LISTS example_stations)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/doc/example/${station})
  set(out ${CMAKE_BINARY_DIR}/packaging/example/${station})
  file(GLOB files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${source} ${source}/*)
  set(installed "")
  foreach(file IN LISTS files)
    if(IS_SYMLINK ${source}/${file} OR file MATCHES "\\.(CFG|LST|BAT)$")
      list(APPEND installed ${source}/${file})
      continue()
    endif()
    file(READ ${source}/${file} text)
    string(REPLACE "/usr/local/bin" "${CMAKE_INSTALL_FULL_BINDIR}" text "${text}")
    string(REPLACE "/usr/local/lib/tolvane" "${CMAKE_INSTALL_PREFIX}/lib/tolvane" text "${text}")
    string(REPLACE "/etc/tolvane" "${TOLVANE_CONFDIR}" text "${text}")
    set(old "")
    if(EXISTS ${out}/${file})
      file(READ ${out}/${file} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${out}/${file} "${text}")
    endif()
    list(APPEND installed ${out}/${file})
  endforeach()
  install(FILES ${installed} DESTINATION ${CMAKE_INSTALL_DOCDIR}/example/${station})
endforeach()

set(units tolvane-dispatch@.service tolvane-dispatch@.timer tolvane-mail-failure@.service)
set(settings dispatch.conf hylafax-rcvd.conf bgfax-hylafax.conf)
list(TRANSFORM units PREPEND ${CMAKE_BINARY_DIR}/packaging/example/hylafax/)
list(TRANSFORM settings PREPEND ${CMAKE_BINARY_DIR}/packaging/example/hylafax/
     OUTPUT_VARIABLE setting_files)
# Installed, never enabled: a station turns its own timer on.
install(FILES ${units} DESTINATION lib/systemd/system)
# Under the prefix that the install is given, but /etc itself for /usr
# (the system's own, as GNUInstallDirs has it) or an absolute
# CMAKE_INSTALL_SYSCONFDIR.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  install(FILES ${setting_files} DESTINATION ${TOLVANE_CONFDIR})
else()
  # A settings file already there is the station's own, kept as it is (the
  # package leaves that to dpkg's conffiles).
  install(CODE "
    set(folder \"${CMAKE_INSTALL_SYSCONFDIR}/tolvane\")
    if(NOT IS_ABSOLUTE \"\${folder}\")
      set(folder \"\${CMAKE_INSTALL_PREFIX}/\${folder}\")
    endif()
    foreach(file IN ITEMS ${setting_files})
      get_filename_component(name \"\${file}\" NAME)
      if(EXISTS \"\$ENV{DESTDIR}\${folder}/\${name}\")
        message(STATUS \"Kept: \${folder}/\${name} (already there: the station's own)\")
      else()
        file(INSTALL DESTINATION \"\${folder}\" TYPE FILE FILES \"\${file}\")
      endif()
    endforeach()")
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

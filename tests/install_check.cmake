# Installs the build into a scratch prefix and checks that the programs, the
# man pages, the documents, the dispatch's units and the example settings
# land there (the stand-in fax line apart from the programs, both example
# stations whole) (the HylaFAX programs when they were built, with the
# folder in which BGFAX is their send bridge).
set(prefix "${BUILD_DIR}/install-check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(files bin/tolvane bin/tolvane-command lib/tolvane/stand-ins/bgfax bin/tolvane-check
          bin/tolvane-report share/man/man1/tolvane-report.1
          bin/tolvane-queue share/man/man1/tolvane-queue.1
          bin/tolvane-senders share/man/man1/tolvane-senders.1
          bin/tolvane-hylafax-dynconfig share/man/man1/tolvane-hylafax-dynconfig.1
          share/man/man1/tolvane.1 share/man/man1/tolvane-check.1 share/man/man1/tolvane-command.1
          share/doc/tolvane/README.md share/doc/tolvane/stand-ins.md
          share/doc/tolvane/example/stand-ins/TOLVANE.CFG
          share/doc/tolvane/example/stand-ins/SENDERS.LST
          share/doc/tolvane/example/stand-ins/tolvane-mail-failure@.service
          share/doc/tolvane/example/hylafax/TOLVANE.CFG share/doc/tolvane/example/hylafax/SENDERS.LST
          share/doc/tolvane/example/hylafax/hylafax-rcvd.conf share/doc/tolvane/example/hylafax/crontab
          lib/systemd/system/tolvane-dispatch@.service lib/systemd/system/tolvane-dispatch@.timer
          etc/tolvane/dispatch.conf etc/tolvane/hylafax-rcvd.conf etc/tolvane/bgfax-hylafax.conf)
if(EXISTS "${BUILD_DIR}/tolvane-hylafax-rcvd")
  list(APPEND files bin/tolvane-hylafax-rcvd bin/bgfax-hylafax
       share/man/man1/tolvane-hylafax-rcvd.1 share/man/man1/bgfax-hylafax.1
       lib/tolvane/hylafax/bgfax)
endif()
foreach(file ${files})
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
# The HylaFAX example is what the install put in place, not a copy of its own.
foreach(file etc/tolvane/hylafax-rcvd.conf lib/systemd/system/tolvane-dispatch@.service)
  get_filename_component(name "${file}" NAME)
  file(READ "${prefix}/${file}" installed)
  file(READ "${prefix}/share/doc/tolvane/example/hylafax/${name}" example)
  if(NOT installed STREQUAL example)
    message(FATAL_ERROR "${file} is not the HylaFAX example's ${name}")
  endif()
endforeach()
# The simulated fax line stays out of every ordinary PATH.
if(EXISTS "${prefix}/bin/bgfax")
  message(FATAL_ERROR "the simulated fax line is installed in bin/")
endif()
file(REMOVE_RECURSE "${prefix}")
message(STATUS "installed: the programs, their man pages and the documents")

# Where `cmake --install` puts things, and the Debian package built from that tree.
#
#   bin/                                  the programs and tools
#   lib/<arch>/corvan/                    the shared libraries and the driver modules; private to
#                                         the programs, so nothing else links them by accident
#   lib/udev/rules.d/                     the serial port rules
#   share/corvan/                         sample templates, the example settings store, the demo set-up
#   share/applications, share/icons       desktop entries and icons
#   share/man/man1                        manual pages
#
# Every installed program and library finds the libraries through a RUNPATH relative to its own
# file ($ORIGIN), so the tree runs wherever it is unpacked and needs no LD_LIBRARY_PATH; the
# factory finds the modules beside its own library the same way.

set(CORVAN_LIBRARY_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/corvan)
set(CORVAN_MODULE_INSTALL_DIR ${CORVAN_LIBRARY_INSTALL_DIR})
set(CORVAN_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/corvan)

# Programs: from bin/ to the library folder. Libraries and modules get $ORIGIN in corvan_package().
file(RELATIVE_PATH _corvan_bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CORVAN_LIBRARY_INSTALL_DIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${_corvan_bin_to_lib}")
set(CMAKE_INSTALL_RPATH_USE_LINK_PATH OFF)

# Test programs are not installed; a build that only makes the package can leave them out.
option(CORVAN_TESTS "Build the test programs" ON)

# corvan_library_runpaths(DIR): every shared library and module below DIR looks for its
# neighbours in its own folder once installed.
function(corvan_library_runpaths dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    corvan_library_runpaths(${subdir})
  endforeach()
endfunction()

# corvan_manual_page(PAGE): packaging/man/PAGE (e.g. Vetra.1) with the release's version and date
# put in (@PROJECT_VERSION@, @CORVAN_RELEASE_DATE@), compressed and installed.
function(corvan_manual_page page)
  set(source ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${page} ${source} @ONLY)
  set(output ${PROJECT_BINARY_DIR}/man/${page}.gz)
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  add_custom_command(OUTPUT ${output}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set_property(GLOBAL APPEND PROPERTY CORVAN_MANUAL_PAGES ${output})
  install(FILES ${output} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

# corvan_package(): called once at the end of the top-level list, when every target exists.
macro(corvan_package)
  corvan_library_runpaths(${PROJECT_SOURCE_DIR})
  set(_pk ${PROJECT_SOURCE_DIR}/packaging)

  # The command-line tools.
  foreach(tool corvan-ports corvan-modules corvan_rs232_simulator corvan_module_version corvan-replay)
    corvan_manual_page(${tool}.1)
  endforeach()

  # The programs (built only with the GUI): desktop entry, icon and manual page each.
  if(CORVAN_GUI)
    foreach(program Vetra CorvanUtilities)
      install(FILES ${_pk}/desktop/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
      string(TOLOWER ${program} _icon)
      install(FILES ${_pk}/icons/${_icon}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
      corvan_manual_page(${program}.1)
    endforeach()
    corvan_manual_page(corvan-report.1)
    # The service program's demo firmware, which corvan-demo copies into its folder (its demo
    # tables are made and installed in utilities/demo).
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/utilities/demo/Firmware DESTINATION ${CORVAN_DATA_INSTALL_DIR}/demo)
    # The demo set-up: sample templates and the script that starts a program on the simulator.
    install(FILES ${PROJECT_SOURCE_DIR}/vetra/templates/Desktst.tpl ${PROJECT_SOURCE_DIR}/vetra/templates/Mfg.tpl DESTINATION ${CORVAN_DATA_INSTALL_DIR}/templates)
    install(PROGRAMS ${_pk}/corvan-demo DESTINATION ${CMAKE_INSTALL_BINDIR})
    corvan_manual_page(corvan-demo.1)
  endif()

  # The example settings store; the package copies it to /etc/corvan/ when none is there.
  install(FILES ${_pk}/settings.reg DESTINATION ${CORVAN_DATA_INSTALL_DIR})
  install(FILES ${_pk}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvan)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND gzip -9nc ${_pk}/debian/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
    DEPENDS ${_pk}/debian/changelog VERBATIM)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/corvan)
  get_property(_pages GLOBAL PROPERTY CORVAN_MANUAL_PAGES)
  add_custom_target(corvan_documents ALL DEPENDS ${_pages} ${PROJECT_BINARY_DIR}/changelog.gz)

  # The Debian package: `cpack -G DEB` in a build configured with -DCMAKE_INSTALL_PREFIX=/usr
  # (tools/package.sh).
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME corvan)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "Pellam")
  set(CPACK_PACKAGE_CONTACT "Pellam Corvan Service <corvan-service@pellam.example>")
  set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "service and diagnostic tools for Corvan OMR sheet scanners")
  file(READ ${_pk}/debian/description _description)
  string(STRIP "${_description}" _description)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${_description}")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Computed by dpkg-shlibdeps, which follows the $ORIGIN run paths into the package itself.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The printed sheet image falls back to Liberation Mono where no Courier New is installed.
  if(CORVAN_GUI)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "udev, xvfb")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pk}/debian/postinst ${_pk}/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/;/\\\\.cache/")
  include(CPack)
endmacro()

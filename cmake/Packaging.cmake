# Installation and the Debian package.
#
# The program looks for devodiv.ini, clients.ini, Ondrel2.ini, Err.log and jobs.jsonl in its
# own folder (the executable's real one, links resolved), so everything is installed into one
# program folder and the commands on the path are links into it:
#
#   <prefix>/lib/devodiv/   devodiv, its window module, devodiv-check, devodiv-cardsim,
#                           schema/*.sql, the settings
#   <prefix>/bin/           devodiv, devodiv-check, devodiv-cardsim (links)
#   <prefix>/share/doc/devodiv/, <prefix>/share/man/man1/
#                           the README, the integration guide, the simulator's guide, the
#                           copyright, an example udev rule; the manual pages
#
# Under the prefix /usr, where the Debian package puts it, the files a site edits are
# conffiles in /etc/devodiv, kept across upgrades, and Err.log and jobs.jsonl are written in
# /var/log/devodiv, where logrotate rotates them (/etc/logrotate.d/devodiv, a conffile too);
# the program folder holds links to them. On Windows the prefix itself
# is the program folder, as the front system's installations have it, and holds the Qt
# libraries and plugins the program loads, the compiler's run-time and the documents.

if(WIN32)
  set(devodiv_program_dir .)
else()
  set(devodiv_program_dir lib/devodiv)
endif()

install(TARGETS devodiv devodiv-check RUNTIME DESTINATION ${devodiv_program_dir})
install(TARGETS devodiv-window LIBRARY DESTINATION ${devodiv_program_dir})
# The simulator needs a pseudo-terminal: there is none to install on Windows.
if(NOT WIN32)
  install(TARGETS devodiv-cardsim RUNTIME DESTINATION ${devodiv_program_dir})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/schema/ DESTINATION ${devodiv_program_dir}/schema)

# The settings a site may edit. Ondrel2.ini carries the probe's default written out; on
# Windows the front system's installations keep their own in the program folder.
set(devodiv_settings clients.ini)
if(NOT WIN32)
  list(APPEND devodiv_settings Ondrel2.ini)
endif()

# Decided when installing, because CPack installs under the prefix /usr whatever the build
# was configured with. devodiv.ini holds the store databases' logins: owner and group only.
install(CODE "
  set(devodiv_source_dir [[${PROJECT_SOURCE_DIR}]])
  set(devodiv_program_dir [[${devodiv_program_dir}]])
  set(devodiv_settings [[${devodiv_settings}]])
")
install(CODE [[
  set(program_dir "${CMAKE_INSTALL_PREFIX}/${devodiv_program_dir}")
  set(settings_dir "${program_dir}")
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(settings_dir /etc/devodiv)
  endif()
  file(INSTALL DESTINATION "${settings_dir}" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ FILES "${devodiv_source_dir}/devodiv.ini")
  list(TRANSFORM devodiv_settings PREPEND "${devodiv_source_dir}/")
  file(INSTALL DESTINATION "${settings_dir}" TYPE FILE FILES ${devodiv_settings})
]])
if(NOT WIN32)
  install(CODE [[
    function(devodiv_link target link)
      cmake_path(GET link PARENT_PATH link_dir)
      file(RELATIVE_PATH relative "${link_dir}" "${target}")
      file(MAKE_DIRECTORY "$ENV{DESTDIR}${link_dir}")
      file(CREATE_LINK "${relative}" "$ENV{DESTDIR}${link}" SYMBOLIC)
    endfunction()

    foreach(name devodiv devodiv-check devodiv-cardsim)
      devodiv_link("${program_dir}/${name}" "${CMAKE_INSTALL_PREFIX}/bin/${name}")
    endforeach()
    if(settings_dir STREQUAL "/etc/devodiv")
      file(MAKE_DIRECTORY "$ENV{DESTDIR}/var/log/devodiv")
      # The logs grow with every run: logrotate keeps them in bounds.
      file(INSTALL DESTINATION /etc/logrotate.d TYPE FILE RENAME devodiv
           FILES "${devodiv_source_dir}/cmake/debian/logrotate")
      foreach(name devodiv.ini clients.ini Ondrel2.ini)
        devodiv_link("${settings_dir}/${name}" "${program_dir}/${name}")
      endforeach()
      foreach(name Err.log jobs.jsonl)
        devodiv_link("/var/log/devodiv/${name}" "${program_dir}/${name}")
      endforeach()
    endif()
  ]])

  # What an administrator looks for: the documents, the copyright and an example udev rule
  # in the documentation folder, and manual pages made from the project's own Markdown. The
  # documents keep their places in the source tree, so that their links to each other lead
  # to the same files there and in the documentation folder.
  set(doc_dir share/doc/devodiv)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright DESTINATION ${doc_dir})
  foreach(document README.md docs/integration.md docs/architecture.md docs/card-pattern-e.png
                   docs/examples/60-devodiv.rules tools/cardsim/README.md)
    cmake_path(GET document PARENT_PATH folder)
    install(FILES ${PROJECT_SOURCE_DIR}/${document} DESTINATION ${doc_dir}/${folder})
  endforeach()
  find_program(DEVODIV_MD2MAN go-md2man)
  if(DEVODIV_MD2MAN)
    set(manual_pages)
    foreach(page devodiv devodiv-check devodiv-cardsim)
      set(source ${PROJECT_SOURCE_DIR}/docs/${page}.1.md)
      set(manual ${CMAKE_BINARY_DIR}/man/${page}.1)
      # The footer's version is the build's (a release tag's), whatever the page's text says;
      # compressed without a time stamp, as Debian keeps manual pages.
      add_custom_command(
        OUTPUT ${manual}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND sed -e "1s/\"devodiv [^\"]*\"/\"devodiv ${PROJECT_VERSION}\"/" ${source} >
                ${manual}.md
        COMMAND ${DEVODIV_MD2MAN} -in ${manual}.md -out ${manual}
        COMMAND gzip -9nf ${manual}
        DEPENDS ${source}
        VERBATIM
        COMMENT "Making the manual page ${page}(1)")
      list(APPEND manual_pages ${manual}.gz)
    endforeach()
    add_custom_target(devodiv-manuals ALL DEPENDS ${manual_pages})
    install(FILES ${manual_pages} DESTINATION share/man/man1)
  else()
    message(STATUS "go-md2man not found: the package gets no manual pages")
  endif()
else()
  include(${CMAKE_CURRENT_LIST_DIR}/windows/Deployment.cmake)
endif()

set(CPACK_PACKAGE_NAME devodiv)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Rewrites a store's membership card for the front-desk system")
# The package's Maintainer field: who answers for the package. A release names a person or
# a team with a mail address that reaches them.
set(DEVODIV_MAINTAINER "devodiv maintainers <devodiv@invalid>"
    CACHE STRING "Maintainer of the package: a name and a mail address")
set(CPACK_PACKAGE_CONTACT "${DEVODIV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DEVODIV_MAINTAINER}")
# The packages land in the build folder, wherever cpack is run from.
if(WIN32)
  # The program folder as a ZIP, and an installer that puts it into C:\devodiv or the
  # folder given with /D=. The ZIP comes first: it is made where NSIS is missing.
  set(CPACK_GENERATOR ZIP NSIS)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
  include(${CMAKE_CURRENT_LIST_DIR}/windows/Installer.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The Qt libraries come from the executables; the SQL drivers and the font are loaded at
# run time and have to be named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-odbc, fonts-noto-cjk")
# FreeTDS for the default SQL Server connection text; sqlite3 to make stores from schema/.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, sqlite3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
    ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(BUILD_TESTING AND NOT WIN32)
  add_test(NAME Package.InstallsAndEjectsACard
           COMMAND ${PROJECT_SOURCE_DIR}/tests/package/package_test.sh ${CMAKE_BINARY_DIR}
                   ${CMAKE_CPACK_COMMAND})
  set_tests_properties(Package.InstallsAndEjectsACard PROPERTIES TIMEOUT 300)
endif()

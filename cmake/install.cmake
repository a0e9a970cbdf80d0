# Installing and packaging: what `cmake --install` lays out under a prefix,
# and the Debian package CPack makes of it.
#
#   bin/korvalin, bin/korvalin-cli
#   share/korvalin/                   data/ as it stands (freqkeyw.txt, help/)
#   share/applications/korvalin.desktop
#   share/icons/hicolor/scalable/apps/korvalin.svg, .../NxN/apps/korvalin.png
#   share/man/man1/korvalin.1.gz, korvalin-cli.1.gz
#   share/bash-completion/completions/korvalin-cli
#
# The programs find their data as ../share/korvalin from their own folder
# (engine/data_files.h), so the two folder names are fixed here rather than
# taken from GNUInstallDirs: a prefix that moved still works.

set(KORVALIN_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# Both programs print the project's version for --version.
foreach(program korvalin-cli korvalin)
  if(TARGET ${program})
    target_compile_definitions(${program} PRIVATE KORVALIN_VERSION="${PROJECT_VERSION}")
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/ DESTINATION share/korvalin)
install(FILES ${KORVALIN_PACKAGING_DIR}/korvalin-cli.bash-completion
  DESTINATION share/bash-completion/completions RENAME korvalin-cli)

# Manual pages: the version filled in, compressed as Debian keeps them.
set(man_pages korvalin-cli.1)
if(TARGET korvalin)
  list(APPEND man_pages korvalin.1)
endif()
set(man_outputs)
foreach(page IN LISTS man_pages)
  set(roff ${CMAKE_BINARY_DIR}/man/${page})
  configure_file(${KORVALIN_PACKAGING_DIR}/${page}.in ${roff} @ONLY)
  add_custom_command(OUTPUT ${roff}.gz
    COMMAND gzip -9 -n -f -k ${roff}
    DEPENDS ${roff}
    VERBATIM)
  list(APPEND man_outputs ${roff}.gz)
endforeach()
add_custom_target(korvalin_man ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION share/man/man1)

# The desktop entry and its icon: the drawing, and pictures of it in the
# usual sizes, rendered at build time.
if(TARGET korvalin)
  install(FILES ${KORVALIN_PACKAGING_DIR}/korvalin.desktop DESTINATION share/applications)
  install(FILES ${KORVALIN_PACKAGING_DIR}/korvalin.svg
    DESTINATION share/icons/hicolor/scalable/apps)
  find_program(RSVG_CONVERT rsvg-convert)
  if(RSVG_CONVERT)
    set(icon_outputs)
    foreach(size 16 22 24 32 48 64 128 256)
      set(dir ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps)
      add_custom_command(OUTPUT ${dir}/korvalin.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/korvalin.png
                ${KORVALIN_PACKAGING_DIR}/korvalin.svg
        DEPENDS ${KORVALIN_PACKAGING_DIR}/korvalin.svg
        VERBATIM)
      list(APPEND icon_outputs ${dir}/korvalin.png)
    endforeach()
    add_custom_target(korvalin_icons ALL DEPENDS ${icon_outputs})
    install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/ DESTINATION share/icons/hicolor)
  else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
  endif()
endif()

# The Debian package: korvalin_<version>_amd64.deb. Its Depends are what
# dpkg-shlibdeps finds the programs linked against (the Qt 6 libraries, the
# C++ runtime); the archivers and the word processor the utilities and the
# editor hand-over start are recommended, not required.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvalin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvalin developers <korvalin@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "analyser of Visual Basic 3 and 4 projects")
set(CPACK_PACKAGE_DESCRIPTION
  "Korvalin reads a Visual Basic project and every source file it names,\n\
resolves every reference and call, marks dead code, measures each\n\
procedure, and lets you browse the result in windows (korvalin) or write\n\
reports from the command line (korvalin-cli).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "arj, p7zip-full, libreoffice-writer")
include(CPack)

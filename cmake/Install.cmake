# Installing: each program in a folder of its own inside the suite's folder
# below the library folder, with the suite's libraries beside those folders;
# a link on the bin path to each program; desktop entries and the icon theme's
# pictures of each program.
#
#   <prefix>/bin/limnery -> ../lib/<arch>/<suite>/limnery/limnery
#   <prefix>/lib/<arch>/<suite>/limnery/limnery
#   <prefix>/lib/<arch>/<suite>/libwin32.so.1 ...
#   <prefix>/share/applications/limnery.desktop
#   <prefix>/share/icons/hicolor/<n>x<n>/apps/limnery.png
#   <prefix>/share/man/man1/limnery.1.gz
#   <prefix>/share/doc/<suite>/copyright, changelog.gz
include(GNUInstallDirs)
set(SUITE_NAME picture-suite)
# The suite's libraries are its own: they lie in a folder of the suite's
# below the architecture's library folder, where the dynamic linker does
# not look (so no ldconfig run is needed for them).
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT CMAKE_INSTALL_LIBDIR MATCHES "/${CMAKE_LIBRARY_ARCHITECTURE}$")
  set(SUITE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/${CMAKE_LIBRARY_ARCHITECTURE}/${SUITE_NAME})
else()
  set(SUITE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/${SUITE_NAME})
endif()
set(SUITE_MAINTAINER "Picture suite developers <picture-suite@example.org>" CACHE STRING
    "The package's maintainer: the project, with the address its reports go to")

# suite_packed_file(SOURCE PACKED TARGET): PACKED, SOURCE packed with gzip as
# Debian keeps manual pages and changelogs (best packing, no name or time
# inside, so the same source always gives the same bytes), made by TARGET.
function(suite_packed_file source packed target)
  get_filename_component(folder ${packed} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  add_custom_command(OUTPUT ${packed}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${packed}
    DEPENDS ${source}
    COMMENT "Packing ${source}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${packed})
endfunction()

# The suite's copyright and changelog in its documentation folder.
set(suite_docs ${PROJECT_SOURCE_DIR}/tools/install)
suite_packed_file(${suite_docs}/changelog ${PROJECT_BINARY_DIR}/install/doc/changelog.gz suite_changelog)
install(FILES ${suite_docs}/copyright ${PROJECT_BINARY_DIR}/install/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${SUITE_NAME})

# suite_install_libraries(TARGET...): versioned, found by each other beside themselves.
function(suite_install_libraries)
  foreach(lib ${ARGN})
    if(TARGET ${lib})
      set_target_properties(${lib} PROPERTIES
        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
        INSTALL_RPATH "$ORIGIN")
      install(TARGETS ${lib} LIBRARY DESTINATION ${SUITE_LIBDIR} NAMELINK_SKIP)
    endif()
  endforeach()
endfunction()

# suite_install_program(PROGRAM DIR CORE): the program, its link on the bin
# path, its desktop entry DIR/PROGRAM.desktop.in and its icons, which
# DIR/tools/theme_icons.cpp (linked with CORE) draws at build time from the
# program's own icon resource.
function(suite_install_program prog dir core)
  if(NOT TARGET ${prog})
    return()
  endif()
  set_target_properties(${prog} PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS ${prog} RUNTIME DESTINATION ${SUITE_LIBDIR}/${prog})

  # A relative link, so that the tree can move to any prefix.
  set(links ${PROJECT_BINARY_DIR}/install/bin)
  file(MAKE_DIRECTORY ${links})
  file(RELATIVE_PATH target /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${SUITE_LIBDIR}/${prog}/${prog})
  file(CREATE_LINK ${target} ${links}/${prog} SYMBOLIC)
  install(FILES ${links}/${prog} DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The entry names the program by its path under the prefix of the install,
  # and is written there directly (installs to two prefixes may run at once).
  set(entry ${PROJECT_SOURCE_DIR}/${dir}/${prog}.desktop.in)
  install(CODE "
    set(EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${prog}\")
    set(installed \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${prog}.desktop\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${installed}\")
    configure_file(\"${entry}\" \"\$ENV{DESTDIR}\${installed}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${installed}\")")

  add_executable(${prog}_theme_icons ${PROJECT_SOURCE_DIR}/${dir}/tools/theme_icons.cpp)
  target_link_libraries(${prog}_theme_icons PRIVATE ${core})
  set(icons ${PROJECT_BINARY_DIR}/install/icons/${prog})
  add_custom_command(OUTPUT ${icons}/256x256/apps/${prog}.png
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${icons}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:${prog}_theme_icons> ${icons}
    DEPENDS ${prog}_theme_icons
    COMMENT "Drawing the icons of ${prog}")
  add_custom_target(${prog}_icons ALL DEPENDS ${icons}/256x256/apps/${prog}.png)
  install(DIRECTORY ${icons}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

  # Its manual page, DIR/PROGRAM.1, which says what PROGRAM --help says.
  set(page ${PROJECT_BINARY_DIR}/install/man/${prog}.1.gz)
  suite_packed_file(${PROJECT_SOURCE_DIR}/${dir}/${prog}.1 ${page} ${prog}_manual)
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# suite_install_help(PROGRAM FILE): the program's help file FILE (an HTML
# page of the source tree) beside the program, in the build tree and in the
# program's folder of the install.
function(suite_install_help prog file)
  if(NOT TARGET ${prog})
    return()
  endif()
  get_filename_component(name ${file} NAME)
  get_target_property(dir ${prog} BINARY_DIR)
  add_custom_command(OUTPUT ${dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/${file} ${dir}/${name}
    DEPENDS ${PROJECT_SOURCE_DIR}/${file}
    COMMENT "Copying the help of ${prog}")
  add_custom_target(${prog}_help ALL DEPENDS ${dir}/${name})
  add_dependencies(${prog} ${prog}_help)
  install(FILES ${PROJECT_SOURCE_DIR}/${file} DESTINATION ${SUITE_LIBDIR}/${prog})
endfunction()

# The Debian package, made from the install rules (tools/package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SUITE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SUITE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Painting program, thumbnail browser and picture size fitter")
set(CPACK_PACKAGE_DESCRIPTION "Limnery, a painting and picture-editing program; tskrd32, a thumbnail
browser; Quillet, a picture size fitter with a gallery page builder.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Data the programs read besides their libraries: the faces that stand in for
# the dialogs' fonts, and Qt's own texts in the programs' language.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra, fonts-liberation, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)

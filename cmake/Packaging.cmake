# What `cmake --install` puts beside the programs, and the two Debian packages CPack makes of
# it: brimvale-daemon (brimvaled, the units, the manual page, the README: Qt Core and Network
# only, nothing of X11, GL or widgets) and brimvale (the window, its menu entry and icon), which
# depends on the first.
include(GNUInstallDirs)

set(BRIMVALE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(BRIMVALE_STAGE ${CMAKE_BINARY_DIR}/packaging)
set(BRIMVALE_DAEMON_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/brimvale-daemon)
set(BRIMVALE_DESKTOP_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/brimvale)

# The manual page and the changelog, compressed as Debian wants them (no name or time stamp in
# the gzip header). One page tells both programs: brimvaled's, and the window's a link to it.
set(BRIMVALE_MAN_GZ ${BRIMVALE_STAGE}/brimvale.1.gz)
set(BRIMVALE_DAEMON_MAN_GZ ${BRIMVALE_STAGE}/brimvaled.1.gz)
set(BRIMVALE_CHANGELOG_GZ ${BRIMVALE_STAGE}/changelog.gz)
add_custom_command(OUTPUT ${BRIMVALE_MAN_GZ} ${BRIMVALE_DAEMON_MAN_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRIMVALE_STAGE}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${BRIMVALE_PACKAGING_DIR}/brimvale.1 ${BRIMVALE_DAEMON_MAN_GZ}
    COMMAND ${CMAKE_COMMAND} -E create_symlink brimvaled.1.gz ${BRIMVALE_MAN_GZ}
    DEPENDS ${BRIMVALE_PACKAGING_DIR}/brimvale.1
    VERBATIM)
add_custom_command(OUTPUT ${BRIMVALE_CHANGELOG_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${BRIMVALE_STAGE}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${BRIMVALE_PACKAGING_DIR}/changelog ${BRIMVALE_CHANGELOG_GZ}
    DEPENDS ${BRIMVALE_PACKAGING_DIR}/changelog
    VERBATIM)
add_custom_target(brimvale_man ALL DEPENDS ${BRIMVALE_MAN_GZ} ${BRIMVALE_DAEMON_MAN_GZ} ${BRIMVALE_CHANGELOG_GZ})
set(BRIMVALE_BUILT_FILES $<TARGET_FILE:brimvale> $<TARGET_FILE:brimvaled> ${BRIMVALE_DAEMON_MAN_GZ} ${BRIMVALE_CHANGELOG_GZ})

# Menus that cannot draw SVG want a bitmap; it is made from the same drawing when rsvg-convert is there.
find_program(BRIMVALE_RSVG_CONVERT rsvg-convert)
if(BRIMVALE_RSVG_CONVERT)
    set(BRIMVALE_ICON_PNG ${BRIMVALE_STAGE}/48x48/brimvale.png)
    add_custom_command(OUTPUT ${BRIMVALE_ICON_PNG}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${BRIMVALE_STAGE}/48x48
        COMMAND ${BRIMVALE_RSVG_CONVERT} -w 48 -h 48 -o ${BRIMVALE_ICON_PNG} ${BRIMVALE_PACKAGING_DIR}/brimvale.svg
        DEPENDS ${BRIMVALE_PACKAGING_DIR}/brimvale.svg
        VERBATIM)
    add_custom_target(brimvale_icon ALL DEPENDS ${BRIMVALE_ICON_PNG})
    list(APPEND BRIMVALE_BUILT_FILES ${BRIMVALE_ICON_PNG})
endif()

# Everything an install takes from the build: ./run builds it, and an install finding any of it
# missing stops before it copies anything, saying what to run.
add_custom_target(installable)
add_dependencies(installable brimvale brimvaled brimvale_man)
if(BRIMVALE_RSVG_CONVERT)
    add_dependencies(installable brimvale_icon)
endif()
foreach(component daemon desktop)
    install(CODE "foreach(built IN ITEMS ${BRIMVALE_BUILT_FILES})
    if(NOT EXISTS \"\${built}\")
        message(FATAL_ERROR \"\${built} is not built yet: run cmake --build ${CMAKE_BINARY_DIR} --target installable, then install again\")
    endif()
endforeach()" COMPONENT ${component})
endforeach()

# brimvale-daemon
install(TARGETS brimvaled RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT daemon)
install(FILES ${BRIMVALE_DAEMON_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT daemon)
# The systemd user units: their folder and ExecStart follow the prefix of the install itself.
install(CODE "set(BRIMVALE_PACKAGING_DIR \"${BRIMVALE_PACKAGING_DIR}\")
set(BRIMVALE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")" COMPONENT daemon)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallUnits.cmake COMPONENT daemon)
# The README with the pictures it shows.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../README.md ${BRIMVALE_PACKAGING_DIR}/copyright ${BRIMVALE_CHANGELOG_GZ}
        DESTINATION ${BRIMVALE_DAEMON_DOCDIR} COMPONENT daemon)
file(GLOB BRIMVALE_PICTURES ${CMAKE_CURRENT_LIST_DIR}/../docs/*.png)
install(FILES ${BRIMVALE_PICTURES} DESTINATION ${BRIMVALE_DAEMON_DOCDIR}/docs COMPONENT daemon)

# brimvale
install(TARGETS brimvale RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(FILES ${BRIMVALE_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
install(FILES ${BRIMVALE_PACKAGING_DIR}/brimvale.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT desktop)
install(FILES ${BRIMVALE_PACKAGING_DIR}/brimvale.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT desktop)
if(BRIMVALE_RSVG_CONVERT)
    install(FILES ${BRIMVALE_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps COMPONENT desktop)
endif()
install(FILES ${BRIMVALE_PACKAGING_DIR}/copyright ${BRIMVALE_CHANGELOG_GZ} DESTINATION ${BRIMVALE_DESKTOP_DOCDIR}
        COMPONENT desktop)

# Every install() above names its component: one without would be in neither package.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL daemon desktop)
set(CPACK_PACKAGE_NAME brimvale)
set(CPACK_PACKAGE_VENDOR Brimvale)
set(CPACK_PACKAGE_CONTACT "Brimvale developers <brimvale@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds the Qt, C++ and C libraries each program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_DAEMON_PACKAGE_NAME brimvale-daemon)
set(CPACK_DEBIAN_DAEMON_PACKAGE_SECTION net)
# The SQLite driver of Qt SQL is a plugin: the shared-library scan does not see it.
set(CPACK_DEBIAN_DAEMON_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# Lines of at most 79 characters, as Debian's tools want them.
set(CPACK_DEBIAN_DAEMON_DESCRIPTION "unattended administrator for a game server, without a window
Brimvale watches over one Medal of Honor: Allied Assault dedicated server
through its remote console. It polls the player list and kicks players who
use a banned name or address, a bad word in their name, a ping that stays
too high, or another player's name; it bans into plain list files, says
timed announcements and keeps a server log.
.
This package holds brimvaled, which runs without a display (Qt Core and
Network only), its systemd user units and the manual page.")

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME brimvale)
set(CPACK_DEBIAN_DESKTOP_PACKAGE_SECTION net)
# The platform plugins are loaded at run time, so no linker can see that they are needed.
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS "brimvale-daemon (= ${PROJECT_VERSION}), qt6-qpa-plugins")
set(CPACK_DEBIAN_DESKTOP_DESCRIPTION "unattended administrator for a game server, with a window
Brimvale watches over one Medal of Honor: Allied Assault dedicated server
through its remote console, and applies its administrator's rules while he
is away.
.
This package holds brimvale, the program with a window, its menu entry and
its icon. The program without a window is in brimvale-daemon.")
include(CPack)

if(TARGET tst_instances)
    target_compile_definitions(tst_instances PRIVATE
        BRIMVALE_BUILD_DIR="${CMAKE_BINARY_DIR}"
        BRIMVALE_CMAKE="${CMAKE_COMMAND}")
endif()
if(TARGET tst_install)
    target_compile_definitions(tst_install PRIVATE
        BRIMVALE_BUILD_DIR="${CMAKE_BINARY_DIR}"
        BRIMVALE_CMAKE="${CMAKE_COMMAND}"
        BRIMVALE_SOURCE_MAN="${BRIMVALE_PACKAGING_DIR}/brimvale.1"
        BRIMVALE_PACKAGE_DIR="${CPACK_PACKAGE_DIRECTORY}"
        BRIMVALE_PACKAGE_VERSION="${PROJECT_VERSION}"
        BRIMVALE_ICON_PNG=$<BOOL:${BRIMVALE_RSVG_CONVERT}>)
endif()

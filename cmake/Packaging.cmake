# What `cmake --install` puts beside the program, and the Debian package CPack makes of it.
include(GNUInstallDirs)

set(BRIMVALE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)

install(FILES ${BRIMVALE_PACKAGING_DIR}/brimvale.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${BRIMVALE_PACKAGING_DIR}/brimvale.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The systemd user units: their folder and ExecStart follow the prefix of the install itself.
install(CODE "set(BRIMVALE_PACKAGING_DIR \"${BRIMVALE_PACKAGING_DIR}\")
set(BRIMVALE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
set(BRIMVALE_UNIT_STAGE \"${CMAKE_BINARY_DIR}/packaging/units\")")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallUnits.cmake)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../README.md ${BRIMVALE_PACKAGING_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The manual page, compressed as Debian wants it (no name or time stamp in the gzip header).
set(BRIMVALE_MAN_GZ ${CMAKE_BINARY_DIR}/packaging/brimvale.1.gz)
add_custom_command(OUTPUT ${BRIMVALE_MAN_GZ}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${BRIMVALE_PACKAGING_DIR}/brimvale.1 ${BRIMVALE_MAN_GZ}
    DEPENDS ${BRIMVALE_PACKAGING_DIR}/brimvale.1
    VERBATIM)
add_custom_target(brimvale_man ALL DEPENDS ${BRIMVALE_MAN_GZ})
install(FILES ${BRIMVALE_MAN_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Menus that cannot draw SVG want a bitmap; it is made from the same drawing when rsvg-convert is there.
find_program(BRIMVALE_RSVG_CONVERT rsvg-convert)
if(BRIMVALE_RSVG_CONVERT)
    set(BRIMVALE_ICON_PNG ${CMAKE_BINARY_DIR}/packaging/48x48/brimvale.png)
    add_custom_command(OUTPUT ${BRIMVALE_ICON_PNG}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/48x48
        COMMAND ${BRIMVALE_RSVG_CONVERT} -w 48 -h 48 -o ${BRIMVALE_ICON_PNG} ${BRIMVALE_PACKAGING_DIR}/brimvale.svg
        DEPENDS ${BRIMVALE_PACKAGING_DIR}/brimvale.svg
        VERBATIM)
    add_custom_target(brimvale_icon ALL DEPENDS ${BRIMVALE_ICON_PNG})
    install(FILES ${BRIMVALE_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brimvale)
set(CPACK_PACKAGE_VENDOR Brimvale)
set(CPACK_PACKAGE_CONTACT "Brimvale developers <brimvale@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "unattended administrator for a game server")
set(CPACK_PACKAGE_DESCRIPTION
    "Brimvale watches over one Medal of Honor: Allied Assault dedicated server through its remote
console. It polls the player list and kicks players who use a banned name or address, a bad
word in their name, a ping that stays too high, or another player's name; it bans into plain
list files, says timed announcements and keeps a server log. It runs with a window or headless
as a systemd user service.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# dpkg-shlibdeps finds the Qt, C++ and C libraries the binary links; the platform plugins are
# loaded at run time, so no linker can see that they are needed.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SQLite driver of Qt SQL is a plugin: the shared-library scan does not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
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

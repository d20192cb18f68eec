# Runs at install time, so that the prefix given to `cmake --install --prefix` decides both where
# the systemd user units go and the program's absolute path in their ExecStart.
# Set before: BRIMVALE_PACKAGING_DIR, BRIMVALE_BINDIR (relative to the prefix, or absolute).
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${CMAKE_INSTALL_PREFIX}")
if(IS_ABSOLUTE "${BRIMVALE_BINDIR}")
    set(bindir "${BRIMVALE_BINDIR}")
else()
    set(bindir "${prefix}/${BRIMVALE_BINDIR}")
endif()
# The user manager reads /usr/lib and /usr/local/lib, and share/systemd/user under
# XDG_DATA_HOME (~/.local/share) and XDG_DATA_DIRS; never ~/.local/lib.
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
    set(unitdir "${prefix}/lib/systemd/user")
else()
    set(unitdir "${prefix}/share/systemd/user")
endif()
foreach(unit brimvale.service brimvale@.service)
    file(READ "${BRIMVALE_PACKAGING_DIR}/${unit}" text)
    # The units as written start /usr/bin/brimvaled, the package's path.
    string(REPLACE "\nExecStart=/usr/bin/brimvaled" "\nExecStart=${bindir}/brimvaled" text "${text}")
    # Written in place, not staged in the build folder: whoever installs may not write there.
    set(target "$ENV{DESTDIR}${unitdir}/${unit}")
    message(STATUS "Installing: ${target}")
    file(WRITE "${target}" "${text}")
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unitdir}/${unit}")
endforeach()

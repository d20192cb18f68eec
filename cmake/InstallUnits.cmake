# Runs at install time, so that the prefix given to `cmake --install --prefix` decides both where
# the systemd user units go and the program's absolute path in their ExecStart.
# Set before: BRIMVALE_PACKAGING_DIR, BRIMVALE_BINDIR (relative to the prefix, or absolute),
# BRIMVALE_UNIT_STAGE (a scratch folder in the build tree).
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
# One scratch folder per destination: installs to several prefixes may run side by side.
string(MD5 destination "$ENV{DESTDIR}${prefix}")
set(stage "${BRIMVALE_UNIT_STAGE}/${destination}")
file(MAKE_DIRECTORY "${stage}")
foreach(unit brimvale.service brimvale@.service)
    file(READ "${BRIMVALE_PACKAGING_DIR}/${unit}" text)
    # The units as written start /usr/bin/brimvale, the package's path.
    string(REPLACE "\nExecStart=/usr/bin/brimvale " "\nExecStart=${bindir}/brimvale " text "${text}")
    file(WRITE "${stage}/${unit}" "${text}")
    file(INSTALL DESTINATION "${unitdir}" TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
         FILES "${stage}/${unit}")
endforeach()

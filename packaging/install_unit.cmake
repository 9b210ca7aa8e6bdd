# Installs the systemd unit; run by `cmake --install` (and cpack), whose prefix is only known
# then. The unit names the kalmir of this installation in ExecStart, so an installation into
# any prefix runs what it installed. Systemd reads the units of a /usr installation from
# /lib/systemd/system on Debian bookworm; any other prefix gets PREFIX/lib/systemd/system and a
# copy under share/doc/kalmir for the administrator to link into /etc/systemd/system.
#
# Set by the including install rule: KALMIR_UNIT_SOURCE (the unit in the tree), KALMIR_UNIT_BINDIR
# and KALMIR_UNIT_DOCDIR (GNUInstallDirs' folders), KALMIR_UNIT_STAGING (a folder to write in).

if(IS_ABSOLUTE "${KALMIR_UNIT_BINDIR}")
  set(bindir "${KALMIR_UNIT_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${KALMIR_UNIT_BINDIR}")
endif()

file(READ "${KALMIR_UNIT_SOURCE}" unit)
string(REPLACE "ExecStart=/usr/bin/kalmir " "ExecStart=${bindir}/kalmir " installed "${unit}")
if(installed STREQUAL unit AND NOT bindir STREQUAL "/usr/bin")
  message(FATAL_ERROR "${KALMIR_UNIT_SOURCE}: no line \"ExecStart=/usr/bin/kalmir ...\" to point at ${bindir}")
endif()

# A folder of its own for each run: an install and a cpack run may share the build folder.
string(RANDOM LENGTH 12 run)
set(staged "${KALMIR_UNIT_STAGING}/${run}/kalmir.service")
file(WRITE "${staged}" "${installed}")

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  file(INSTALL DESTINATION "/lib/systemd/system" TYPE FILE FILES "${staged}")
else()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE FILES "${staged}")
  if(IS_ABSOLUTE "${KALMIR_UNIT_DOCDIR}")
    file(INSTALL DESTINATION "${KALMIR_UNIT_DOCDIR}" TYPE FILE FILES "${staged}")
  else()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KALMIR_UNIT_DOCDIR}" TYPE FILE FILES "${staged}")
  endif()
endif()
file(REMOVE_RECURSE "${KALMIR_UNIT_STAGING}/${run}")

# Installs the systemd unit, its template and the collector's unit; run by `cmake --install` (and
# cpack), whose prefix is only known then. Each names the kalmir of this installation in
# ExecStart, so an installation into any prefix runs what it installed. The template kalmir@.service, one service per unit, is
# made here from kalmir.service, so the two never differ in their hardening: only the lines
# that name the unit change (its folder /var/lib/kalmir/INSTANCE, its line, its description). Systemd reads the units of a /usr installation from
# /lib/systemd/system on Debian bookworm; any other prefix gets PREFIX/lib/systemd/system and a
# copy under share/doc/kalmir for the administrator to link into /etc/systemd/system.
#
# Set by the including install rule: KALMIR_UNIT_SOURCE (the unit in the tree), KALMIR_UNIT_BINDIR
# and KALMIR_UNIT_DOCDIR (GNUInstallDirs' folders), KALMIR_UNIT_STAGING (a folder to write in);
# KALMIR_COLLECT_UNIT_SOURCE (the collector's unit in the tree), when it is to be installed too.

if(IS_ABSOLUTE "${KALMIR_UNIT_BINDIR}")
  set(bindir "${KALMIR_UNIT_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${KALMIR_UNIT_BINDIR}")
endif()

# The unit in the file source as installed: its ExecStart naming this installation's kalmir.
function(kalmir_installed_unit source result)
  file(READ "${source}" unit)
  string(REPLACE "ExecStart=/usr/bin/kalmir " "ExecStart=${bindir}/kalmir " installed "${unit}")
  if(installed STREQUAL unit AND NOT bindir STREQUAL "/usr/bin")
    message(FATAL_ERROR "${source}: no line \"ExecStart=/usr/bin/kalmir ...\" to point at ${bindir}")
  endif()
  set(${result} "${installed}" PARENT_SCOPE)
endfunction()

kalmir_installed_unit("${KALMIR_UNIT_SOURCE}" installed)

# Each replacement must find its text exactly once, or kalmir.service changed under the template.
function(kalmir_template_replace from to)
  string(FIND "${template}" "${from}" first)
  string(FIND "${template}" "${from}" last REVERSE)
  if(first EQUAL -1 OR NOT first EQUAL last)
    message(FATAL_ERROR "${KALMIR_UNIT_SOURCE}: \"${from}\" is not there once; update install_unit.cmake")
  endif()
  string(REPLACE "${from}" "${to}" replaced "${template}")
  set(template "${replaced}" PARENT_SCOPE)
endfunction()

string(FIND "${installed}" "\n[Unit]\n" unit_start)
string(SUBSTRING "${installed}" ${unit_start} -1 template)
# The instance name is the line's label unless the folder's kalmir.conf names another.
kalmir_template_replace("\nDescription=KALMIR caller-ID logger\n"
                        "\nDescription=KALMIR caller-ID logger of the unit %i\n")
kalmir_template_replace("/kalmir serve --dir /var/lib/kalmir\n"
                        "/kalmir serve --dir /var/lib/kalmir/%i --default-line %i\n")
kalmir_template_replace("\nStateDirectory=kalmir\n" "\nStateDirectory=kalmir/%i\n")
kalmir_template_replace("systemctl reload kalmir." "systemctl reload kalmir@INSTANCE.")
set(template "# One caller-ID unit of several on this machine, each a service of its own: kalmir@dacha
# logs the calls of the unit whose data folder is /var/lib/kalmir/dacha, under the line label
# dacha unless that folder's kalmir.conf names a line. Each folder names its own serial port
# in its settings, and its own NCID and web ports in its kalmir.conf. Members of the group
# kalmir may read the log and edit the phone book there; journalctl -u kalmir@dacha shows what
# the service logs. The package enables no instance: systemctl enable --now kalmir@dacha.
#
# Made from kalmir.service when it is installed: the same hardening, only the folder, the line
# and the description differ. To change a setting of every instance, run
# `systemctl edit kalmir@.service`; of one, `systemctl edit kalmir@dacha`.
${template}")

# A folder of its own for each run: an install and a cpack run may share the build folder.
string(RANDOM LENGTH 12 run)
set(staged "${KALMIR_UNIT_STAGING}/${run}/kalmir.service")
set(staged_template "${KALMIR_UNIT_STAGING}/${run}/kalmir@.service")
file(WRITE "${staged}" "${installed}")
file(WRITE "${staged_template}" "${template}")
set(units "${staged}" "${staged_template}")
if(KALMIR_COLLECT_UNIT_SOURCE)
  kalmir_installed_unit("${KALMIR_COLLECT_UNIT_SOURCE}" collector)
  get_filename_component(name "${KALMIR_COLLECT_UNIT_SOURCE}" NAME)
  file(WRITE "${KALMIR_UNIT_STAGING}/${run}/${name}" "${collector}")
  list(APPEND units "${KALMIR_UNIT_STAGING}/${run}/${name}")
endif()

if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  file(INSTALL DESTINATION "/lib/systemd/system" TYPE FILE FILES ${units})
else()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE FILES ${units})
  if(IS_ABSOLUTE "${KALMIR_UNIT_DOCDIR}")
    file(INSTALL DESTINATION "${KALMIR_UNIT_DOCDIR}" TYPE FILE FILES ${units})
  else()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${KALMIR_UNIT_DOCDIR}" TYPE FILE FILES ${units})
  endif()
endif()
file(REMOVE_RECURSE "${KALMIR_UNIT_STAGING}/${run}")

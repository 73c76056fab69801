# What `cmake --install` puts on a Linux desktop, and the Debian package
# (`cpack -G DEB`, the `package` target) that carries the same files:
#   bin/talvo-firmware-update                          the utility
#   bin/talvo-qz7                                      its command line
#   lib/udev/rules.d/70-talvo-qz7.rules                 access to the headset for the seat's user
#   lib/tmpfiles.d/talvo-qz7.conf                       the folder of the ports' lock files
#   share/applications/talvo-firmware-update.desktop    the menu entry
#   share/icons/hicolor/NxN/apps/talvo-firmware-update.png
#   share/metainfo/com.talvo.qz7_firmware_update.metainfo.xml   with the embedded release
#   share/talvo-firmware-update/translations/talvo_LANG.qm  the texts in German and French
#   share/man/man1/talvo-firmware-update.1.gz, talvo-qz7.1.gz
#   share/bash-completion/completions/talvo-qz7         completion of its commands
#   share/ansible/collections/ansible_collections/talvo/qz7   the Ansible collection talvo.qz7
#   share/doc/talvo-firmware-update/copyright, changelog.gz
# The package's version names the utility and the firmware release
# (cmake/ReleaseFiles.cmake), and two builds from the same inputs give the
# same bytes: dates from SOURCE_DATE_EPOCH (the Makefile sets it to the last
# commit's), build paths mapped out of the program.
include(GNUInstallDirs)

set(TALVO_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(TALVO_APP_ID talvo-firmware-update)
set(TALVO_METAINFO com.talvo.qz7_firmware_update.metainfo.xml)
set(TALVO_ICON_SIZES 16 24 32 48 64 128 256)

# The icon theme's images, copied from the icon the program carries
# (generated with the other images in resources/).
set(TALVO_ICON_ICO ${PROJECT_BINARY_DIR}/resources/generated/images/127.ico)
set(TALVO_ICON_DIR ${PROJECT_BINARY_DIR}/packaging/icons/hicolor)
set(TALVO_ICON_FILES)
foreach(size ${TALVO_ICON_SIZES})
  list(APPEND TALVO_ICON_FILES ${TALVO_ICON_DIR}/${size}x${size}/apps/${TALVO_APP_ID}.png)
endforeach()
add_custom_command(OUTPUT ${TALVO_ICON_FILES}
  COMMAND split_icon ${TALVO_ICON_ICO} ${TALVO_ICON_DIR} ${TALVO_APP_ID} ${TALVO_ICON_SIZES}
  DEPENDS split_icon ${TALVO_ICON_ICO} VERBATIM)
add_custom_target(desktop_icons ALL DEPENDS ${TALVO_ICON_FILES})
add_dependencies(desktop_icons look_resources)

# The files that name the release, written once the release is checked.
set(TALVO_RELEASE_FILES_DIR ${PROJECT_BINARY_DIR}/packaging/release)
if(NOT DEFINED TALVO_SOURCE_EPOCH)
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  set(TALVO_SOURCE_EPOCH "${epoch}" CACHE STRING "Date of the sources (seconds) when SOURCE_DATE_EPOCH is unset")
endif()
set(TALVO_PACKAGE_CONTACT "Talvo QZ7 Firmware Update <firmware-update@talvo.example>"
  CACHE STRING "Maintainer field of the Debian package")
add_custom_command(
  OUTPUT ${TALVO_RELEASE_FILES_DIR}/version.cmake ${TALVO_RELEASE_FILES_DIR}/changelog.gz
         ${TALVO_RELEASE_FILES_DIR}/${TALVO_METAINFO}
  COMMAND ${CMAKE_COMMAND} -DINFO=${TALVO_RELEASE_INFO} -DSTAND_IN=${TALVO_RELEASE_STAND_IN}
          -DUTILITY_VERSION=${PROJECT_VERSION} -DCONTACT=${TALVO_PACKAGE_CONTACT} -DEPOCH=${TALVO_SOURCE_EPOCH}
          -DSOURCE_DIR=${TALVO_PACKAGING_DIR} -DOUT=${TALVO_RELEASE_FILES_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/ReleaseFiles.cmake
  DEPENDS ${TALVO_RELEASE_INFO} ${PROJECT_SOURCE_DIR}/cmake/ReleaseFiles.cmake
          ${TALVO_PACKAGING_DIR}/changelog.in ${TALVO_PACKAGING_DIR}/${TALVO_METAINFO}.in
  VERBATIM)
# The manual pages, gzipped without a name or date in the header.
set(TALVO_MAN_PAGES ${TALVO_APP_ID} talvo-qz7)
set(TALVO_MAN_FILES)
foreach(page ${TALVO_MAN_PAGES})
  add_custom_command(OUTPUT ${TALVO_RELEASE_FILES_DIR}/${page}.1.gz
    COMMAND sh -c "gzip -9nc '${TALVO_PACKAGING_DIR}/${page}.1' > '${TALVO_RELEASE_FILES_DIR}/${page}.1.gz'"
    DEPENDS ${TALVO_PACKAGING_DIR}/${page}.1 VERBATIM)
  list(APPEND TALVO_MAN_FILES ${TALVO_RELEASE_FILES_DIR}/${page}.1.gz)
endforeach()
add_custom_target(release_package_files ALL DEPENDS ${TALVO_RELEASE_FILES_DIR}/version.cmake
  ${TALVO_MAN_FILES})
add_dependencies(release_package_files ${TALVO_RELEASE_CHECK_TARGET})

install(TARGETS talvo-firmware-update talvo-qz7 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# udev reads /usr/lib/udev/rules.d and /usr/local/lib/udev/rules.d: the rule
# goes below the prefix, not into the multiarch library folder.
install(FILES ${TALVO_PACKAGING_DIR}/70-talvo-qz7.rules DESTINATION lib/udev/rules.d)
# The folder of the ports' lock files, made at boot by systemd-tmpfiles
# (which reads /usr/lib/tmpfiles.d and /usr/local/lib/tmpfiles.d).
configure_file(${TALVO_PACKAGING_DIR}/talvo-qz7.tmpfiles.in ${PROJECT_BINARY_DIR}/packaging/talvo-qz7.conf @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/talvo-qz7.conf DESTINATION lib/tmpfiles.d)
install(FILES ${TALVO_PACKAGING_DIR}/${TALVO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TALVO_RELEASE_FILES_DIR}/${TALVO_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TALVO_MAN_FILES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for a command's completion when it is first
# completed (the file is named after the command).
install(FILES ${TALVO_PACKAGING_DIR}/talvo-qz7.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME talvo-qz7)
# The Ansible collection, where ansible-core looks for collections by default
# (below /usr; under another prefix, ANSIBLE_COLLECTIONS_PATH names it).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/ansible/ansible_collections/talvo/qz7
  DESTINATION ${CMAKE_INSTALL_DATADIR}/ansible/collections/ansible_collections/talvo
  PATTERN __pycache__ EXCLUDE PATTERN *.pyc EXCLUDE)
install(FILES ${TALVO_PACKAGING_DIR}/copyright ${TALVO_RELEASE_FILES_DIR}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TALVO_APP_ID})
install(DIRECTORY ${TALVO_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

# Installed into the running system (no DESTDIR, a prefix udev reads, not a
# package's staging folder): make the rule apply to a headset that is
# already plugged in, and make the lock folder now rather than at the next
# boot. The scripts do nothing where udev or systemd-tmpfiles is missing.
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND CMAKE_INSTALL_PREFIX MATCHES \"^/usr(/local)?/?$\")
    message(STATUS \"Applying the headset's udev rule\")
    execute_process(COMMAND sh -c \". '${TALVO_PACKAGING_DIR}/udev-reload.sh' && talvo_udev_reload\")
    message(STATUS \"Making the folder of the ports' lock files\")
    execute_process(COMMAND sh -c \". '${TALVO_PACKAGING_DIR}/tmpfiles-create.sh' && talvo_tmpfiles_create '\${CMAKE_INSTALL_PREFIX}/lib/tmpfiles.d/talvo-qz7.conf'\")
  endif()")

# --- Debian package ---------------------------------------------------------
file(READ ${TALVO_PACKAGING_DIR}/udev-reload.sh TALVO_UDEV_RELOAD)
file(READ ${TALVO_PACKAGING_DIR}/tmpfiles-create.sh TALVO_TMPFILES_CREATE)
set(TALVO_MAINTAINER_SCRIPTS ${PROJECT_BINARY_DIR}/packaging/debian)
configure_file(${TALVO_PACKAGING_DIR}/postinst.in ${TALVO_MAINTAINER_SCRIPTS}/postinst @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(${TALVO_PACKAGING_DIR}/postrm.in ${TALVO_MAINTAINER_SCRIPTS}/postrm @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TALVO_APP_ID})
set(CPACK_PACKAGE_VENDOR "Talvo")
# The version is known once the release is checked: cpack reads it then.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
configure_file(${TALVO_PACKAGING_DIR}/CPackRelease.cmake.in ${PROJECT_BINARY_DIR}/packaging/CPackRelease.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/CPackRelease.cmake)
set(CPACK_PACKAGE_CONTACT ${TALVO_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware update utility for the Talvo QZ7 aviation headset")
# The first line of the package description is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Finds a Talvo QZ7 headset on USB, reads its model, serial number and the
versions of its MCU firmware and of its two DSP firmware images, and installs
the firmware release built into the program when it is newer.
.
A udev rule lets the user logged in at the seat open the headset's HID
node, and nothing else, so that the utility runs without root. Updating
also takes the group plugdev: a download locks the headset's USB port in
/run/talvo-qz7, which only root and the members of plugdev may write.
.
The command line talvo-qz7 lists every attached headset, tells a script
whether an update is due, and updates several headsets at once, without a
desktop session.
.
Every update is kept on record in a file of the user's own: talvo-qz7
history shows which headset got which firmware when, as a table, CSV or
JSON. Nothing of it leaves the computer.
.
The Ansible collection talvo.qz7 (modules talvo.qz7.headsets and
talvo.qz7.firmware) reads and updates the headsets of many workstations
through talvo-qz7, with check mode and diff.")
if(TALVO_RELEASE_STAND_IN)
  string(APPEND CPACK_DEBIAN_PACKAGE_DESCRIPTION "
.
This build carries stand-in firmware images, generated for development and
tests: it is not a firmware release, and no headset runs these images.")
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; Qt finds its display plugins
# (xcb, wayland) in qt6-qpa-plugins and the update history's SQLite driver
# in libqt6sql6-sqlite, which no library links to. The dialog fonts are
# inside the program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
# Qt's own words (the agreement view's menu) in the user's language; the
# program's own translations are in the package.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# The collection is for machines that run Ansible; talvo-qz7 needs none.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ansible-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${TALVO_MAINTAINER_SCRIPTS}/postinst ${TALVO_MAINTAINER_SCRIPTS}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The hosting server's own Debian package: shelvexhost as a systemd service under a system user of
# its own, with its store in /var/lib. Its files are the install component "host", which goes to
# the system's folders: a plain `cmake --install` leaves it out (EXCLUDE_FROM_ALL), and only the
# package (CPackHostConfig.cmake in the build folder) or `cmake --install build --component host`
# installs it.

set(SHELVEX_HOST_NAME lantern-host)
set(SHELVEX_HOST_USER ${SHELVEX_HOST_NAME})
set(SHELVEX_HOST_UNIT ${SHELVEX_HOST_NAME}.service)
set(SHELVEX_HOST_PROGRAM_FOLDER /usr/sbin)
set(SHELVEX_HOST_PROGRAM ${SHELVEX_HOST_PROGRAM_FOLDER}/shelvexhost)
set(SHELVEX_HOST_STORE /var/lib/${SHELVEX_HOST_NAME})
set(SHELVEX_HOST_SETTINGS_FOLDER /etc/default)
set(SHELVEX_HOST_SETTINGS ${SHELVEX_HOST_SETTINGS_FOLDER}/${SHELVEX_HOST_NAME})
# Debian 12's folder for the units of packages (pkg-config systemd --variable=systemdsystemunitdir).
set(SHELVEX_HOST_UNIT_FOLDER /lib/systemd/system)

set(host_generated ${CMAKE_CURRENT_BINARY_DIR}/host)
foreach(file lantern-host.service lantern-host.default postinst prerm postrm conffiles)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${file}.in ${host_generated}/${file} @ONLY)
endforeach()

install(TARGETS shelvexhost RUNTIME DESTINATION ${SHELVEX_HOST_PROGRAM_FOLDER}
        COMPONENT host EXCLUDE_FROM_ALL)
install(FILES ${host_generated}/lantern-host.service DESTINATION ${SHELVEX_HOST_UNIT_FOLDER}
        RENAME ${SHELVEX_HOST_UNIT} COMPONENT host EXCLUDE_FROM_ALL)
install(FILES ${host_generated}/lantern-host.default DESTINATION ${SHELVEX_HOST_SETTINGS_FOLDER}
        RENAME ${SHELVEX_HOST_NAME} COMPONENT host EXCLUDE_FROM_ALL)

# Written after include(CPack), which makes the CPackConfig.cmake it builds on.
configure_file(${CMAKE_CURRENT_LIST_DIR}/CPackHostConfig.cmake.in
               ${PROJECT_BINARY_DIR}/CPackHostConfig.cmake @ONLY)

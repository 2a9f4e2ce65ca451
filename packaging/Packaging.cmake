# The Debian package (make package): the programs in /usr/lib/nightfold with
# the shipped NightfoldStartup folder beside Nightfold, /usr/bin/nightfold and
# /usr/bin/nightfold-time-left and /usr/bin/nightfold-share, the desktop entries and icon, the time left's
# autostart entry, the polkit action of the root helper, the docs
# and the removal script. The targets' own install() rules give the folder's
# contents (relative destinations land in the install prefix); the system's
# places are absolute and land below the package's staging folder.
set(NIGHTFOLD_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR})

file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging)
file(CREATE_LINK /usr/lib/nightfold/Nightfold ${CMAKE_BINARY_DIR}/packaging/nightfold SYMBOLIC)
file(CREATE_LINK /usr/lib/nightfold/nightfold-time-left ${CMAKE_BINARY_DIR}/packaging/nightfold-time-left SYMBOLIC)
file(CREATE_LINK /usr/lib/nightfold/nightfold-share ${CMAKE_BINARY_DIR}/packaging/nightfold-share SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/packaging/nightfold ${CMAKE_BINARY_DIR}/packaging/nightfold-time-left
              ${CMAKE_BINARY_DIR}/packaging/nightfold-share DESTINATION /usr/bin)
install(FILES ${NIGHTFOLD_PACKAGE_DIR}/polkit/org.nightfold.policy DESTINATION /usr/share/polkit-1/actions)
install(FILES ${NIGHTFOLD_PACKAGE_DIR}/desktop/nightfold.desktop ${NIGHTFOLD_PACKAGE_DIR}/desktop/nightfold-time-left.desktop
        DESTINATION /usr/share/applications)
# The time left starts in every user's desktop session; the program shows nothing to an administrator.
install(FILES ${NIGHTFOLD_PACKAGE_DIR}/desktop/nightfold-time-left-autostart.desktop DESTINATION /etc/xdg/autostart
        RENAME nightfold-time-left.desktop)
# The PAM profile that refuses the locked users at the account stage; postinst and prerm add it to the login stack and take it out.
install(FILES ${NIGHTFOLD_PACKAGE_DIR}/pam-configs/nightfold DESTINATION /usr/share/pam-configs)
install(FILES ${PROJECT_SOURCE_DIR}/resources/app/pictures/AppIcon-169.png
        DESTINATION /usr/share/icons/hicolor/128x128/apps RENAME nightfold.png)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/linux.md ${PROJECT_SOURCE_DIR}/docs/security.md ${PROJECT_SOURCE_DIR}/docs/shared.md
        DESTINATION /usr/share/doc/nightfold)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME nightfold)
set(CPACK_PACKAGE_VENDOR Nightfold)
set(CPACK_PACKAGE_CONTACT "Nightfold developers <nightfold@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "limits when and how long each account of a shared computer may be used")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "An administrator gives every standard account rules for weekdays, weekends and today: never, any time, or "
       "between two times, plus a daily limit. An agent run by cron once a minute counts each user's minutes, warns, "
       "locks the account and logs the user out. Nothing is enforced until the administrator turns Nightfold on in "
       "the settings application.")
# Relative destinations go to the programs' folder; absolute ones below the staging folder, never this machine.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr/lib/nightfold)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries (Qt, the C++ runtime) come from dpkg-shlibdeps; these are the services and plug-ins it cannot
# see, and Qt's D-Bus library, which the programs reach the system's services through.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(CONCAT CPACK_DEBIAN_PACKAGE_DEPENDS
    "cron | cron-daemon, dbus, pkexec | policykit-1, polkitd | policykit-1, systemd, passwd, procps, "
    "libqt6dbus6 | libqt6dbus6t64, qt6-qpa-plugins, qt6-image-formats-plugins, libpam-modules, libpam-runtime")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS accountsservice)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${NIGHTFOLD_PACKAGE_DIR}/debian/postinst ${NIGHTFOLD_PACKAGE_DIR}/debian/prerm
    ${NIGHTFOLD_PACKAGE_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

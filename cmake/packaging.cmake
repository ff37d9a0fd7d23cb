# The client as a Debian package (cpack in the build folder). On Linux the
# updater installs exactly this package, so its name and layout must stay put.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vokarin")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(CPACK_PACKAGE_VENDOR "vokarin")
set(CPACK_PACKAGE_CONTACT "vokarin developers <dev@vokarin.net>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop client of the vokarin anime service")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "video")
# Shared libraries are found by dpkg-shlibdeps; QML modules are loaded at run
# time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick-window, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-dialogs, qml6-module-qtwebsockets, qml6-module-qt5compat-graphicaleffects, qml6-module-qt-labs-folderlistmodel, qt6-image-formats-plugins")
include(CPack)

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
# Shared libraries the program links are found by dpkg-shlibdeps. What it
# loads at run time is named here: libmpv (opened when the first player
# needs it, so dpkg-shlibdeps cannot see it), the QML modules, and the image
# plugins that decode uploads (the SVG one has a package of its own from
# Debian 13 on: it is named by whichever package holds it here).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(vokarin_runtime_depends
    libmpv2 qml6-module-qtquick qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
    qml6-module-qtquick-window qml6-module-qtquick-controls qml6-module-qtquick-templates
    qml6-module-qtquick-layouts qml6-module-qtquick-shapes qml6-module-qtquick-dialogs qml6-module-qtwebsockets
    qml6-module-qt5compat-graphicaleffects qml6-module-qt-labs-folderlistmodel qt6-image-formats-plugins)
find_program(VOKARIN_DPKG_QUERY dpkg-query)
if(VOKARIN_DPKG_QUERY)
    execute_process(COMMAND ${VOKARIN_DPKG_QUERY} -S "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}/imageformats/libqsvg.so"
                    OUTPUT_VARIABLE vokarin_svg_owner ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REGEX MATCH "^[^:]+" vokarin_svg_package "${vokarin_svg_owner}")
    if(vokarin_svg_package)
        list(APPEND vokarin_runtime_depends ${vokarin_svg_package})
    endif()
endif()
list(REMOVE_DUPLICATES vokarin_runtime_depends)
list(JOIN vokarin_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
include(CPack)

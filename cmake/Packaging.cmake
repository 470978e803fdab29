# Installing the wizard (program, desktop entry, icon) and its Debian package (cpack).
# Included at the end of the top-level CMakeLists, once every target exists.
include(GNUInstallDirs)

if(TARGET vq7310-upgrade)
  install(TARGETS vq7310-upgrade RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT wizard)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/vq7310-upgrade.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT wizard)
  set(vq7310_icon_dir ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icon.svg
    DESTINATION ${vq7310_icon_dir}/scalable/apps RENAME vq7310-upgrade.svg COMPONENT wizard)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icon.png
    DESTINATION ${vq7310_icon_dir}/256x256/apps RENAME vq7310-upgrade.png COMPONENT wizard)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/pictures/icon-48.png
    DESTINATION ${vq7310_icon_dir}/48x48/apps RENAME vq7310-upgrade.png COMPONENT wizard)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vq7310-upgrade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade wizard for the Meridel VQ7310")
set(CPACK_PACKAGE_DESCRIPTION "Finds a VQ7310 VoIP device on the local network, compares its \
firmware with the one image the program carries and, after confirmation, upgrades the device \
over HTTP.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# Only the wizard goes into the package, whatever else the tree installs.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL wizard)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VQ7310 upgrade maintainers <maintainers@vq7310-upgrade.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)

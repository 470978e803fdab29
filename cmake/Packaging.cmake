# Installing the wizard (program, desktop entry, icon, manual page) and its Debian package
# (cpack) with the copyright file and changelog that Debian's checker asks for.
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

  # The manual pages (the English one, and one in each language of the program's catalogs)
  # and the changelog go in compressed, without a time stamp in the gzip header, so the same
  # sources give the same package.
  set(vq7310_packaging_dir ${PROJECT_BINARY_DIR}/packaging)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/vq7310-upgrade.1
    ${vq7310_packaging_dir}/vq7310-upgrade.1 @ONLY)
  set(vq7310_translated_pages)
  foreach(vq7310_language ${VQ7310_LANGUAGES})
    set(vq7310_page_dir ${vq7310_packaging_dir}/${vq7310_language})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/vq7310-upgrade.${vq7310_language}.1
      ${vq7310_page_dir}/vq7310-upgrade.1 @ONLY)
    list(APPEND vq7310_translated_pages ${vq7310_page_dir}/vq7310-upgrade.1)
  endforeach()
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog vq7310_changelog_top LIMIT_COUNT 1)
  if(NOT vq7310_changelog_top MATCHES "^vq7310-upgrade \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: its first entry is not for version "
                        "${PROJECT_VERSION}: ${vq7310_changelog_top}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${vq7310_packaging_dir}/changelog
    COPYONLY)
  set(vq7310_compressed_docs)
  foreach(vq7310_doc
      ${vq7310_packaging_dir}/vq7310-upgrade.1 ${vq7310_translated_pages}
      ${vq7310_packaging_dir}/changelog)
    get_filename_component(vq7310_doc_name ${vq7310_doc} NAME)
    set(vq7310_compressed ${vq7310_doc}.gz)
    add_custom_command(OUTPUT ${vq7310_compressed}
      COMMAND gzip -9 -n -c ${vq7310_doc} > ${vq7310_compressed}
      DEPENDS ${vq7310_doc}
      COMMENT "Compressing ${vq7310_doc_name} for the package")
    list(APPEND vq7310_compressed_docs ${vq7310_compressed})
  endforeach()
  add_custom_target(vq7310_package_docs ALL DEPENDS ${vq7310_compressed_docs})

  install(FILES ${vq7310_packaging_dir}/vq7310-upgrade.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT wizard)
  foreach(vq7310_language ${VQ7310_LANGUAGES})
    install(FILES ${vq7310_packaging_dir}/${vq7310_language}/vq7310-upgrade.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/${vq7310_language}/man1 COMPONENT wizard)
  endforeach()
  set(vq7310_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vq7310-upgrade)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${vq7310_packaging_dir}/changelog.gz
    DESTINATION ${vq7310_doc_dir} COMPONENT wizard)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vq7310-upgrade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade wizard for the Meridel VQ7310")
# Debian's description lines stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Finds a VQ7310 VoIP device on the local network, compares its firmware with\n\
the one image the program carries and, after confirmation, upgrades the\n\
device over HTTP. It uses UDP port 4444 (out) and 5200 (in) for the device\n\
search and TCP port 80 (out) for the device's web pages.")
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
# Qt's own texts (the buttons of the message boxes, the edit boxes' menus) in the user's
# language come from Qt's catalogs; the program's own are carried inside it. Added to the
# libraries' dependencies that the package's shared-library check finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# Qt's Wayland platform plugin, so the window opens in a Wayland session without Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)

include(CPack)

# Installing the wizard (program, desktop entry, icon, manual page), vq7310ctl's manual page and
# bash completion (the program itself is installed by ctl/), and their Debian package (cpack)
# with the copyright file and changelog that Debian's checker asks for.
# Included at the end of the top-level CMakeLists, once every target exists.
include(GNUInstallDirs)

# Each manual page with the component it goes with.
set(vq7310_manual_pages vq7310ctl.1 ctl)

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
  list(APPEND vq7310_manual_pages vq7310-upgrade.1 wizard)
endif()

# bash loads a completion from here the first time the command is completed.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vq7310ctl.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME vq7310ctl
  COMPONENT ctl)

# The manual pages and the changelog go in compressed, without a time stamp in the gzip
# header, so the same sources give the same package.
set(vq7310_packaging_dir ${PROJECT_BINARY_DIR}/packaging)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog vq7310_changelog_top LIMIT_COUNT 1)
if(NOT vq7310_changelog_top MATCHES "^vq7310-upgrade \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: its first entry is not for version "
                      "${PROJECT_VERSION}: ${vq7310_changelog_top}")
endif()
set(vq7310_compressed_docs)
# vq7310_compress(SOURCE [FOLDER]): SOURCE.gz in FOLDER, the packaging folder by default.
function(vq7310_compress source)
  get_filename_component(name ${source} NAME)
  set(folder ${vq7310_packaging_dir})
  if(ARGC GREATER 1)
    set(folder ${ARGV1})
  endif()
  set(compressed ${folder}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND gzip -9 -n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing ${name} for the package")
  set(vq7310_compressed_docs ${vq7310_compressed_docs} ${compressed} PARENT_SCOPE)
endfunction()

while(vq7310_manual_pages)
  list(POP_FRONT vq7310_manual_pages vq7310_page vq7310_component)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/${vq7310_page}
    ${vq7310_packaging_dir}/${vq7310_page} @ONLY)
  vq7310_compress(${vq7310_packaging_dir}/${vq7310_page})
  install(FILES ${vq7310_packaging_dir}/${vq7310_page}.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${vq7310_component})
endwhile()
# The wizard's manual page in each language of its catalogs (cmake/Translations.cmake), in
# that language's folder of manual pages. A language being added has its catalog made before
# its manual page is written (README.md, "To add a language"), so one without a page yet is
# left out here; translations_complete names the missing page.
if(TARGET vq7310-upgrade)
  # A page written later is a new file in packaging/, which changes the folder's time and so
  # brings the build back here to take it in.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging)
  foreach(vq7310_language ${VQ7310_LANGUAGES})
    set(vq7310_page_source ${PROJECT_SOURCE_DIR}/packaging/vq7310-upgrade.${vq7310_language}.1)
    if(NOT EXISTS ${vq7310_page_source})
      message(STATUS "No manual page for the language ${vq7310_language} yet: "
                     "packaging/vq7310-upgrade.${vq7310_language}.1")
      continue()
    endif()
    set(vq7310_page_dir ${vq7310_packaging_dir}/${vq7310_language})
    configure_file(${vq7310_page_source}
      ${vq7310_page_dir}/vq7310-upgrade.1 @ONLY)
    vq7310_compress(${vq7310_page_dir}/vq7310-upgrade.1 ${vq7310_page_dir})
    install(FILES ${vq7310_page_dir}/vq7310-upgrade.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/${vq7310_language}/man1 COMPONENT wizard)
  endforeach()
endif()
vq7310_compress(${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(vq7310_package_docs ALL DEPENDS ${vq7310_compressed_docs})

# The package's own documents, whichever programs it holds.
set(vq7310_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/vq7310-upgrade)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${vq7310_packaging_dir}/changelog.gz
  DESTINATION ${vq7310_doc_dir} COMPONENT wizard)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vq7310-upgrade)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware upgrade wizard and tool for the Meridel VQ7310")
# Debian's description lines stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Finds a VQ7310 VoIP device on the local network, compares its firmware with\n\
the one image the program carries and, after confirmation, upgrades the\n\
device over HTTP. The command vq7310ctl lists, checks and upgrades many\n\
VQ7310s at once from a terminal, with the same image and the same steps.\n\
Both use UDP port 4444 (out) and 5200 (in) for the device search and TCP\n\
port 80 (out) for the device's web pages.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# Only the wizard and vq7310ctl go into the package, whatever else the tree installs.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL wizard ctl)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "VQ7310 upgrade maintainers <maintainers@vq7310-upgrade.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (the buttons of the message boxes, the edit boxes' menus) in the user's
# language come from Qt's catalogs; the wizard's own are carried inside it. Added to the
# libraries' dependencies that the package's shared-library check finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# Qt's Wayland platform plugin, so the window opens in a Wayland session without Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)

include(CPack)

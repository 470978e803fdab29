# The program's catalogs. English is the source: the texts the user reads are marked in the
# code with USER_TEXT (platform/translation.h), and each language has one catalog source,
# resources/translations/vq7310-upgrade_<language>.ts, made and kept up to date from the marked
# texts by Qt's lupdate:
#
#   cmake --build build/default --target update_translations
#
# The window's library compiles each into a .qm catalog with lrelease and carries it
# (app/CMakeLists.txt); the test translations_complete fails while a catalog lacks a text.
# Included by the top-level CMakeLists before the window's and the tests' folders.

# The languages besides English, each with its catalog, its help pages
# (resources/help/<language>/), its lines in the desktop entry and its manual page
# (packaging/vq7310-upgrade.<language>.1).
set(VQ7310_LANGUAGES de)

# Debian's Qt 6 linguist tools (qt6-l10n-tools) lie in Qt's own folder of programs, beside any
# of Qt 5 on the path.
find_program(VQ7310_LUPDATE lupdate HINTS /usr/lib/qt6/bin REQUIRED)
find_program(VQ7310_LRELEASE lrelease HINTS /usr/lib/qt6/bin REQUIRED)

# Where the marked texts are, and how lupdate reads them: USER_TEXT is taken for Qt's
# QT_TRANSLATE_NOOP (a context, then the English text).
set(VQ7310_TEXT_SOURCES
  ${PROJECT_SOURCE_DIR}/app ${PROJECT_SOURCE_DIR}/discovery ${PROJECT_SOURCE_DIR}/link
  ${PROJECT_SOURCE_DIR}/platform ${PROJECT_SOURCE_DIR}/upgrade ${PROJECT_SOURCE_DIR}/wizard)
# The sources include their headers by paths from the top of the tree.
set(VQ7310_LUPDATE_OPTIONS -silent -locations absolute -source-language en
  -I ${PROJECT_SOURCE_DIR} -tr-function-alias QT_TRANSLATE_NOOP+=USER_TEXT)

set(VQ7310_CATALOG_SOURCES)
foreach(vq7310_language ${VQ7310_LANGUAGES})
  list(APPEND VQ7310_CATALOG_SOURCES
    ${PROJECT_SOURCE_DIR}/resources/translations/vq7310-upgrade_${vq7310_language}.ts)
endforeach()

add_custom_target(update_translations
  COMMAND ${VQ7310_LUPDATE} ${VQ7310_LUPDATE_OPTIONS} -no-obsolete ${VQ7310_TEXT_SOURCES}
    -ts ${VQ7310_CATALOG_SOURCES}
  COMMENT "Bringing the catalogs up to date with the texts of the code"
  VERBATIM)

# The check that a shipped catalog lacks no text: lupdate over the code into a copy of each
# catalog, then every entry translated and finished, with its conversions and line breaks
# kept; and each language's help pages, desktop entry lines and manual page there.
find_program(VQ7310_PYTHON python3 HINTS /usr/bin REQUIRED)
list(TRANSFORM VQ7310_LUPDATE_OPTIONS PREPEND "--option=" OUTPUT_VARIABLE vq7310_check_options)
set(VQ7310_TRANSLATION_CHECK ${VQ7310_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/check-translations.py
  --lupdate ${VQ7310_LUPDATE} --root ${PROJECT_SOURCE_DIR} ${vq7310_check_options}
  --sources ${VQ7310_TEXT_SOURCES} --catalogs ${VQ7310_CATALOG_SOURCES})

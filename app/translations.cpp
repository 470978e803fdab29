/*
 * Keeps the current language and the two catalogs that go with it as state of the whole program.
 * UseLanguage loads a program catalog from the resources, swaps it in behind the text lookup,
 * records the language and then has InstallQtCatalog follow it. Qt's catalog and the help paths
 * are both derived from that recorded language. A program catalog that is not shipped or fails to
 * load leaves everything in English.
 */
#include "app/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <string>
#include <vector>

#include "platform/translation.h"
#include "platform/user_language.h"

namespace {

constexpr char kSourceLanguage[] = "en";
constexpr char kCatalogFolder[] = ":/i18n";
constexpr char kCatalogPrefix[] = "vq7310-upgrade_";
constexpr char kCatalogSuffix[] = ".qm";
// Qt's catalog of the texts of its own widgets and dialogs.
constexpr char kQtCatalogPrefix[] = "qtbase_";

// Differs from "en" only while g_programCatalog holds a loaded catalog; UseLanguage changes the
// two together.
QString g_language = QString::fromLatin1(kSourceLanguage);
// The program's catalog, which the text lookup reads from any thread. It is replaced only
// while no lookup is installed (SetTextLookup waits for a lookup under way), so no lookup
// ever reads one that is going.
std::unique_ptr<QTranslator> g_programCatalog;
std::unique_ptr<QTranslator> g_qtCatalog;

// Uses g_programCatalog without a null check, so it may be installed only while a catalog is held.
// A text the catalog lacks comes back empty: the result is then false and `translated` stays as it
// was.
bool LookUp(const char* english, std::string& translated) {
  const QString text = g_programCatalog->translate(kTextContext, english);
  if (text.isEmpty()) {
    return false;
  }
  translated = text.toStdString();
  return true;
}

}  // namespace

void InstallQtCatalog() {
  if (QCoreApplication::instance() == nullptr) {
    return;
  }
  if (g_qtCatalog != nullptr) {
    QCoreApplication::removeTranslator(g_qtCatalog.get());
    g_qtCatalog.reset();
  }
  if (g_language == QLatin1String(kSourceLanguage)) {
    return;
  }
  // The application does not take ownership of a translator, so g_qtCatalog keeps it alive. If
  // loading or installing fails, the local pointer frees it and Qt's own texts stay untranslated,
  // while g_language is unchanged.
  auto catalog = std::make_unique<QTranslator>();
  if (catalog->load(QLatin1String(kQtCatalogPrefix) + g_language,
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(catalog.get())) {
    g_qtCatalog = std::move(catalog);
  }
}

QStringList ShippedLanguages() {
  QStringList languages;
  const QStringList catalogs = QDir(QString::fromLatin1(kCatalogFolder))
                                   .entryList({QLatin1String(kCatalogPrefix) + QLatin1Char('*') +
                                               QLatin1String(kCatalogSuffix)},
                                              QDir::Files, QDir::Name);
  for (const QString& catalog : catalogs) {
    // sizeof counts the closing null, hence the - 1. For "vq7310-upgrade_de.qm", mid(15) gives
    // "de.qm" and chopped(3) leaves "de".
    languages << catalog.mid(static_cast<qsizetype>(sizeof kCatalogPrefix - 1))
                     .chopped(static_cast<qsizetype>(sizeof kCatalogSuffix - 1));
  }
  return languages;
}

QString UseLanguage(const QString& language) {
  std::unique_ptr<QTranslator> catalog;
  if (language != QLatin1String(kSourceLanguage) && ShippedLanguages().contains(language)) {
    catalog = std::make_unique<QTranslator>();
    if (!catalog->load(QLatin1String(kCatalogPrefix) + language,
                       QString::fromLatin1(kCatalogFolder))) {
      catalog.reset();
    }
  }
  SetTextLookup(nullptr);
  g_programCatalog = std::move(catalog);
  if (g_programCatalog != nullptr) {
    SetTextLookup(LookUp);
    g_language = language;
  } else {
    g_language = QString::fromLatin1(kSourceLanguage);
  }
  // Must come after g_language is set, since it picks Qt's catalog by it.
  InstallQtCatalog();
  return g_language;
}

QString EnvironmentLanguage() {
  std::vector<std::string> shipped;
  for (const QString& language : ShippedLanguages()) {
    shipped.push_back(language.toStdString());
  }
  return QString::fromStdString(
      ChooseLanguage(WantedLanguages(ProcessLocaleEnvironment()), shipped));
}

QString ProgramLanguage() {
  return g_language;
}

QString LocalizedHelpPath(const char* englishPath) {
  const QString english = QString::fromLatin1(englishPath);
  if (g_language == QLatin1String(kSourceLanguage)) {
    return english;
  }
  const QFileInfo page(english);
  // With "de", ":/help/index.html" becomes ":/help/de/index.html".
  const QString translated =
      page.path() + QLatin1Char('/') + g_language + QLatin1Char('/') + page.fileName();
  return QFile::exists(translated) ? translated : english;
}

QString UiText(const char* english) {
  return QString::fromUtf8(Translate(english));
}

/*
 * Builds a new icon on each call, putting every path through one existence check so that missing
 * pictures are left out.
 */
#include "app/pictures.h"

#include <QFile>
#include <QString>
#include <cstdio>

#include "app/app_texts.h"

namespace {

// Adds the file to the icon when it exists; returns whether it did.
bool AddIfThere(QIcon& icon, const char* path) {
  const QString name = QString::fromLatin1(path);
  // QIcon::addFile can leave an icon non-null even when the file is missing, so callers testing
  // isNull rely on this check.
  if (!QFile::exists(name)) {
    return false;
  }
  icon.addFile(name);
  return true;
}

}  // namespace

QIcon ProgramIcon() {
  QIcon icon;
  AddIfThere(icon, kIconSmallPath);
  AddIfThere(icon, kIconPath);
  return icon;
}

QIcon StatusPicture(int index) {
  if (index < 0 || index >= kStatusPictureCount) {
    return {};
  }
  char path[64] = {};
  std::snprintf(path, sizeof path, kStatusPicturePathFormat, index);
  QIcon icon;
  // The single-density picture is required: without it the result is null, even if the double one
  // exists.
  if (!AddIfThere(icon, path)) {
    return {};
  }
  std::snprintf(path, sizeof path, kStatusPictureDoublePathFormat, index);
  // Optional: without it the icon keeps just the single-density picture.
  AddIfThere(icon, path);
  return icon;
}

/*
 * Proposes where save dialogs start: the documents folder when it exists as a directory, otherwise
 * the home folder.
 */
#include "views/uSavePath.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velnor {

QString DefaultSaveFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

QString DefaultSavePath(const QString& fileName) {
  // Any slash counts as a folder, so "out/a.pdf" comes back exactly as given.
  if (fileName.contains(QLatin1Char('/'))) return fileName;
  return QDir(DefaultSaveFolder()).filePath(fileName);
}

}  // namespace velnor

/*
 * Picks a command's icon from the desktop theme, else our bundled SVG, else an empty icon.
 */
#include "app/uIcons.h"

#include <QFile>

namespace velnor {

QIcon CommandIcon(const QString& name, const QString& themeName) {
  const QString own = QStringLiteral(":/icons/%1.svg").arg(name);
  QIcon fallback = QFile::exists(own) ? QIcon(own) : QIcon();
  if (themeName.isEmpty()) return fallback;
  return QIcon::fromTheme(themeName, fallback);
}

}  // namespace velnor

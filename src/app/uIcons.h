// Icons of the commands: the desktop's theme first, our own pictures where it has none.
#pragma once

#include <QIcon>

namespace velnor {

// name is our own icon's name (":/icons/<name>.svg"); themeName the freedesktop one.
QIcon CommandIcon(const QString& name, const QString& themeName);

}  // namespace velnor

/*
 * Keeps settings as strings in QSettings, either in the user's native settings location or in a
 * given INI file. The file is set to owner read and write on construction and again after every
 * Sync. The destructor calls Sync, so pending values reach the disk without an explicit call.
 * Reading a missing name gives the caller's default.
 */
#include "settings/qt/uQtFormStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace velnor {

namespace {

QString Key(const std::string& name) {
  return QString::fromStdString(name);
}

// The file holds connection settings: readable by its owner only, from its first byte on.
void KeepPrivate(const QString& fileName) {
  // Creating the empty file first lets the permissions be set before QSettings writes any value
  // into it. NewOnly keeps an existing file from being truncated, and mkpath makes missing
  // folders.
  if (!QFileInfo::exists(fileName)) {
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QFile file(fileName);
    file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  }
  QFile::setPermissions(fileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

TQtFormStorage::TQtFormStorage()
    : settings_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, "Velnor",
                                            "Velnor")) {
  KeepPrivate(settings_->fileName());
}

TQtFormStorage::TQtFormStorage(const std::string& fileName)
    : settings_(
          std::make_unique<QSettings>(QString::fromStdString(fileName), QSettings::IniFormat)) {
  KeepPrivate(settings_->fileName());
}

TQtFormStorage::~TQtFormStorage() {
  Sync();
}

std::string TQtFormStorage::ReadString(const std::string& name, const std::string& def) {
  QVariant value = settings_->value(Key(name));
  // Only an absent name gives the default; a stored empty value is valid and reads back as "".
  if (!value.isValid()) return def;
  // A hand-edited line such as "TestMode=21,22" reads back as a list; it is still one text.
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(",").toStdString();
  return value.toString().toStdString();
}

void TQtFormStorage::WriteString(const std::string& name, const std::string& value) {
  settings_->setValue(Key(name), QString::fromStdString(value));
}

bool TQtFormStorage::ValueExists(const std::string& name) {
  return settings_->contains(Key(name));
}

void TQtFormStorage::Sync() {
  settings_->sync();
  // Permissions are set again after writing, so the file that sync leaves on disk is owner-only
  // too.
  KeepPrivate(settings_->fileName());
}

std::string TQtFormStorage::FileName() const {
  return settings_->fileName().toStdString();
}

}  // namespace velnor

// The preview of a supplement of any other type: the desktop's icon of its file type.
#pragma once

#include <QIcon>

#include "views/rSupplementPreview.h"

namespace velnor {

class TISDocImage;

class TISDocUnknownPreview : public TISDocSupplementPreview {
  Q_OBJECT

 public:
  explicit TISDocUnknownPreview(QWidget* parent = nullptr);

  void SupplementChanged() override;
  TISDocImage* Image() const { return Image_; }
  // The name of the MIME type the icon was chosen for.
  const QString& MimeTypeName() const { return mimeType_; }

 private:
  TISDocImage* Image_ = nullptr;
  QString mimeType_;
};

// The icon the desktop shows for a file of that name and content; our own generic one when the
// icon theme has none.
QIcon FileTypeIcon(const QString& fileName, const QByteArray& head, QString* mimeType = nullptr);

}  // namespace velnor

// The preview of a picture supplement: the picture at its own size, centred, in a scroll area.
#pragma once

#include "views/rSupplementPreview.h"

class QScrollArea;

namespace velnor {

class TISDocImage;

class TISDocPicturePreview : public TISDocSupplementPreview {
  Q_OBJECT

 public:
  explicit TISDocPicturePreview(QWidget* parent = nullptr);

  void SupplementChanged() override;
  TISDocImage* Image() const { return Image_; }

 private:
  QScrollArea* sbImage_ = nullptr;
  TISDocImage* Image_ = nullptr;
};

// The decoder format for a picture name ("png", "jpeg", "tiff"...), empty when none is known.
QByteArray PictureFormatFor(const std::string& fileName);

}  // namespace velnor

/*
 * Shows a picture supplement at its natural size, centred in a scroll area. The base class's
 * ReadForDisplay supplies the bytes. QImageReader decodes them, with a format hint taken from the
 * name's suffix. When reading fails, the base hides the scroll area; when decoding fails, it is
 * hidden here and the reader's error text is shown instead.
 */
#include "views/rPicturePreview.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QScrollArea>
#include <QVBoxLayout>

#include "settings/uFunc.h"
#include "views/uImage.h"
#include "views/uQtText.h"

namespace velnor {

// Maps the lower-cased suffix of the name part to a Qt format name. For example, "#ef=scan.JPG"
// gives "scan.JPG", then "jpg", then "jpeg". Any other or missing suffix gives an empty hint, and
// the reader then guesses from the content.
QByteArray PictureFormatFor(const std::string& fileName) {
  const QString suffix = QFileInfo(Q(SupplementNamePart(fileName))).suffix().toLower();
  if (suffix == "jpg" || suffix == "jpeg") return "jpeg";
  if (suffix == "tif" || suffix == "tiff") return "tiff";
  if (suffix == "bmp" || suffix == "gif" || suffix == "png") return suffix.toLatin1();
  return {};
}

TISDocPicturePreview::TISDocPicturePreview(QWidget* parent) : TISDocSupplementPreview(parent) {
  auto* layout = new QVBoxLayout(pnPreview());
  layout->setContentsMargins(0, 0, 0, 0);
  sbImage_ = new QScrollArea(pnPreview());
  sbImage_->setObjectName("sbImage");
  sbImage_->setFrameShape(QFrame::NoFrame);
  sbImage_->setWidgetResizable(true);
  sbImage_->setAlignment(Qt::AlignCenter);
  sbImage_->setBackgroundRole(QPalette::Base);
  // Created without a parent; setWidget below makes the scroll area its owner.
  Image_ = new TISDocImage;
  Image_->setObjectName("Image");
  Image_->SetCenter(true);
  sbImage_->setWidget(Image_);
  layout->addWidget(sbImage_);
  connect(Image_, &TISDocImage::doubleClicked, this, [this] { ContentDoubleClicked(); });
}

void TISDocPicturePreview::SupplementChanged() {
  QByteArray bytes;
  if (!ReadForDisplay(sbImage_, bytes)) {
    Image_->SetPicture({});
    return;
  }
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  // The name picks the decoder; a picture whose content says otherwise is still read.
  QImageReader reader(&buffer, PictureFormatFor(Supplement()->FileName()));
  reader.setDecideFormatFromContent(true);
  // Applies the orientation stored in the picture's metadata before the image is returned.
  reader.setAutoTransform(true);
  const QImage image = reader.read();
  if (image.isNull()) {
    sbImage_->hide();
    Image_->SetPicture({});
    SetPreviewMessage(Q(FormatText(Translate("Obrázek \"%s\" nelze zobrazit: %s"),
                                   {SupplementNamePart(Supplement()->FileName()),
                                    S(reader.errorString())})));
    return;
  }
  Image_->SetPicture(QPixmap::fromImage(image));
  // A picture larger than the area is scrolled, not cut off.
  Image_->setMinimumSize(Image_->sizeHint());
  sbImage_->show();
}

}  // namespace velnor

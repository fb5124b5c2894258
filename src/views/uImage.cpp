/*
 * Draws a picture in a widget, optionally stretched, fitted or centred, inside a frame line. Every
 * setter stores its value and calls PictureChanged, which resizes the widget to the picture when
 * auto-size is on, recomputes whether the widget can paint opaquely, and asks for a new layout and
 * repaint. DestRect is the one place where the picture's rectangle is worked out; painting and the
 * opacity check both use it.
 */
#include "views/uImage.h"

#include <QMouseEvent>
#include <QPainter>

static void InitIconResource() { Q_INIT_RESOURCE(icons); }

namespace velnor {

void EnsureIconResources() {
  // The static local is initialised only on the first call, so the resource is registered once
  // however often this runs.
  static const bool done = (InitIconResource(), true);
  (void)done;
}

TISDocImage::TISDocImage(QWidget* parent) : QWidget(parent) { resize(105, 105); }

void TISDocImage::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  PictureChanged();
}

void TISDocImage::SetCenter(bool value) {
  center_ = value;
  PictureChanged();
}
void TISDocImage::SetStretch(bool value) {
  stretch_ = value;
  PictureChanged();
}
void TISDocImage::SetProportional(bool value) {
  proportional_ = value;
  PictureChanged();
}
void TISDocImage::SetTransparent(bool value) {
  transparent_ = value;
  PictureChanged();
}
void TISDocImage::SetAutoSize(bool value) {
  autoSize_ = value;
  PictureChanged();
}
void TISDocImage::SetFrameColor(const QColor& value) {
  frameColor_ = value;
  PictureChanged();
}
void TISDocImage::SetFrameWidth(int value) {
  // Negative widths become 0, which paintEvent treats as no frame.
  frameWidth_ = std::max(0, value);
  PictureChanged();
}

void TISDocImage::PictureChanged() {
  // The widget takes the bare picture size, without the frame that sizeHint adds.
  if (autoSize_ && !picture_.isNull()) resize(picture_.size());
  UpdateOpacity();
  updateGeometry();
  update();
}

void TISDocImage::UpdateOpacity() {
  // Saves painting the parent, but only where nothing of it would show.
  const bool opaque = !transparent_ && !picture_.hasAlphaChannel() && !picture_.isNull() &&
                      DestRect().contains(rect());
  setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

void TISDocImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  UpdateOpacity();
}

QRect TISDocImage::DestRect(const QSize& client) const {
  const int cw = client.width();
  const int ch = client.height();
  int w = picture_.isNull() ? 0 : picture_.width();
  int h = picture_.isNull() ? 0 : picture_.height();
  // Stretch always fills the client; proportional alone only shrinks a picture larger than the
  // client and never enlarges a small one.
  if (stretch_ || (proportional_ && (w > cw || h > ch))) {
    if (proportional_ && w > 0 && h > 0) {
      const double ratio = static_cast<double>(w) / h;
      // A wide picture is fitted to the width first and falls back to the height if it is then too
      // tall: 300x100 in 200x50 gives ratio 3, then 200x66, and since 66 > 50 the result is
      // 150x50.
      if (w > h) {
        w = cw;
        h = static_cast<int>(cw / ratio);
        if (h > ch) {
          h = ch;
          w = static_cast<int>(ch * ratio);
        }
      } else {
        h = ch;
        w = static_cast<int>(ch * ratio);
        if (w > cw) {
          w = cw;
          h = static_cast<int>(cw / ratio);
        }
      }
    } else {
      w = cw;
      h = ch;
    }
  }
  QRect r(0, 0, w, h);
  // Integer halves of the spare room; a picture larger than the client gets negative offsets and
  // is cut off equally on both sides.
  if (center_) r.translate((cw - w) / 2, (ch - h) / 2);
  return r;
}

QSize TISDocImage::sizeHint() const {
  if (picture_.isNull()) return {105, 105};
  return picture_.size() + QSize(4 * frameWidth_, 4 * frameWidth_);
}

void TISDocImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect dest = DestRect();
  if (frameWidth_ > 0) {
    painter.setPen(QPen(frameColor_, frameWidth_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // With a frame, the white brush fills the rectangle under the picture, so transparent parts of
    // it show white.
    painter.setBrush(Qt::white);
    // The line runs just outside the picture.
    const double half = frameWidth_ / 2.0;
    painter.drawRect(QRectF(dest).adjusted(-half, -half, half, half));
  }
  if (!picture_.isNull()) painter.drawPixmap(dest, picture_);
}

void TISDocImage::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only a left-button double click emits the signal; the base class still gets every double
  // click.
  if (event->button() == Qt::LeftButton) emit doubleClicked();
  QWidget::mouseDoubleClickEvent(event);
}

}  // namespace velnor

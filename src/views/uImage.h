// The picture control of the supplement previews: draws a picture inside a frame line, at its
// own size or fitted, optionally centred.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace velnor {

// Our own pictures live in a resource of a static library: nothing pulls them in by itself.
void EnsureIconResources();

class TISDocImage : public QWidget {
  Q_OBJECT

 public:
  explicit TISDocImage(QWidget* parent = nullptr);

  const QPixmap& Picture() const { return picture_; }
  void SetPicture(const QPixmap& picture);
  bool Center() const { return center_; }
  void SetCenter(bool value);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool value);
  bool Proportional() const { return proportional_; }
  void SetProportional(bool value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  QColor FrameColor() const { return frameColor_; }
  void SetFrameColor(const QColor& value);
  int FrameWidth() const { return frameWidth_; }
  void SetFrameWidth(int value);

  // Where the picture goes in a client area of the given size.
  QRect DestRect(const QSize& client) const;
  QRect DestRect() const { return DestRect(size()); }

  // The picture's size with its frame line (scroll areas size the control by it).
  QSize sizeHint() const override;

 signals:
  void doubleClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PictureChanged();
  // Opaque only while the picture covers the whole control; follows every change of size.
  void UpdateOpacity();

  QPixmap picture_;
  bool center_ = false;
  bool stretch_ = false;
  bool proportional_ = false;
  bool transparent_ = false;
  bool autoSize_ = false;
  QColor frameColor_ = Qt::black;
  int frameWidth_ = 1;
};

}  // namespace velnor

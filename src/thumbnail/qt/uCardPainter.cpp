/*
 * Draws an invoice card into a square, transparent image: a portrait sheet with rounded corners, a
 * band across its top in the verdict's colour, then the supplier, number, amount and due date, and
 * faint rules filling the rest. The helpers in the anonymous namespace pick a locale and date form
 * from the language code, format the amount, and lay each text line down while moving a shared top
 * coordinate. Because of that shared coordinate, lines appear strictly in the order they are
 * drawn. A card whose document failed its check gets only a wrapped, translated message under the
 * band.
 */
#include "thumbnail/qt/uCardPainter.h"

#include <QDate>
#include <algorithm>
#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include "settings/uTranslate.h"

namespace velnor {

namespace {

// Translation of a message id, returned as a QString for drawing.
QString Tr(const char* id) { return QString::fromStdString(Translate(id)); }
// simplified() trims the text and collapses every run of whitespace, newlines included, into one
// space, so a field always draws as one line.
QString Q(const std::string& text) { return QString::fromStdString(text).simplified(); }

// Any code other than en or sk falls back to Czech, so an empty or unknown language still gets a
// definite number format.
QLocale LocaleOf(const QString& language) {
  if (language == QLatin1String("en")) return QLocale(QLocale::English, QLocale::UnitedKingdom);
  if (language == QLatin1String("sk")) return QLocale(QLocale::Slovak, QLocale::Slovakia);
  return QLocale(QLocale::Czech, QLocale::CzechRepublic);
}

QString AmountLine(const TInvoiceCard& card, const QLocale& locale) {
  if (card.amount.empty()) return {};
  bool ok = false;
  const double value = QString::fromStdString(card.amount).trimmed().toDouble(&ok);
  const QString amount = ok ? locale.toString(value, 'f', 2) : Q(card.amount);
  return card.currency.empty() ? amount : amount + QChar(0x00A0) + Q(card.currency);
}

// One line of text in the rectangle's width, in a smaller size down to minPixels when it does not
// fit, elided at the end when even that does not; moves the top down.
void Line(QPainter& painter, const QString& text, QFont font, int minPixels, const QColor& color, int left,
          int width, int& top) {
  if (text.isEmpty()) return;
  // Shrinks the font one pixel at a time while the text is too wide, but never below minPixels.
  // For example, a 16 px font with minPixels 12 stops at 12 even when the text still overflows,
  // and elision then cuts the end.
  while (font.pixelSize() > minPixels && QFontMetrics(font).horizontalAdvance(text) > width)
    font.setPixelSize(font.pixelSize() - 1);
  painter.setFont(font);
  painter.setPen(color);
  const QFontMetrics metrics(font);
  painter.drawText(QRect(left, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(text, Qt::ElideRight, width));
  // The next line starts a fifth of a line height lower than the usual line pitch, e.g. a 20 px
  // line height moves top by 24.
  top += metrics.height() + metrics.height() / 5;
}

// English gets a day, month-abbreviation, year form; every other language gets the numeric form
// with dots.
QString DateText(const QDate& date, const QString& language) {
  return date.toString(language == QLatin1String("en") ? QStringLiteral("d MMM yyyy") : QStringLiteral("d. M. yyyy"));
}

}  // namespace

// Unsigned, and any value the switch does not name, ends in grey.
QColor CardVerdictColor(TCardVerdict verdict) {
  switch (verdict) {
    case TCardVerdict::Valid: return QColor(75, 189, 24);
    case TCardVerdict::Warning: return QColor(219, 116, 19);
    case TCardVerdict::Invalid: return QColor(254, 54, 38);
    case TCardVerdict::Unsigned: break;
  }
  return QColor(170, 170, 170);
}

QImage PaintInvoiceCard(const TInvoiceCard& card, int size, const QString& language) {
  // Clamped to 16..1024, the same range the command line accepts, so the sheet geometry below
  // always has room.
  size = std::clamp(size, 16, 1024);
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  // A sheet in portrait, as the paper the invoice stands for.
  const int height = size - 2;
  // The sheet is three quarters as wide as it is tall and is centred horizontally. For example,
  // size 256 gives a height of 254, a width of 190 and a left edge at 33.
  const int width = height * 3 / 4;
  const QRectF sheet((size - width) / 2.0, 1, width, height);
  const qreal radius = size / 40.0;
  QPainterPath outline;
  outline.addRoundedRect(sheet, radius, radius);
  painter.fillPath(outline, Qt::white);
  painter.setPen(QPen(QColor(120, 120, 120), std::max(1.0, size / 128.0)));
  painter.drawPath(outline);

  const qreal band = height / 8.0;
  QPainterPath top;
  top.addRect(QRectF(sheet.left(), sheet.top(), sheet.width(), band));
  // Intersecting the band with the outline gives the band the sheet's rounded top corners. At size
  // 256 the band is 254 / 8 = 31.75 px high.
  painter.fillPath(top.intersected(outline), CardVerdictColor(card.verdict));

  // The margin is at least 2 px. At size 256 it is 190 / 14 = 13, which leaves 164 px of text
  // width.
  const int margin = std::max(2, width / 14);
  const int left = static_cast<int>(sheet.left()) + margin;
  const int textWidth = width - 2 * margin;
  int y = static_cast<int>(sheet.top() + band) + margin;
  QFont base(QStringLiteral("DejaVu Sans"));
  // Font sizes scale with the image but have floors of 6 and 7 px. At size 256 the base is 16 px
  // and the large font 23 px.
  base.setPixelSize(std::max(6, size / 16));
  QFont bold = base;
  bold.setBold(true);
  QFont large = bold;
  large.setPixelSize(std::max(7, size / 11));
  const QColor ink(20, 20, 20);
  const QColor grey(90, 90, 90);

  // A card that failed its check has empty fields, so only the message is drawn, wrapped into the
  // space between the band and the bottom margin. No rules follow it.
  if (!card.checked) {
    painter.setFont(bold);
    painter.setPen(ink);
    painter.drawText(QRect(left, y, textWidth, static_cast<int>(sheet.bottom()) - y - margin),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     Tr("Doklad nevyhověl kontrole formální správnosti."));
    return image;
  }
  const QLocale locale = LocaleOf(language);
  // The smallest size any line may shrink to, e.g. 16 * 4 / 5 = 12 px at size 256.
  const int small = std::max(6, base.pixelSize() * 4 / 5);
  Line(painter, Q(card.supplier), bold, small, ink, left, textWidth, y);
  Line(painter, Q(card.number), base, small, grey, left, textWidth, y);
  // An extra half base size of space sets the amount apart from the supplier and number above it.
  y += base.pixelSize() / 2;
  Line(painter, AmountLine(card, locale), large, small, ink, left, textWidth, y);
  // Only a date that parses as ISO yyyy-mm-dd draws the label and the date. An empty or malformed
  // text leaves both out.
  if (const QDate due = QDate::fromString(QString::fromStdString(card.dueDate), Qt::ISODate); due.isValid()) {
    QFont label = base;
    label.setPixelSize(small);
    Line(painter, Tr("Splatnost"), label, small, grey, left, textWidth, y);
    Line(painter, DateText(due, language), bold, small, ink, left, textWidth, y);
  }
  // Faint lines below: the rest of the page, as a reminder of what a card stands for.
  painter.setPen(QPen(QColor(225, 225, 225), std::max(1.0, size / 96.0)));
  // Rules start a margin below the last text and repeat every size / 20 px (at least 3) until a
  // margin above the sheet's bottom. When the text reaches that far, none are drawn.
  for (int line = y + margin; line < sheet.bottom() - margin; line += std::max(3, size / 20))
    painter.drawLine(left, line, left + textWidth, line);
  return image;
}

}  // namespace velnor

// The thumbnail of an invoice: a small sheet of paper with the band of its verdict colour on top.
#pragma once

#include <QImage>
#include <QString>

#include "thumbnail/uInvoiceCard.h"

namespace velnor {

// A square image of size × size pixels (transparent around the sheet); numbers and dates in
// the form of the language (cs, en, sk).
QImage PaintInvoiceCard(const TInvoiceCard& card, int size, const QString& language);

// The band's colour for the verdict: the window's status colours, grey for no signature.
QColor CardVerdictColor(TCardVerdict verdict);

}  // namespace velnor

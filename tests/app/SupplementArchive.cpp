/*
 * Builds supplement-test inputs in memory: Base64 SHA-256 digests, generated PNG, JPEG and PDF
 * content, and zip archives holding a generated invoice whose supplement list declares the given
 * files. The image and PDF makers render with Qt painting into a QBuffer over a byte array and
 * return those bytes as a std::string. Archive puts such content into the zip under each
 * supplement's entry name, beside the invoice stored as faktura.isdoc.
 */
#include "app/SupplementArchive.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "support/InvoiceBuilder.h"

namespace velnor::test {

std::string Sha256(const std::string& content) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest);
  unsigned char text[64] = {};
  // A 32-byte digest encodes to 44 characters (11 groups of 3 bytes, 4 characters each), so the
  // 64-byte buffer holds them and the terminator; only the returned length is copied, which leaves
  // the terminator out.
  const int length = EVP_EncodeBlock(text, digest, SHA256_DIGEST_LENGTH);
  return std::string(reinterpret_cast<char*>(text), static_cast<size_t>(length));
}

namespace {
std::string Encode(const QImage& image, const char* format, int quality = -1) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A quality of -1 leaves the image library's default, which is what PNG uses here.
  image.save(&buffer, format, quality);
  return bytes.toStdString();
}
}  // namespace

std::string Png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  return Encode(image, "PNG");
}

std::string Jpeg(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter painter(&image);
  // The seed picks the background hue, so different seeds give different pictures: seed 3 gives
  // hue 120. The 200 small rectangles add detail, so the JPEG is not a single flat colour.
  painter.fillRect(image.rect(), QColor::fromHsv(seed * 40 % 360, 120, 230));
  for (int i = 0; i < 200; ++i)
    painter.fillRect((i * 97 + seed) % width, (i * 61) % height, width / 30, height / 50,
                     QColor::fromHsv(i % 360, 200, 150));
  painter.end();
  return Encode(image, "JPEG", 85);
}

std::string Pdf(int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter(&writer);
  for (int page = 0; page < pages; ++page) {
    // The writer already starts on its first page, so a new page is begun only before the second
    // and later ones; otherwise the PDF would open with a blank page.
    if (page) writer.newPage();
    painter.fillRect(QRect(0, 0, writer.width(), writer.height()), Qt::blue);
    painter.setPen(Qt::white);
    painter.drawText(200, 400, QStringLiteral("Strana %1").arg(page + 1));
  }
  painter.end();
  return bytes.toStdString();
}

std::string Archive(const TempDir& dir, const std::string& name, const std::vector<Supplement>& supplements) {
  std::string list = "<SupplementsList>";
  for (const auto& s : supplements) {
    // An empty digest is replaced by the real one of the content; a given digest is written as it
    // stands, whether it matches or not.
    list += std::string("<Supplement") + (s.preview ? " preview=\"true\"" : "") + "><Filename>" + s.declared +
            "</Filename><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/><DigestValue>" +
            (s.digest.empty() ? Sha256(s.content) : s.digest) + "</DigestValue></Supplement>";
  }
  list += "</SupplementsList>";
  std::string xml = BuildInvoice(InvoiceSpec{});
  // The supplement list goes in just before the supplier party element of the generated invoice.
  xml.insert(xml.find("<AccountingSupplierParty"), list);
  ZipItems items = {{"faktura.isdoc", xml}};
  for (const auto& s : supplements) {
    // A supplement without an entry stays declared in the list but has no file in the archive.
    if (!s.entry.empty()) items.push_back({s.entry, s.content});
  }
  const std::string path = dir.File(name);
  WriteZip(path, items);
  return path;
}

}  // namespace velnor::test

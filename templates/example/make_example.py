#!/usr/bin/env python3
"""Writes the example invoice archive velnor-example.isdocx.

The archive holds an ISDOC 5.3 invoice (seven lines at 21 % and 12 %, bank transfer) and the
two supplements it declares with their SHA-256 digests: a small PNG stamp and a one-page PDF
delivery note with the PDF marked as the document's preview. Everything is computed here, in
whole hundredths, so the invoice passes the schema and the business rules of its version.

Usage: make_example.py OUTPUT.isdocx [FONT.ttf]   (DejaVu Sans by default)
       make_example.py --delivery-note-text      (the delivery note's lines of text)
"""

import base64
import hashlib
import math
import struct
import sys
import zipfile
import zlib
from decimal import ROUND_HALF_UP, Decimal
from pathlib import Path
from xml.sax.saxutils import escape

SHA256 = "http://www.w3.org/2001/04/xmlenc#sha256"
INVOICE_NAME = "velnor-example.isdoc"
PNG_NAME = "razitko.png"
PDF_NAME = "dodaci-list.pdf"
# A fixed archive time keeps the output the same from build to build.
ZIP_TIME = (2026, 12, 10, 9, 30, 0)

ISSUE_DATE = "2026-12-10"
TAX_POINT_DATE = "2026-12-09"
DUE_DATE = "2026-12-24"
INVOICE_ID = "FV-2026-0412"
VARIABLE_SYMBOL = "20260412"
ORDER = ("OP-2026-0388", "OBJ-118/2026", "2026-12-02")
DELIVERY_NOTE = ("DL-2026-0412", "2026-12-09")

# (description, seller's code, quantity, unit, unit price, VAT %, with store batch)
LINES = [
    ("Kancelářská židle ERGO Plus, černá", "ZID-ERGO-01", "2", "ks", "3490.00", 21, False),
    ("Papír kancelářský A4, 80 g/m², 500 listů", "PAP-A4-80", "20", "bal", "119.00", 21, False),
    ("Toner do laserové tiskárny, černý", "TON-LJ-85A", "3", "ks", "1890.00", 21, False),
    ("Montáž a seřízení kancelářského nábytku", "SLU-MONTAZ", "2.5", "hod", "650.00", 21, False),
    ("Káva zrnková Espresso 1 kg", "KAV-ESP-1KG", "4", "ks", "429.00", 12, True),
    ("Minerální voda neperlivá 1,5 l (balení 6 ks)", "VOD-NEP-6", "10", "bal", "84.90", 12, False),
    ("Doprava zboží, Brno a okolí", "SLU-DOPRAVA", "1", "ks", "350.00", 21, False),
]

CENT = Decimal("0.01")


def money(value):
    return str(value.quantize(CENT, ROUND_HALF_UP))


def company_id(first7):
    """An eight-digit company number with its check digit (weights 8 to 2, modulo 11)."""
    total = sum(int(d) * w for d, w in zip(first7, range(8, 1, -1)))
    return first7 + str((11 - total % 11) % 10)


def czech_iban(bank_code, account):
    bban = bank_code + "000000" + account.rjust(10, "0")
    number = int(bban + "123500")  # C=12, Z=35, then 00
    return "CZ%02d%s" % (98 - number % 97, bban)


SUPPLIER = {
    "name": "Kancelářské potřeby Morava s.r.o.",
    "id": company_id("2748315"),
    "street": "Cejl", "number": "62", "city": "Brno", "zip": "602 00",
    "register": ("Krajského soudu v Brně", "oddíl C, vložka 51234", "2009-04-15"),
    "contact": ("Jana Dvořáková", "+420 541 234 567", "fakturace@kp-morava.example"),
}
CUSTOMER = {
    "name": "Pekárna U Mlýna s.r.o.",
    "id": company_id("0518842"),
    "street": "Mlýnská", "number": "8", "city": "Kuřim", "zip": "664 34",
    "register": None,
    "contact": ("Petr Svoboda", "+420 606 111 222", "nakup@pekarna-umlyna.example"),
}
BANK = ("2701234562", "2010", "Fio banka, a.s.", "FIOBCZPP")


class Xml:
    def __init__(self):
        self.parts = []
        self.depth = 0

    def open(self, name, attrs=""):
        self.parts.append("  " * self.depth + "<%s%s>" % (name, attrs))
        self.depth += 1

    def close(self, name):
        self.depth -= 1
        self.parts.append("  " * self.depth + "</%s>" % name)

    def el(self, name, value, attrs=""):
        self.parts.append("  " * self.depth + "<%s%s>%s</%s>" % (name, attrs, escape(str(value)), name))

    def text(self):
        return "\n".join(self.parts) + "\n"


def party(x, role, p):
    x.open(role)
    x.open("Party")
    x.open("PartyIdentification")
    x.el("ID", p["id"])
    x.close("PartyIdentification")
    x.open("PartyName")
    x.el("Name", p["name"])
    x.close("PartyName")
    x.open("PostalAddress")
    x.el("StreetName", p["street"])
    x.el("BuildingNumber", p["number"])
    x.el("CityName", p["city"])
    x.el("PostalZone", p["zip"])
    x.open("Country")
    x.el("IdentificationCode", "CZ")
    x.el("Name", "Česká republika")
    x.close("Country")
    x.close("PostalAddress")
    x.open("PartyTaxScheme")
    x.el("CompanyID", "CZ" + p["id"])
    x.el("TaxScheme", "VAT")
    x.close("PartyTaxScheme")
    if p["register"]:
        x.open("RegisterIdentification")
        x.el("RegisterKeptAt", p["register"][0])
        x.el("RegisterFileRef", p["register"][1])
        x.el("RegisterDate", p["register"][2])
        x.close("RegisterIdentification")
    x.open("Contact")
    x.el("Name", p["contact"][0])
    x.el("Telephone", p["contact"][1])
    x.el("ElectronicMail", p["contact"][2])
    x.close("Contact")
    x.close("Party")
    x.close(role)


def tax_category(x, name, percent, classified):
    x.open(name)
    x.el("Percent", percent)
    if classified:
        x.el("VATCalculationMethod", "0")
    x.el("VATApplicable", "true")
    x.close(name)


def invoice(supplements):
    x = Xml()
    x.parts.append('<?xml version="1.0" encoding="UTF-8"?>')
    x.open("Invoice", ' xmlns="http://isdoc.cz/namespace/invoice" version="5.3"')
    x.el("DocumentType", "1")
    x.el("ID", INVOICE_ID)
    x.el("UUID", "3F2A9C41-7B6D-4E8A-9C15-0D4E6A2B8F73")
    x.el("IssuingSystem", "Velnor – ukázkový doklad")
    x.el("IssueDate", ISSUE_DATE)
    x.el("TaxPointDate", TAX_POINT_DATE)
    x.el("VATApplicable", "true")
    x.el("ElectronicPossibilityAgreementReference", "Rámcová smlouva 2025/017, čl. 6")
    x.el("Note", "Děkujeme za Vaši objednávku. Zboží zůstává až do úplného zaplacení majetkem dodavatele.")
    x.open("OrderReferences")
    x.open("OrderReference")
    x.el("SalesOrderID", ORDER[0])
    x.el("ExternalOrderID", ORDER[1])
    x.el("IssueDate", ORDER[2])
    x.close("OrderReference")
    x.close("OrderReferences")
    x.open("DeliveryNoteReferences")
    x.open("DeliveryNoteReference")
    x.el("ID", DELIVERY_NOTE[0])
    x.el("IssueDate", DELIVERY_NOTE[1])
    x.close("DeliveryNoteReference")
    x.close("DeliveryNoteReferences")
    x.el("LocalCurrencyCode", "CZK")
    x.el("CurrRate", "1")
    x.el("RefCurrRate", "1")
    x.open("SupplementsList")
    for name, content, preview in supplements:
        x.open("Supplement", ' preview="true"' if preview else "")
        x.el("Filename", name)
        x.el("DigestMethod", "", ' Algorithm="%s"' % SHA256)
        x.el("DigestValue", base64.b64encode(hashlib.sha256(content).digest()).decode())
        x.close("Supplement")
    x.close("SupplementsList")
    party(x, "AccountingSupplierParty", SUPPLIER)
    party(x, "AccountingCustomerParty", CUSTOMER)

    by_rate = {}
    x.open("InvoiceLines")
    for number, (text, code, qty, unit, price, percent, batch) in enumerate(LINES, start=1):
        quantity, unit_price = Decimal(qty), Decimal(price)
        base = (quantity * unit_price).quantize(CENT, ROUND_HALF_UP)
        tax = (base * percent / 100).quantize(CENT, ROUND_HALF_UP)
        total = by_rate.setdefault(percent, [Decimal(0), Decimal(0)])
        total[0] += base
        total[1] += tax
        x.open("InvoiceLine")
        x.el("ID", number)
        x.open("OrderReference")
        x.el("SalesOrderID", ORDER[0])
        x.el("ExternalOrderID", ORDER[1])
        x.el("IssueDate", ORDER[2])
        x.el("LineID", number)
        x.close("OrderReference")
        x.open("DeliveryNoteReference")
        x.el("ID", DELIVERY_NOTE[0])
        x.el("IssueDate", DELIVERY_NOTE[1])
        x.el("LineID", number)
        x.close("DeliveryNoteReference")
        x.el("InvoicedQuantity", qty, ' unitCode="%s"' % unit)
        x.el("LineExtensionAmount", money(base))
        x.el("LineExtensionAmountTaxInclusive", money(base + tax))
        x.el("LineExtensionTaxAmount", money(tax))
        x.el("UnitPrice", money(unit_price))
        x.el("UnitPriceTaxInclusive", money(unit_price * (100 + percent) / 100))
        tax_category(x, "ClassifiedTaxCategory", percent, True)
        x.open("Item")
        x.el("Description", text)
        x.open("SellersItemIdentification")
        x.el("ID", code)
        x.close("SellersItemIdentification")
        if batch:
            x.open("StoreBatches")
            x.open("StoreBatch")
            x.el("Name", "K-2611")
            x.el("ExpirationDate", "2027-06-30")
            x.el("Quantity", qty, ' unitCode="%s"' % unit)
            x.el("BatchOrSerialNumber", "B")
            x.close("StoreBatch")
            x.close("StoreBatches")
        x.close("Item")
        x.close("InvoiceLine")
    x.close("InvoiceLines")

    zero = "0.00"
    x.open("TaxTotal")
    for percent in sorted(by_rate, reverse=True):
        base, tax = by_rate[percent]
        x.open("TaxSubTotal")
        x.el("TaxableAmount", money(base))
        x.el("TaxInclusiveAmount", money(base + tax))
        x.el("TaxAmount", money(tax))
        for name in ("AlreadyClaimedTaxableAmount", "AlreadyClaimedTaxAmount",
                     "AlreadyClaimedTaxInclusiveAmount"):
            x.el(name, zero)
        x.el("DifferenceTaxableAmount", money(base))
        x.el("DifferenceTaxAmount", money(tax))
        x.el("DifferenceTaxInclusiveAmount", money(base + tax))
        tax_category(x, "TaxCategory", percent, False)
        x.close("TaxSubTotal")
    total_base = sum(v[0] for v in by_rate.values())
    total_tax = sum(v[1] for v in by_rate.values())
    x.el("TaxAmount", money(total_tax))
    x.close("TaxTotal")

    gross = total_base + total_tax
    payable = gross.quantize(Decimal(1), ROUND_HALF_UP)  # paid in whole crowns
    x.open("LegalMonetaryTotal")
    x.el("TaxExclusiveAmount", money(total_base))
    x.el("TaxInclusiveAmount", money(gross))
    x.el("AlreadyClaimedTaxExclusiveAmount", zero)
    x.el("AlreadyClaimedTaxInclusiveAmount", zero)
    x.el("DifferenceTaxExclusiveAmount", money(total_base))
    x.el("DifferenceTaxInclusiveAmount", money(gross))
    x.el("PayableRoundingAmount", money(payable - gross))
    x.el("PaidDepositsAmount", zero)
    x.el("PayableAmount", money(payable))
    x.close("LegalMonetaryTotal")

    x.open("PaymentMeans")
    x.open("Payment")
    x.el("PaidAmount", money(payable))
    x.el("PaymentMeansCode", "42")
    x.open("Details")
    x.el("PaymentDueDate", DUE_DATE)
    x.el("ID", BANK[0])
    x.el("BankCode", BANK[1])
    x.el("Name", BANK[2])
    x.el("IBAN", czech_iban(BANK[1], BANK[0]))
    x.el("BIC", BANK[3])
    x.el("VariableSymbol", VARIABLE_SYMBOL)
    x.el("ConstantSymbol", "0308")
    x.close("Details")
    x.close("Payment")
    x.close("PaymentMeans")
    x.close("Invoice")
    return x.text().encode("utf-8")


# ----- The PNG stamp: a green disc with a white check mark, antialiased by supersampling. -----

def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def stamp_png(size=96):
    green, white = (46, 139, 87), (255, 255, 255)
    centre, radius = size / 2, size / 2 - 2
    check = [(0.28, 0.52), (0.44, 0.68), (0.74, 0.36)]
    check = [(cx * size, cy * size) for cx, cy in check]
    stroke = size * 0.075
    rows = []
    samples = [(i + 0.5) / 4 for i in range(4)]
    for y in range(size):
        row = bytearray([0])  # filter: none
        for x in range(size):
            disc = mark = 0
            for sy in samples:
                for sx in samples:
                    px, py = x + sx, y + sy
                    if math.hypot(px - centre, py - centre) <= radius:
                        disc += 1
                        if min(segment_distance(px, py, *check[0], *check[1]),
                               segment_distance(px, py, *check[1], *check[2])) <= stroke:
                            mark += 1
            n = len(samples) ** 2
            alpha = disc / n
            share = mark / disc if disc else 0
            rgb = [round(g + (w - g) * share) for g, w in zip(green, white)]
            row += bytes(rgb + [round(alpha * 255)])
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


# ----- The PDF delivery note: one A4 page of text, with a correct xref table. -----
#
# The text is set in a subset of DejaVu Sans embedded in the file (a CIDFontType2 font with
# glyph ids as character codes and a ToUnicode map), so every reader shows every Czech letter
# and text extraction gives the text back.

FONT_FILE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


class TrueType:
    """The parts of a TrueType font that embedding a subset needs."""

    def __init__(self, data):
        self.data = data
        count = struct.unpack(">H", data[4:6])[0]
        self.tables = {}
        for i in range(count):
            tag, _sum, offset, length = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
            self.tables[tag.decode("latin-1")] = data[offset:offset + length]
        head = self.tables["head"]
        self.units = struct.unpack(">H", head[18:20])[0]
        self.bbox = struct.unpack(">hhhh", head[36:44])
        long_loca = struct.unpack(">h", head[50:52])[0] == 1
        self.glyph_count = struct.unpack(">H", self.tables["maxp"][4:6])[0]
        loca = self.tables["loca"]
        if long_loca:
            self.loca = list(struct.unpack(">%dI" % (self.glyph_count + 1), loca[:4 * (self.glyph_count + 1)]))
        else:
            self.loca = [2 * v for v in struct.unpack(">%dH" % (self.glyph_count + 1), loca[:2 * (self.glyph_count + 1)])]
        hhea = self.tables["hhea"]
        self.ascent, self.descent = struct.unpack(">hh", hhea[4:8])
        metrics = struct.unpack(">H", hhea[34:36])[0]
        hmtx = self.tables["hmtx"]
        advances = [struct.unpack(">H", hmtx[4 * i:4 * i + 2])[0] for i in range(metrics)]
        self.advances = advances + [advances[-1]] * (self.glyph_count - metrics)
        self.cmap = self._unicode_cmap()

    def _unicode_cmap(self):
        cmap = self.tables["cmap"]
        count = struct.unpack(">H", cmap[2:4])[0]
        for i in range(count):
            platform, encoding, offset = struct.unpack(">HHI", cmap[4 + 8 * i:12 + 8 * i])
            if (platform, encoding) == (3, 1) and struct.unpack(">H", cmap[offset:offset + 2])[0] == 4:
                return self._format4(cmap[offset:])
        raise ValueError("no Unicode BMP character map in the font")

    @staticmethod
    def _format4(sub):
        segments = struct.unpack(">H", sub[6:8])[0] // 2
        words = lambda at: struct.unpack(">%dH" % segments, sub[at:at + 2 * segments])
        ends = words(14)
        starts = words(16 + 2 * segments)
        deltas = words(16 + 4 * segments)
        range_at = 16 + 6 * segments
        ranges = words(range_at)
        table = {}
        for i in range(segments):
            for code in range(starts[i], ends[i] + 1):
                if code == 0xFFFF:
                    continue
                if ranges[i] == 0:
                    glyph = (code + deltas[i]) & 0xFFFF
                else:
                    at = range_at + 2 * i + ranges[i] + 2 * (code - starts[i])
                    glyph = struct.unpack(">H", sub[at:at + 2])[0]
                    if glyph:
                        glyph = (glyph + deltas[i]) & 0xFFFF
                if glyph:
                    table[code] = glyph
        return table

    def glyph(self, gid):
        return self.tables["glyf"][self.loca[gid]:self.loca[gid + 1]]

    def components(self, gid):
        """The glyphs a composite glyph is built from."""
        data = self.glyph(gid)
        if len(data) < 10 or struct.unpack(">h", data[:2])[0] >= 0:
            return []
        found, at = [], 10
        while True:
            flags, component = struct.unpack(">HH", data[at:at + 4])
            found.append(component)
            at += 4 + (4 if flags & 0x0001 else 2)
            at += 2 if flags & 0x0008 else 4 if flags & 0x0040 else 8 if flags & 0x0080 else 0
            if not flags & 0x0020:
                return found

    def subset(self, gids):
        """The font with only the given glyphs' outlines (glyph ids stay the same)."""
        keep, todo = set(), [0] + sorted(gids)
        while todo:
            gid = todo.pop()
            if gid not in keep:
                keep.add(gid)
                todo += self.components(gid)
        glyf, loca = bytearray(), []
        for gid in range(self.glyph_count):
            loca.append(len(glyf))
            if gid in keep:
                glyf += self.glyph(gid)
                glyf += b"\0" * (-len(glyf) % 4)
        loca.append(len(glyf))
        head = bytearray(self.tables["head"])
        head[8:12] = b"\0\0\0\0"
        head[50:52] = struct.pack(">h", 1)
        tables = {"glyf": bytes(glyf), "loca": struct.pack(">%dI" % len(loca), *loca), "head": bytes(head)}
        for tag in ("hhea", "maxp", "hmtx", "cvt ", "fpgm", "prep"):
            if tag in self.tables:
                tables[tag] = self.tables[tag]
        return sfnt(tables)


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def sfnt(tables):
    tags = sorted(tables)
    power = 1 << (len(tags).bit_length() - 1)
    out = bytearray(struct.pack(">IHHHH", 0x00010000, len(tags), power * 16, power.bit_length() - 1,
                                len(tags) * 16 - power * 16))
    offset = 12 + 16 * len(tags)
    body = bytearray()
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag.encode("latin-1"), checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font = out + body
    # The whole font sums to the magic number through head's checkSumAdjustment.
    head_at = offset + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index("head")])
    font[head_at + 8:head_at + 12] = struct.pack(">I", (0xB1B0AFBA - checksum(bytes(font))) & 0xFFFFFFFF)
    return bytes(font)


def to_unicode_cmap(glyphs):
    """The map from glyph ids back to the characters, for copying and searching the text."""
    pairs = sorted((gid, ch) for ch, gid in glyphs.items())
    out = ["/CIDInit /ProcSet findresource begin", "12 dict begin", "begincmap",
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def",
           "/CMapName /Adobe-Identity-UCS def", "/CMapType 2 def",
           "1 begincodespacerange", "<0000> <FFFF>", "endcodespacerange"]
    for at in range(0, len(pairs), 100):
        block = pairs[at:at + 100]
        out.append("%d beginbfchar" % len(block))
        out += ["<%04X> <%04X>" % (gid, ord(ch)) for gid, ch in block]
        out.append("endbfchar")
    out += ["endcmap", "CMapName currentdict /CMap defineresource pop", "end", "end"]
    return "\n".join(out).encode("ascii")


def delivery_note_lines():
    """(size, x, y, text) of every text line of the delivery note."""
    lines = [(16, 56, 790, "Dodací list " + DELIVERY_NOTE[0]),
             (10, 56, 766, "Dodavatel: " + SUPPLIER["name"] + ", IČO " + SUPPLIER["id"]),
             (10, 56, 752, "Odběratel: " + CUSTOMER["name"] + ", IČO " + CUSTOMER["id"]),
             (10, 56, 738, "Datum dodání: 9. 12. 2026, objednávka " + ORDER[0])]
    y = 706
    lines.append((10, 56, y, "Položka"))
    lines.append((10, 420, y, "Množství"))
    for text, _code, qty, unit, _price, _pct, _batch in LINES:
        y -= 16
        lines.append((10, 56, y, text))
        lines.append((10, 420, y, qty.replace(".", ",") + " " + unit))
    lines.append((10, 56, y - 40, "Zboží převzal: Petr Svoboda"))
    return lines


def delivery_note_pdf(font_file=FONT_FILE):
    font = TrueType(Path(font_file).read_bytes())
    lines = delivery_note_lines()
    glyphs = {}
    for _size, _x, _y, text in lines:
        for ch in text:
            if ord(ch) not in font.cmap:
                raise ValueError("the font has no glyph for %r" % ch)
            glyphs[ch] = font.cmap[ord(ch)]
    content = bytearray()
    for size, x, ty, text in lines:
        codes = "".join("%04X" % glyphs[ch] for ch in text)
        content += b"BT /F1 %d Tf %d %d Td <" % (size, x, ty) + codes.encode("ascii") + b"> Tj ET\n"
    bottom = lines[-1][2] + 40
    content += b"0.6 w 56 %d m 540 %d l S\n" % (bottom - 8, bottom - 8)
    content += b"56 %d m 540 %d l S\n" % (718, 718)

    scale = 1000.0 / font.units
    em = lambda v: int(round(v * scale))
    used = sorted(set(glyphs.values()))
    widths = " ".join("%d [%d]" % (gid, em(font.advances[gid])) for gid in used)
    # A subset is named with a tag of six capitals of its own.
    digest = hashlib.sha256(" ".join(map(str, used)).encode("ascii")).digest()
    name = "".join(chr(65 + b % 26) for b in digest[:6]) + "+DejaVuSans"
    program = font.subset(used)
    packed = zlib.compress(program, 9)
    unicode_map = to_unicode_cmap(glyphs)
    bbox = " ".join(str(em(v)) for v in font.bbox)
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        b"/Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        ("<< /Type /Font /Subtype /Type0 /BaseFont /%s /Encoding /Identity-H "
         "/DescendantFonts [7 0 R] /ToUnicode 9 0 R >>" % name).encode("ascii"),
        b"<< /Length %d >>\nstream\n" % len(content) + bytes(content) + b"endstream",
        b"<< /Title (Dodaci list) /Producer (Velnor example generator) >>",
        ("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /%s /CIDSystemInfo << /Registry (Adobe) "
         "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R /DW 1000 /W [%s] "
         "/CIDToGIDMap /Identity >>" % (name, widths)).encode("ascii"),
        ("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [%s] /ItalicAngle 0 "
         "/Ascent %d /Descent %d /CapHeight %d /StemV 80 /FontFile2 10 0 R >>"
         % (name, bbox, em(font.ascent), em(font.descent), em(font.ascent))).encode("ascii"),
        b"<< /Length %d >>\nstream\n" % len(unicode_map) + unicode_map + b"\nendstream",
        b"<< /Length %d /Length1 %d /Filter /FlateDecode >>\nstream\n" % (len(packed), len(program))
        + packed + b"\nendstream",
    ]
    pdf = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        pdf += b"%010d 00000 n \n" % offset
    pdf += (b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objects) + 1, xref))
    return bytes(pdf)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--delivery-note-text"]:
        # The delivery note's text lines, one a line, as a reader should give them back.
        sys.stdout.buffer.write("".join(t + "\n" for _s, _x, _y, t in delivery_note_lines()).encode("utf-8"))
        return
    if len(args) not in (1, 2):
        sys.exit(__doc__)
    out = Path(args[0])
    png, pdf = stamp_png(), delivery_note_pdf(*args[1:])
    xml = invoice([(PNG_NAME, png, False), (PDF_NAME, pdf, True)])
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = out.with_suffix(".tmp")
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in ((INVOICE_NAME, xml), (PNG_NAME, png), (PDF_NAME, pdf)):
            entry = zipfile.ZipInfo(name, ZIP_TIME)
            entry.external_attr = 0o644 << 16
            archive.writestr(entry, data, zipfile.ZIP_DEFLATED)
    tmp.replace(out)


if __name__ == "__main__":
    main()

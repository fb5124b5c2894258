#!/usr/bin/env python3
"""Writes generated ISDOC 5.3 invoices for the benchmarks.

make_invoices.py FIXTURE OUTDIR LINES...   writes OUTDIR/invoice-<LINES>.isdoc for each count,
with consistent line, tax and total amounts so that the documents pass the business rules.
"""
import re
import sys
from decimal import Decimal


def line_xml(i):
    qty = Decimal(1 + i % 7)
    price = Decimal(10 + i % 13) * Decimal("1.50")
    base = qty * price
    tax = (base * Decimal("0.21")).quantize(Decimal("0.01"))
    return base, tax, f"""    <InvoiceLine>
      <ID>{i}</ID>
      <InvoicedQuantity unitCode="ks">{qty}</InvoicedQuantity>
      <LineExtensionAmount>{base:.2f}</LineExtensionAmount>
      <LineExtensionAmountTaxInclusive>{base + tax:.2f}</LineExtensionAmountTaxInclusive>
      <LineExtensionTaxAmount>{tax:.2f}</LineExtensionTaxAmount>
      <UnitPrice>{price:.2f}</UnitPrice>
      <UnitPriceTaxInclusive>{price * Decimal("1.21"):.2f}</UnitPriceTaxInclusive>
      <ClassifiedTaxCategory>
        <Percent>21</Percent>
        <VATCalculationMethod>0</VATCalculationMethod>
      </ClassifiedTaxCategory>
      <Item>
        <Description>Položka číslo {i}</Description>
      </Item>
    </InvoiceLine>
"""


def make(fixture, count):
    lines, base_sum, tax_sum = [], Decimal(0), Decimal(0)
    for i in range(1, count + 1):
        base, tax, xml = line_xml(i)
        lines.append(xml)
        base_sum += base
        tax_sum += tax
    total = base_sum + tax_sum
    doc = re.sub(r"<InvoiceLines>.*</InvoiceLines>",
                 "<InvoiceLines>\n" + "".join(lines) + "  </InvoiceLines>", fixture, flags=re.S)
    amounts = {"1500.00": f"{base_sum:.2f}", "315.00": f"{tax_sum:.2f}", "1815.00": f"{total:.2f}"}
    head, tail = doc.split("</InvoiceLines>")
    tail = re.sub(r">(1500\.00|315\.00|1815\.00)<", lambda m: ">" + amounts[m.group(1)] + "<", tail)
    return head + "</InvoiceLines>" + tail


def main():
    fixture = open(sys.argv[1], encoding="utf-8").read()
    for count in sys.argv[3:]:
        with open(f"{sys.argv[2]}/invoice-{count}.isdoc", "w", encoding="utf-8") as out:
            out.write(make(fixture, int(count)))


if __name__ == "__main__":
    main()

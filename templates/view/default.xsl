<?xml version="1.0" encoding="UTF-8"?>
<!--
  Invoice view: renders an ISDOC invoice (5.x namespace http://isdoc.cz/namespace/invoice or
  6.x namespace http://isdoc.cz/namespace/2013) as one self-contained, printable HTML page.

  This is the source of the three language files <lang>/default-5.0.xsl: view-lang.xsl replaces
  every l:t placeholder by the text of one language from the l:texts table, drops the table and
  defines the global variable lang, so the installed files need nothing but themselves.

  Parameters (absent when off): showrowreferences = 'true' adds each line's order, delivery-note,
  original-document and contract references; showuserextensions = 'true' adds the Extensions;
  paymentqr is the payment QR code as SVG markup made by the program (copied as markup, the
  one exception to the rule below), paymentqrnote the reason why there is none, and
  paymentqrkind = 'paybysquare' when the code is (or would be) PAY by square, not QR Platba.

  Document text only ever reaches the page through value-of, so markup in it stays text; the
  page has no script and loads nothing.
-->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:i="http://isdoc.cz/namespace/invoice"
    xmlns:n="http://isdoc.cz/namespace/2013"
    xmlns:exsl="http://exslt.org/common"
    xmlns:l="urn:velnor:view-texts"
    exclude-result-prefixes="i n exsl l">

  <l:texts>
    <l:text k="doc-1" cs="Faktura – daňový doklad" en="Invoice" sk="Faktúra – daňový doklad"/>
    <l:text k="doc-1-novat" cs="Faktura" en="Invoice" sk="Faktúra"/>
    <l:text k="doc-2" cs="Opravný daňový doklad – dobropis" en="Credit note" sk="Opravný daňový doklad – dobropis"/>
    <l:text k="doc-3" cs="Opravný daňový doklad – vrubopis" en="Debit note" sk="Opravný daňový doklad – ťarchopis"/>
    <l:text k="doc-4" cs="Zálohová faktura" en="Proforma invoice" sk="Zálohová faktúra"/>
    <l:text k="doc-5" cs="Daňový doklad k přijaté platbě" en="Advance invoice (tax document for a received payment)" sk="Daňový doklad k prijatej platbe"/>
    <l:text k="doc-6" cs="Opravný daňový doklad k přijaté platbě" en="Credit note for an advance invoice" sk="Opravný daňový doklad k prijatej platbe"/>
    <l:text k="doc-7" cs="Zjednodušený daňový doklad" en="Simplified tax document" sk="Zjednodušený daňový doklad"/>
    <l:text k="doc-other" cs="Doklad" en="Document" sk="Doklad"/>
    <l:text k="number" cs="Číslo dokladu" en="Document number" sk="Číslo dokladu"/>
    <l:text k="not-isdoc" cs="Dokument není fakturou ve formátu ISDOC." en="The document is not an ISDOC invoice." sk="Dokument nie je faktúrou vo formáte ISDOC."/>
    <l:text k="issue-date" cs="Datum vystavení" en="Issue date" sk="Dátum vystavenia"/>
    <l:text k="tax-point-date" cs="Datum zdanitelného plnění" en="Tax point date" sk="Dátum dodania"/>
    <l:text k="due-date" cs="Datum splatnosti" en="Due date" sk="Dátum splatnosti"/>
    <l:text k="payment-form" cs="Forma úhrady" en="Payment method" sk="Forma úhrady"/>
    <l:text k="supplier" cs="Dodavatel" en="Supplier" sk="Dodávateľ"/>
    <l:text k="customer" cs="Odběratel" en="Customer" sk="Odberateľ"/>
    <l:text k="seller" cs="Prodávající" en="Seller" sk="Predávajúci"/>
    <l:text k="buyer" cs="Kupující" en="Buyer" sk="Kupujúci"/>
    <l:text k="delivery" cs="Místo dodání" en="Delivery address" sk="Miesto dodania"/>
    <l:text k="anonymous" cs="Anonymní odběratel" en="Anonymous customer" sk="Anonymný odberateľ"/>
    <l:text k="company-id" cs="IČO" en="Company ID" sk="IČO"/>
    <l:text k="vat-id" cs="DIČ" en="VAT ID" sk="IČ DPH"/>
    <l:text k="tax-id" cs="Daňové číslo" en="Tax ID" sk="DIČ"/>
    <l:text k="register" cs="Zápis v rejstříku" en="Register entry" sk="Zápis v registri"/>
    <l:text k="register-date" cs="ze dne" en="of" sk="zo dňa"/>
    <l:text k="contact" cs="Kontakt" en="Contact" sk="Kontakt"/>
    <l:text k="phone" cs="Tel." en="Phone" sk="Tel."/>
    <l:text k="email" cs="E-mail" en="E-mail" sk="E-mail"/>
    <l:text k="payment" cs="Platební údaje" en="Payment details" sk="Platobné údaje"/>
    <l:text k="pay-10" cs="Hotově" en="Cash" sk="V hotovosti"/>
    <l:text k="pay-20" cs="Šekem" en="Cheque" sk="Šekom"/>
    <l:text k="pay-31" cs="Kreditní převod" en="Credit transfer" sk="Kreditný prevod"/>
    <l:text k="pay-42" cs="Převodem na účet" en="Bank transfer" sk="Prevodom na účet"/>
    <l:text k="pay-48" cs="Platební kartou" en="Card payment" sk="Platobnou kartou"/>
    <l:text k="pay-49" cs="Inkasem" en="Direct debit" sk="Inkasom"/>
    <l:text k="pay-50" cs="Dobírkou" en="Cash on delivery" sk="Dobierkou"/>
    <l:text k="pay-97" cs="Zápočtem" en="Offsetting between partners" sk="Zápočtom"/>
    <l:text k="pay-other" cs="Jiná forma úhrady" en="Other payment method" sk="Iná forma úhrady"/>
    <l:text k="amount" cs="Částka" en="Amount" sk="Suma"/>
    <l:text k="account" cs="Číslo účtu" en="Account number" sk="Číslo účtu"/>
    <l:text k="bank" cs="Banka" en="Bank" sk="Banka"/>
    <l:text k="iban" cs="IBAN" en="IBAN" sk="IBAN"/>
    <l:text k="bic" cs="BIC (SWIFT)" en="BIC (SWIFT)" sk="BIC (SWIFT)"/>
    <l:text k="vs" cs="Variabilní symbol" en="Variable symbol" sk="Variabilný symbol"/>
    <l:text k="ks" cs="Konstantní symbol" en="Constant symbol" sk="Konštantný symbol"/>
    <l:text k="ss" cs="Specifický symbol" en="Specific symbol" sk="Špecifický symbol"/>
    <l:text k="receipt" cs="Pokladní doklad" en="Cash receipt" sk="Pokladničný doklad"/>
    <l:text k="qr-caption" cs="QR Platba" en="QR payment (QR Platba)" sk="QR Platba"/>
    <l:text k="qr-hint" cs="Naskenujte v aplikaci banky" en="Scan it in your banking app" sk="Naskenujte v aplikácii banky"/>
    <l:text k="qr-none" cs="QR Platba není k dispozici:" en="No QR payment code:" sk="QR Platba nie je k dispozícii:"/>
    <l:text k="qr-caption-bysquare" cs="PAY by square" en="PAY by square" sk="PAY by square"/>
    <l:text k="qr-none-bysquare" cs="PAY by square není k dispozici:" en="No PAY by square code:" sk="PAY by square nie je k dispozícii:"/>
    <l:text k="alt-accounts" cs="Další účty dodavatele" en="Other accounts of the supplier" sk="Ďalšie účty dodávateľa"/>
    <l:text k="lines" cs="Položky dokladu" en="Items" sk="Položky dokladu"/>
    <l:text k="col-no" cs="Č." en="No." sk="Č."/>
    <l:text k="col-desc" cs="Označení dodávky" en="Description" sk="Označenie dodávky"/>
    <l:text k="col-qty" cs="Množství" en="Quantity" sk="Množstvo"/>
    <l:text k="col-price" cs="Cena za MJ" en="Unit price" sk="Cena za MJ"/>
    <l:text k="col-rate" cs="DPH %" en="VAT %" sk="DPH %"/>
    <l:text k="col-base" cs="Bez DPH" en="Net" sk="Bez DPH"/>
    <l:text k="col-vat" cs="DPH" en="VAT" sk="DPH"/>
    <l:text k="col-total" cs="S DPH" en="Gross" sk="S DPH"/>
    <l:text k="item-code" cs="Kód" en="Code" sk="Kód"/>
    <l:text k="item-ean" cs="EAN" en="EAN" sk="EAN"/>
    <l:text k="item-buyer-code" cs="Kód odběratele" en="Buyer's code" sk="Kód odberateľa"/>
    <l:text k="batch" cs="Šarže" en="Batch" sk="Šarža"/>
    <l:text k="serial" cs="Sériové číslo" en="Serial number" sk="Sériové číslo"/>
    <l:text k="expires" cs="expirace" en="expires" sk="expirácia"/>
    <l:text k="in-currency" cs="v měně" en="in" sk="v mene"/>
    <l:text k="row" cs="řádek" en="line" sk="riadok"/>
    <l:text k="order" cs="Objednávka" en="Order" sk="Objednávka"/>
    <l:text k="external-order" cs="objednávka odběratele" en="customer's order" sk="objednávka odberateľa"/>
    <l:text k="delivery-note" cs="Dodací list" en="Delivery note" sk="Dodací list"/>
    <l:text k="original-document" cs="Původní doklad" en="Original document" sk="Pôvodný doklad"/>
    <l:text k="contract" cs="Smlouva" en="Contract" sk="Zmluva"/>
    <l:text k="valid-until" cs="platná do" en="valid until" sk="platná do"/>
    <l:text k="indefinite" cs="na dobu neurčitou" en="for an indefinite term" sk="na dobu neurčitú"/>
    <l:text k="data-message" cs="datová zpráva" en="data message" sk="dátová správa"/>
    <l:text k="file-reference" cs="sp. zn." en="file no." sk="sp. zn."/>
    <l:text k="reference-number" cs="č. j." en="ref. no." sk="č. j."/>
    <l:text k="subtype" cs="Podrobnější typ dokladu" en="Document subtype" sk="Podrobnejší typ dokladu"/>
    <l:text k="code-list" cs="číselník" en="code list" sk="číselník"/>
    <l:text k="egov-flag" cs="Režim kontrolovaný státem" en="State-governed document" sk="Režim kontrolovaný štátom"/>
    <l:text k="egov-classifiers" cs="Klasifikátory eGovernmentu" en="eGovernment classifiers" sk="Klasifikátory eGovernmentu"/>
    <l:text k="agreement" cs="Souhlas s elektronickou fakturou" en="Agreement to electronic invoices" sk="Súhlas s elektronickou faktúrou"/>
    <l:text k="references" cs="Související doklady" en="Related documents" sk="Súvisiace doklady"/>
    <l:text k="of-date" cs="ze dne" en="of" sk="zo dňa"/>
    <l:text k="vat-recap" cs="Rekapitulace DPH" en="VAT summary" sk="Rekapitulácia DPH"/>
    <l:text k="rate" cs="Sazba" en="Rate" sk="Sadzba"/>
    <l:text k="base" cs="Základ" en="Net" sk="Základ"/>
    <l:text k="vat" cs="DPH" en="VAT" sk="DPH"/>
    <l:text k="with-vat" cs="Celkem s DPH" en="Gross" sk="Spolu s DPH"/>
    <l:text k="claimed" cs="Odečteno zálohami" en="Claimed by deposits" sk="Odpočítané zálohami"/>
    <l:text k="difference" cs="Zbývá" en="Remaining" sk="Zostáva"/>
    <l:text k="total-net" cs="Celkem bez DPH" en="Total net" sk="Spolu bez DPH"/>
    <l:text k="total-vat" cs="DPH celkem" en="Total VAT" sk="DPH spolu"/>
    <l:text k="total-gross" cs="Celkem s DPH" en="Total gross" sk="Spolu s DPH"/>
    <l:text k="claimed-deposits" cs="Odečteno daňovými zálohami" en="Less taxed deposits" sk="Odpočítané daňovými zálohami"/>
    <l:text k="paid-deposits" cs="Uhrazeno zálohami" en="Paid by deposits" sk="Uhradené zálohami"/>
    <l:text k="rounding" cs="Zaokrouhlení" en="Rounding" sk="Zaokrúhlenie"/>
    <l:text k="payable" cs="Celkem k úhradě" en="Amount due" sk="Spolu na úhradu"/>
    <l:text k="deposits" cs="Zálohy" en="Deposits" sk="Zálohy"/>
    <l:text k="deposit-doc" cs="Doklad" en="Document" sk="Doklad"/>
    <l:text k="nontaxed" cs="Nedaňová záloha" en="Non-taxed deposit" sk="Nedaňová záloha"/>
    <l:text k="taxed" cs="Daňová záloha" en="Taxed deposit" sk="Daňová záloha"/>
    <l:text k="currency" cs="Cizí měna" en="Foreign currency" sk="Cudzia mena"/>
    <l:text k="rate-text" cs="kurz" en="exchange rate" sk="kurz"/>
    <l:text k="amounts-in" cs="částky v" en="amounts in" sk="sumy v"/>
    <l:text k="notes" cs="Poznámky" en="Notes" sk="Poznámky"/>
    <l:text k="no-vat" cs="Plnění nepodléhá DPH." en="Not subject to VAT." sk="Plnenie nepodlieha DPH."/>
    <l:text k="reverse-charge" cs="Daň odvede zákazník (přenesení daňové povinnosti)." en="Reverse charge: the customer accounts for the VAT." sk="Prenesenie daňovej povinnosti: daň odvedie zákazník."/>
    <l:text k="extensions" cs="Uživatelská rozšíření" en="User extensions" sk="Používateľské rozšírenia"/>
    <l:text k="totals" cs="Součty dokladu" en="Document totals" sk="Súčty dokladu"/>
    <l:text k="dates" cs="Data dokladu" en="Document dates" sk="Dátumy dokladu"/>
    <l:text k="qr-alt" cs="QR kód platby. Účet" en="Payment QR code. Account" sk="QR kód platby. Účet"/>
    <l:text k="supplements" cs="Přílohy" en="Attachments" sk="Prílohy"/>
    <l:text k="file" cs="Soubor" en="File" sk="Súbor"/>
    <l:text k="digest" cs="Otisk" en="Digest" sk="Odtlačok"/>
    <l:text k="preview" cs="náhled dokladu" en="document preview" sk="náhľad dokladu"/>
    <l:text k="issuing-system" cs="Vystaveno systémem" en="Issued by" sk="Vystavené systémom"/>
    <l:text k="format" cs="Elektronický doklad ISDOC" en="ISDOC electronic document" sk="Elektronický doklad ISDOC"/>
    <l:text k="version" cs="verze" en="version" sk="verzia"/>
  </l:texts>

  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:param name="showrowreferences"/>
  <xsl:param name="showuserextensions"/>
  <xsl:param name="paymentqr"/>
  <xsl:param name="paymentqrnote"/>
  <xsl:param name="paymentqrkind"/>

  <xsl:decimal-format name="cs" decimal-separator="," grouping-separator="&#160;" minus-sign="-" NaN="" infinity=""/>
  <xsl:decimal-format name="sk" decimal-separator="," grouping-separator="&#160;" minus-sign="-" NaN="" infinity=""/>
  <xsl:decimal-format name="en" decimal-separator="." grouping-separator="," minus-sign="-" NaN="" infinity=""/>

  <xsl:variable name="dec">
    <xsl:choose><xsl:when test="$lang = 'en'">.</xsl:when><xsl:otherwise>,</xsl:otherwise></xsl:choose>
  </xsl:variable>
  <xsl:variable name="grp">
    <xsl:choose><xsl:when test="$lang = 'en'">,</xsl:when><xsl:otherwise>&#160;</xsl:otherwise></xsl:choose>
  </xsl:variable>
  <xsl:variable name="fmt-amount" select="concat('#', $grp, '##0', $dec, '00')"/>
  <xsl:variable name="fmt-price" select="concat('#', $grp, '##0', $dec, '00##')"/>
  <xsl:variable name="fmt-qty" select="concat('#', $grp, '##0', $dec, '####')"/>
  <xsl:variable name="fmt-percent" select="concat('0', $dec, '##')"/>
  <xsl:variable name="rows" select="$showrowreferences = 'true'"/>
  <xsl:variable name="exts" select="$showuserextensions = 'true'"/>

  <!-- ===== Entry: 6.x documents are first renamed into the 5.x namespace ===== -->

  <xsl:template match="/">
    <html lang="{$lang}">
      <head>
        <title>
          <xsl:value-of select="/*/i:ID | /*/n:ID"/>
          <xsl:variable name="supplier" select="normalize-space(/*/*[local-name() = 'AccountingSupplierParty']/*[local-name() = 'Party']/*[local-name() = 'PartyName']/*[local-name() = 'Name'])"/>
          <xsl:if test="$supplier != ''"><xsl:text> – </xsl:text><xsl:value-of select="$supplier"/></xsl:if>
        </title>
        <xsl:call-template name="style"/>
      </head>
      <body>
        <xsl:choose>
          <xsl:when test="i:Invoice">
            <xsl:apply-templates select="i:Invoice"/>
          </xsl:when>
          <xsl:when test="n:Invoice">
            <xsl:variable name="renamed">
              <xsl:apply-templates select="n:Invoice" mode="rename"/>
            </xsl:variable>
            <xsl:apply-templates select="exsl:node-set($renamed)/i:Invoice"/>
          </xsl:when>
          <xsl:otherwise>
            <div class="sheet"><p class="notice"><l:t k="not-isdoc"/></p></div>
          </xsl:otherwise>
        </xsl:choose>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="n:*" mode="rename">
    <xsl:element name="{local-name()}" namespace="http://isdoc.cz/namespace/invoice">
      <xsl:copy-of select="@*"/>
      <xsl:apply-templates mode="rename"/>
    </xsl:element>
  </xsl:template>

  <xsl:template match="*" mode="rename">
    <xsl:copy-of select="."/>
  </xsl:template>

  <xsl:template match="text()" mode="rename">
    <xsl:copy-of select="."/>
  </xsl:template>

  <xsl:template match="comment() | processing-instruction()" mode="rename"/>

  <!-- ===== The page ===== -->

  <xsl:template match="i:Invoice">
    <xsl:variable name="local" select="normalize-space(i:LocalCurrencyCode)"/>
    <xsl:variable name="foreign">
      <xsl:if test="normalize-space(i:ForeignCurrencyCode) != '' and normalize-space(i:ForeignCurrencyCode) != $local">
        <xsl:value-of select="normalize-space(i:ForeignCurrencyCode)"/>
      </xsl:if>
    </xsl:variable>
    <div class="sheet">
      <xsl:call-template name="head"/>
      <xsl:call-template name="parties"/>
      <div class="infos">
        <xsl:call-template name="payments">
          <xsl:with-param name="cur" select="$local"/>
        </xsl:call-template>
        <xsl:call-template name="references"/>
      </div>
      <xsl:apply-templates select="i:InvoiceLines">
        <xsl:with-param name="cur" select="$local"/>
        <xsl:with-param name="foreign" select="$foreign"/>
      </xsl:apply-templates>
      <div class="summary">
        <div class="recap">
          <xsl:apply-templates select="i:TaxTotal">
            <xsl:with-param name="cur" select="$local"/>
          </xsl:apply-templates>
        </div>
        <div class="totals">
          <xsl:apply-templates select="i:LegalMonetaryTotal">
            <xsl:with-param name="cur" select="$local"/>
            <xsl:with-param name="foreign" select="$foreign"/>
          </xsl:apply-templates>
        </div>
      </div>
      <xsl:if test="$foreign != ''">
        <p class="currency">
          <span class="label"><l:t k="currency"/>: </span>
          <xsl:value-of select="$foreign"/>
          <xsl:text>, </xsl:text>
          <l:t k="rate-text"/>
          <xsl:text> </xsl:text>
          <xsl:call-template name="number">
            <xsl:with-param name="v" select="i:RefCurrRate"/>
            <xsl:with-param name="fmt" select="$fmt-qty"/>
          </xsl:call-template>
          <xsl:text>&#160;</xsl:text>
          <xsl:value-of select="$foreign"/>
          <xsl:text> = </xsl:text>
          <xsl:call-template name="number">
            <xsl:with-param name="v" select="i:CurrRate"/>
            <xsl:with-param name="fmt" select="$fmt-qty"/>
          </xsl:call-template>
          <xsl:text>&#160;</xsl:text>
          <xsl:value-of select="$local"/>
        </p>
      </xsl:if>
      <xsl:call-template name="deposits">
        <xsl:with-param name="cur" select="$local"/>
      </xsl:call-template>
      <xsl:call-template name="notes"/>
      <xsl:if test="$exts and i:Extensions/*">
        <div class="block keep">
          <h2><l:t k="extensions"/></h2>
          <xsl:apply-templates select="i:Extensions" mode="ext"/>
        </div>
      </xsl:if>
      <xsl:apply-templates select="i:SupplementsList"/>
      <xsl:call-template name="foot"/>
    </div>
  </xsl:template>

  <!-- ===== Head: title, number and dates ===== -->

  <xsl:template name="head">
    <xsl:variable name="bank" select="i:PaymentMeans/i:Payment[i:Details/i:PaymentDueDate][1]/i:Details"/>
    <div class="head">
      <div class="title">
        <h1>
          <xsl:choose>
            <xsl:when test="normalize-space(i:DocumentType) = '1' and normalize-space(i:VATApplicable) = 'false'"><l:t k="doc-1-novat"/></xsl:when>
            <xsl:when test="normalize-space(i:DocumentType) = '1'"><l:t k="doc-1"/></xsl:when>
            <xsl:when test="normalize-space(i:DocumentType) = '2'"><l:t k="doc-2"/></xsl:when>
            <xsl:when test="normalize-space(i:DocumentType) = '3'"><l:t k="doc-3"/></xsl:when>
            <xsl:when test="normalize-space(i:DocumentType) = '4'"><l:t k="doc-4"/></xsl:when>
            <xsl:when test="normalize-space(i:DocumentType) = '5'"><l:t k="doc-5"/></xsl:when>
            <xsl:when test="normalize-space(i:DocumentType) = '6'"><l:t k="doc-6"/></xsl:when>
            <xsl:when test="normalize-space(i:DocumentType) = '7'"><l:t k="doc-7"/></xsl:when>
            <xsl:otherwise><l:t k="doc-other"/></xsl:otherwise>
          </xsl:choose>
        </h1>
        <div class="docno">
          <span class="label"><l:t k="number"/></span><xsl:text> </xsl:text><strong><xsl:value-of select="i:ID"/></strong>
          <xsl:if test="normalize-space(i:EgovFlag) = 'true'"><span class="tag"><l:t k="egov-flag"/></span></xsl:if>
        </div>
        <xsl:call-template name="egov"/>
      </div>
      <table class="dates">
        <caption class="sr"><l:t k="dates"/></caption>
        <xsl:call-template name="date-row">
          <xsl:with-param name="label"><l:t k="issue-date"/></xsl:with-param>
          <xsl:with-param name="v" select="i:IssueDate"/>
        </xsl:call-template>
        <xsl:call-template name="date-row">
          <xsl:with-param name="label"><l:t k="tax-point-date"/></xsl:with-param>
          <xsl:with-param name="v" select="i:TaxPointDate"/>
        </xsl:call-template>
        <xsl:call-template name="date-row">
          <xsl:with-param name="label"><l:t k="due-date"/></xsl:with-param>
          <xsl:with-param name="v" select="$bank/i:PaymentDueDate"/>
          <xsl:with-param name="class" select="'due'"/>
        </xsl:call-template>
        <xsl:call-template name="text-row">
          <xsl:with-param name="label"><l:t k="vs"/></xsl:with-param>
          <xsl:with-param name="v" select="(i:PaymentMeans/i:Payment/i:Details/i:VariableSymbol[normalize-space()])[1]"/>
        </xsl:call-template>
        <xsl:if test="i:PaymentMeans/i:Payment">
          <tr>
            <th><l:t k="payment-form"/></th>
            <td><xsl:apply-templates select="i:PaymentMeans/i:Payment[1]/i:PaymentMeansCode" mode="means"/></td>
          </tr>
        </xsl:if>
      </table>
    </div>
  </xsl:template>

  <!-- ISDOC 6: the finer document type and the classifiers of public-sector documents. -->
  <xsl:template name="egov">
    <xsl:if test="normalize-space(i:SubDocumentType) != ''">
      <div class="subtype">
        <span class="label"><l:t k="subtype"/></span><xsl:text> </xsl:text>
        <strong><xsl:value-of select="i:SubDocumentType"/></strong>
        <xsl:if test="normalize-space(i:SubDocumentTypeOrigin) != ''">
          <span class="muted"><xsl:text> (</xsl:text><l:t k="code-list"/><xsl:text> </xsl:text><xsl:value-of select="i:SubDocumentTypeOrigin"/><xsl:text>)</xsl:text></span>
        </xsl:if>
      </div>
    </xsl:if>
    <xsl:if test="i:EgovClassifiers/i:EgovClassifier[normalize-space()]">
      <div class="classifiers">
        <span class="label"><l:t k="egov-classifiers"/></span><xsl:text> </xsl:text>
        <xsl:for-each select="i:EgovClassifiers/i:EgovClassifier[normalize-space()]">
          <xsl:if test="position() > 1"><xsl:text>, </xsl:text></xsl:if>
          <xsl:value-of select="normalize-space()"/>
        </xsl:for-each>
      </div>
    </xsl:if>
  </xsl:template>

  <!-- ===== Parties ===== -->

  <xsl:template name="parties">
    <div class="parties">
      <xsl:apply-templates select="i:AccountingSupplierParty" mode="party">
        <xsl:with-param name="label"><l:t k="supplier"/></xsl:with-param>
        <xsl:with-param name="class" select="'main'"/>
      </xsl:apply-templates>
      <xsl:choose>
        <xsl:when test="i:AccountingCustomerParty">
          <xsl:apply-templates select="i:AccountingCustomerParty" mode="party">
            <xsl:with-param name="label"><l:t k="customer"/></xsl:with-param>
            <xsl:with-param name="class" select="'main'"/>
          </xsl:apply-templates>
        </xsl:when>
        <xsl:when test="i:AnonymousCustomerParty">
          <div class="party main">
            <h2><l:t k="customer"/></h2>
            <div class="name"><l:t k="anonymous"/></div>
            <div><xsl:value-of select="i:AnonymousCustomerParty/i:ID"/></div>
            <div class="muted"><xsl:value-of select="i:AnonymousCustomerParty/i:IDScheme"/></div>
          </div>
        </xsl:when>
      </xsl:choose>
    </div>
    <xsl:if test="i:SellerSupplierParty | i:BuyerCustomerParty | i:Delivery">
      <div class="parties minor">
        <xsl:apply-templates select="i:SellerSupplierParty" mode="party">
          <xsl:with-param name="label"><l:t k="seller"/></xsl:with-param>
        </xsl:apply-templates>
        <xsl:apply-templates select="i:BuyerCustomerParty" mode="party">
          <xsl:with-param name="label"><l:t k="buyer"/></xsl:with-param>
        </xsl:apply-templates>
        <xsl:apply-templates select="i:Delivery" mode="party">
          <xsl:with-param name="label"><l:t k="delivery"/></xsl:with-param>
        </xsl:apply-templates>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template match="*" mode="party">
    <xsl:param name="label"/>
    <xsl:param name="class"/>
    <xsl:variable name="p" select="i:Party"/>
    <xsl:variable name="a" select="$p/i:PostalAddress"/>
    <div class="party {$class}">
      <h2><xsl:value-of select="$label"/></h2>
      <div class="name"><xsl:value-of select="$p/i:PartyName/i:Name"/></div>
      <div class="address">
        <xsl:if test="normalize-space($a/i:StreetName) != '' or normalize-space($a/i:BuildingNumber) != ''">
          <div>
            <xsl:value-of select="$a/i:StreetName"/>
            <xsl:if test="normalize-space($a/i:StreetName) != '' and normalize-space($a/i:BuildingNumber) != ''">
              <xsl:text> </xsl:text>
            </xsl:if>
            <xsl:value-of select="$a/i:BuildingNumber"/>
          </div>
        </xsl:if>
        <xsl:if test="normalize-space($a/i:PostalZone) != '' or normalize-space($a/i:CityName) != ''">
          <div>
            <xsl:value-of select="$a/i:PostalZone"/>
            <xsl:if test="normalize-space($a/i:PostalZone) != ''"><xsl:text>&#160;&#160;</xsl:text></xsl:if>
            <xsl:value-of select="$a/i:CityName"/>
          </div>
        </xsl:if>
        <xsl:if test="normalize-space($a/i:Country/i:Name) != ''">
          <div><xsl:value-of select="$a/i:Country/i:Name"/></div>
        </xsl:if>
      </div>
      <table class="ids">
        <xsl:call-template name="text-row">
          <xsl:with-param name="label"><l:t k="company-id"/></xsl:with-param>
          <xsl:with-param name="v" select="$p/i:PartyIdentification/i:ID"/>
        </xsl:call-template>
        <xsl:for-each select="$p/i:PartyTaxScheme[normalize-space(i:CompanyID) != '']">
          <tr>
            <th>
              <xsl:choose>
                <xsl:when test="normalize-space(i:TaxScheme) = 'VAT'"><l:t k="vat-id"/></xsl:when>
                <xsl:when test="normalize-space(i:TaxScheme) = 'TIN'"><l:t k="tax-id"/></xsl:when>
                <xsl:otherwise><xsl:value-of select="i:TaxScheme"/></xsl:otherwise>
              </xsl:choose>
            </th>
            <td><xsl:value-of select="i:CompanyID"/></td>
          </tr>
        </xsl:for-each>
      </table>
      <xsl:apply-templates select="$p/i:RegisterIdentification"/>
      <xsl:apply-templates select="($p/i:Contact | i:Contact)[1]"/>
    </div>
  </xsl:template>

  <xsl:template match="i:RegisterIdentification">
    <xsl:if test="normalize-space(.) != ''">
      <div class="register">
        <span class="label"><l:t k="register"/>: </span>
        <xsl:choose>
          <xsl:when test="normalize-space(i:Preformatted) != ''">
            <xsl:value-of select="i:Preformatted"/>
          </xsl:when>
          <xsl:otherwise>
            <xsl:value-of select="i:RegisterKeptAt"/>
            <xsl:if test="normalize-space(i:RegisterFileRef) != ''">
              <xsl:text>, </xsl:text>
              <xsl:value-of select="i:RegisterFileRef"/>
            </xsl:if>
            <xsl:if test="normalize-space(i:RegisterDate) != ''">
              <xsl:text>, </xsl:text>
              <l:t k="register-date"/>
              <xsl:text> </xsl:text>
              <xsl:call-template name="date">
                <xsl:with-param name="v" select="i:RegisterDate"/>
              </xsl:call-template>
            </xsl:if>
          </xsl:otherwise>
        </xsl:choose>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template match="i:Contact">
    <xsl:if test="normalize-space(.) != ''">
      <div class="contact">
        <span class="label"><l:t k="contact"/>: </span>
        <xsl:for-each select="i:Name[normalize-space()] | i:Telephone[normalize-space()] | i:ElectronicMail[normalize-space()]">
          <xsl:if test="position() > 1"><xsl:text>, </xsl:text></xsl:if>
          <xsl:if test="self::i:Telephone"><l:t k="phone"/><xsl:text> </xsl:text></xsl:if>
          <xsl:value-of select="."/>
        </xsl:for-each>
      </div>
    </xsl:if>
  </xsl:template>

  <!-- ===== Payment ===== -->

  <xsl:template name="payments">
    <xsl:param name="cur"/>
    <xsl:if test="i:PaymentMeans/i:Payment">
      <div class="block keep">
        <h2><l:t k="payment"/></h2>
        <div class="payments">
          <xsl:for-each select="i:PaymentMeans/i:Payment">
            <table class="kv payment">
              <caption class="sr"><l:t k="payment"/></caption>
              <tr>
                <th><l:t k="payment-form"/></th>
                <td><strong><xsl:apply-templates select="i:PaymentMeansCode" mode="means"/></strong></td>
              </tr>
              <xsl:if test="i:PaidAmount[number(.) = number(.) and number(.) != 0] or count(../i:Payment) > 1">
                <xsl:call-template name="money-row">
                  <xsl:with-param name="label"><l:t k="amount"/></xsl:with-param>
                  <xsl:with-param name="v" select="i:PaidAmount"/>
                  <xsl:with-param name="cur" select="$cur"/>
                </xsl:call-template>
              </xsl:if>
              <xsl:apply-templates select="i:Details" mode="payment"/>
            </table>
          </xsl:for-each>
        </div>
        <xsl:if test="$paymentqr = '' and $paymentqrnote != ''">
          <p class="qr-note">
            <xsl:choose>
              <xsl:when test="$paymentqrkind = 'paybysquare'"><l:t k="qr-none-bysquare"/></xsl:when>
              <xsl:otherwise><l:t k="qr-none"/></xsl:otherwise>
            </xsl:choose>
            <xsl:text> </xsl:text><xsl:value-of select="$paymentqrnote"/></p>
        </xsl:if>
        <xsl:if test="i:PaymentMeans/i:AlternateBankAccounts/i:AlternateBankAccount">
          <h3><l:t k="alt-accounts"/></h3>
          <div class="payments">
            <xsl:for-each select="i:PaymentMeans/i:AlternateBankAccounts/i:AlternateBankAccount">
              <table class="kv payment">
                <caption class="sr"><l:t k="alt-accounts"/></caption>
                <xsl:call-template name="bank-rows"/>
              </table>
            </xsl:for-each>
          </div>
        </xsl:if>
      </div>
      <!-- Beside the payment details, where a payer looks for it. -->
      <xsl:if test="$paymentqr != ''">
        <div class="block keep payqr">
          <h2>
            <xsl:choose>
              <xsl:when test="$paymentqrkind = 'paybysquare'"><l:t k="qr-caption-bysquare"/></xsl:when>
              <xsl:otherwise><l:t k="qr-caption"/></xsl:otherwise>
            </xsl:choose>
          </h2>
          <xsl:variable name="bank" select="i:PaymentMeans/i:Payment[1]/i:Details"/>
          <div role="img">
            <xsl:attribute name="aria-label">
              <l:t k="qr-alt"/><xsl:text> </xsl:text>
              <xsl:choose>
                <xsl:when test="normalize-space($bank/i:IBAN) != ''"><xsl:value-of select="normalize-space($bank/i:IBAN)"/></xsl:when>
                <xsl:otherwise><xsl:value-of select="concat(normalize-space($bank/i:ID), '/', normalize-space($bank/i:BankCode))"/></xsl:otherwise>
              </xsl:choose>
              <xsl:text>, </xsl:text><l:t k="amount"/><xsl:text> </xsl:text>
              <xsl:choose>
                <xsl:when test="normalize-space(i:ForeignCurrencyCode) != '' and normalize-space(i:ForeignCurrencyCode) != $cur">
                  <xsl:call-template name="amount"><xsl:with-param name="v" select="i:LegalMonetaryTotal/i:PayableAmountCurr"/></xsl:call-template>
                  <xsl:text> </xsl:text><xsl:value-of select="normalize-space(i:ForeignCurrencyCode)"/>
                </xsl:when>
                <xsl:otherwise>
                  <xsl:call-template name="amount"><xsl:with-param name="v" select="i:LegalMonetaryTotal/i:PayableAmount"/></xsl:call-template>
                  <xsl:text> </xsl:text><xsl:value-of select="$cur"/>
                </xsl:otherwise>
              </xsl:choose>
              <xsl:if test="normalize-space($bank/i:VariableSymbol) != ''">
                <xsl:text>, </xsl:text><l:t k="vs"/><xsl:text> </xsl:text><xsl:value-of select="normalize-space($bank/i:VariableSymbol)"/>
              </xsl:if>
            </xsl:attribute>
            <xsl:value-of select="$paymentqr" disable-output-escaping="yes"/>
          </div>
          <div class="qr-hint"><l:t k="qr-hint"/></div>
        </div>
      </xsl:if>
    </xsl:if>
  </xsl:template>

  <xsl:template match="i:PaymentMeansCode" mode="means">
    <xsl:choose>
      <xsl:when test="normalize-space(.) = '10'"><l:t k="pay-10"/></xsl:when>
      <xsl:when test="normalize-space(.) = '20'"><l:t k="pay-20"/></xsl:when>
      <xsl:when test="normalize-space(.) = '31'"><l:t k="pay-31"/></xsl:when>
      <xsl:when test="normalize-space(.) = '42'"><l:t k="pay-42"/></xsl:when>
      <xsl:when test="normalize-space(.) = '48'"><l:t k="pay-48"/></xsl:when>
      <xsl:when test="normalize-space(.) = '49'"><l:t k="pay-49"/></xsl:when>
      <xsl:when test="normalize-space(.) = '50'"><l:t k="pay-50"/></xsl:when>
      <xsl:when test="normalize-space(.) = '97'"><l:t k="pay-97"/></xsl:when>
      <xsl:otherwise><l:t k="pay-other"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="i:Details" mode="payment">
    <xsl:call-template name="text-row">
      <xsl:with-param name="label"><l:t k="receipt"/></xsl:with-param>
      <xsl:with-param name="v" select="i:DocumentID"/>
    </xsl:call-template>
    <xsl:if test="i:DocumentID">
      <xsl:call-template name="date-row">
        <xsl:with-param name="label"><l:t k="issue-date"/></xsl:with-param>
        <xsl:with-param name="v" select="i:IssueDate"/>
      </xsl:call-template>
    </xsl:if>
    <xsl:call-template name="bank-rows"/>
    <xsl:call-template name="text-row">
      <xsl:with-param name="label"><l:t k="vs"/></xsl:with-param>
      <xsl:with-param name="v" select="i:VariableSymbol"/>
      <xsl:with-param name="class" select="'strong'"/>
    </xsl:call-template>
    <xsl:call-template name="text-row">
      <xsl:with-param name="label"><l:t k="ks"/></xsl:with-param>
      <xsl:with-param name="v" select="i:ConstantSymbol"/>
    </xsl:call-template>
    <xsl:call-template name="text-row">
      <xsl:with-param name="label"><l:t k="ss"/></xsl:with-param>
      <xsl:with-param name="v" select="i:SpecificSymbol"/>
    </xsl:call-template>
    <xsl:call-template name="date-row">
      <xsl:with-param name="label"><l:t k="due-date"/></xsl:with-param>
      <xsl:with-param name="v" select="i:PaymentDueDate"/>
    </xsl:call-template>
  </xsl:template>

  <!-- Account number as "number/bank code", then bank, IBAN and BIC. -->
  <xsl:template name="bank-rows">
    <xsl:if test="normalize-space(i:ID) != ''">
      <tr>
        <th><l:t k="account"/></th>
        <td class="strong">
          <xsl:value-of select="i:ID"/>
          <xsl:if test="normalize-space(i:BankCode) != ''">
            <xsl:text>/</xsl:text>
            <xsl:value-of select="i:BankCode"/>
          </xsl:if>
        </td>
      </tr>
    </xsl:if>
    <xsl:call-template name="text-row">
      <xsl:with-param name="label"><l:t k="bank"/></xsl:with-param>
      <xsl:with-param name="v" select="i:Name"/>
    </xsl:call-template>
    <xsl:if test="normalize-space(i:IBAN) != ''">
      <tr>
        <th><l:t k="iban"/></th>
        <td>
          <xsl:call-template name="groups">
            <xsl:with-param name="s" select="translate(normalize-space(i:IBAN), ' ', '')"/>
          </xsl:call-template>
        </td>
      </tr>
    </xsl:if>
    <xsl:call-template name="text-row">
      <xsl:with-param name="label"><l:t k="bic"/></xsl:with-param>
      <xsl:with-param name="v" select="i:BIC"/>
    </xsl:call-template>
  </xsl:template>

  <!-- IBAN in groups of four. -->
  <xsl:template name="groups">
    <xsl:param name="s"/>
    <xsl:value-of select="substring($s, 1, 4)"/>
    <xsl:if test="string-length($s) > 4">
      <xsl:text> </xsl:text>
      <xsl:call-template name="groups">
        <xsl:with-param name="s" select="substring($s, 5)"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- ===== Header references ===== -->

  <xsl:template name="references">
    <xsl:variable name="orig" select="i:OriginalDocumentReference | i:OriginalDocumentReferences/i:OriginalDocumentReference"/>
    <xsl:if test="i:OrderReferences/i:OrderReference | i:DeliveryNoteReferences/i:DeliveryNoteReference | $orig
                  | i:ContractReferences/i:ContractReference | i:ElectronicPossibilityAgreementReference[normalize-space()]">
      <div class="block keep">
        <h2><l:t k="references"/></h2>
        <table class="kv refs">
          <caption class="sr"><l:t k="references"/></caption>
          <xsl:for-each select="i:OrderReferences/i:OrderReference">
            <tr>
              <th><l:t k="order"/></th>
              <td>
                <strong><xsl:value-of select="i:SalesOrderID"/></strong>
                <xsl:if test="normalize-space(i:SalesOrderID) = ''">
                  <strong><xsl:value-of select="i:ExternalOrderID"/></strong>
                </xsl:if>
                <xsl:if test="normalize-space(i:ExternalOrderID) != '' and normalize-space(i:SalesOrderID) != ''">
                  <xsl:text> (</xsl:text><l:t k="external-order"/><xsl:text> </xsl:text>
                  <xsl:value-of select="i:ExternalOrderID"/>
                  <xsl:text>)</xsl:text>
                </xsl:if>
                <xsl:call-template name="of-date">
                  <xsl:with-param name="v" select="i:IssueDate"/>
                </xsl:call-template>
              </td>
            </tr>
          </xsl:for-each>
          <xsl:for-each select="i:DeliveryNoteReferences/i:DeliveryNoteReference">
            <tr>
              <th><l:t k="delivery-note"/></th>
              <td>
                <strong><xsl:value-of select="i:ID"/></strong>
                <xsl:call-template name="of-date">
                  <xsl:with-param name="v" select="i:IssueDate"/>
                </xsl:call-template>
              </td>
            </tr>
          </xsl:for-each>
          <xsl:for-each select="$orig">
            <tr>
              <th><l:t k="original-document"/></th>
              <td>
                <strong><xsl:value-of select="i:ID"/></strong>
                <xsl:call-template name="of-date">
                  <xsl:with-param name="v" select="i:IssueDate"/>
                </xsl:call-template>
                <xsl:if test="normalize-space(i:UUID) != ''">
                  <span class="muted"><xsl:text> · </xsl:text><xsl:value-of select="i:UUID"/></span>
                </xsl:if>
              </td>
            </tr>
          </xsl:for-each>
          <xsl:for-each select="i:ContractReferences/i:ContractReference">
            <tr>
              <th><l:t k="contract"/></th>
              <td>
                <strong><xsl:value-of select="i:ID"/></strong>
                <xsl:call-template name="of-date">
                  <xsl:with-param name="v" select="i:IssueDate"/>
                </xsl:call-template>
                <xsl:choose>
                  <xsl:when test="normalize-space(i:LastValidDate) != ''">
                    <xsl:text>, </xsl:text><l:t k="valid-until"/><xsl:text> </xsl:text>
                    <xsl:call-template name="date">
                      <xsl:with-param name="v" select="i:LastValidDate"/>
                    </xsl:call-template>
                  </xsl:when>
                  <xsl:when test="i:LastValidDateUnbounded">
                    <xsl:text>, </xsl:text><l:t k="indefinite"/>
                  </xsl:when>
                </xsl:choose>
                <xsl:if test="normalize-space(i:UUID) != ''">
                  <span class="muted"><xsl:text> · </xsl:text><xsl:value-of select="i:UUID"/></span>
                </xsl:if>
                <xsl:variable name="filed" select="i:ISDS_ID[normalize-space()] | i:FileReference[normalize-space()] | i:ReferenceNumber[normalize-space()]"/>
                <xsl:if test="$filed">
                  <div class="muted">
                    <xsl:for-each select="$filed">
                      <xsl:if test="position() > 1"><xsl:text> · </xsl:text></xsl:if>
                      <xsl:choose>
                        <xsl:when test="self::i:ISDS_ID"><l:t k="data-message"/></xsl:when>
                        <xsl:when test="self::i:FileReference"><l:t k="file-reference"/></xsl:when>
                        <xsl:otherwise><l:t k="reference-number"/></xsl:otherwise>
                      </xsl:choose>
                      <xsl:text> </xsl:text><xsl:value-of select="."/>
                    </xsl:for-each>
                  </div>
                </xsl:if>
              </td>
            </tr>
          </xsl:for-each>
          <xsl:call-template name="text-row">
            <xsl:with-param name="label"><l:t k="agreement"/></xsl:with-param>
            <xsl:with-param name="v" select="i:ElectronicPossibilityAgreementReference"/>
          </xsl:call-template>
        </table>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template name="of-date">
    <xsl:param name="v"/>
    <xsl:if test="normalize-space($v) != ''">
      <xsl:text> </xsl:text><l:t k="of-date"/><xsl:text> </xsl:text>
      <xsl:call-template name="date">
        <xsl:with-param name="v" select="$v"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- ===== Lines ===== -->

  <xsl:template match="i:InvoiceLines">
    <xsl:param name="cur"/>
    <xsl:param name="foreign"/>
    <h2 class="lines-title"><l:t k="lines"/><xsl:call-template name="currency-note"><xsl:with-param name="cur" select="$cur"/></xsl:call-template></h2>
    <table class="lines">
      <caption class="sr"><l:t k="lines"/></caption>
      <thead>
        <tr>
          <th class="no"><l:t k="col-no"/></th>
          <th class="desc"><l:t k="col-desc"/></th>
          <th class="num"><l:t k="col-qty"/></th>
          <th class="num"><l:t k="col-price"/></th>
          <th class="num"><l:t k="col-rate"/></th>
          <th class="num"><l:t k="col-base"/></th>
          <th class="num"><l:t k="col-vat"/></th>
          <th class="num"><l:t k="col-total"/></th>
        </tr>
      </thead>
      <tbody>
        <xsl:apply-templates select="i:InvoiceLine">
          <xsl:with-param name="foreign" select="$foreign"/>
        </xsl:apply-templates>
      </tbody>
    </table>
  </xsl:template>

  <xsl:template match="i:InvoiceLine">
    <xsl:param name="foreign"/>
    <tr>
      <td class="no"><xsl:value-of select="position()"/></td>
      <td class="desc">
        <div class="item"><xsl:value-of select="i:Item/i:Description"/></div>
        <xsl:apply-templates select="i:Item" mode="codes"/>
        <xsl:if test="normalize-space(i:Note) != ''">
          <div class="line-note"><xsl:value-of select="i:Note"/></div>
        </xsl:if>
        <xsl:if test="normalize-space(i:VATNote) != ''">
          <div class="line-note"><xsl:value-of select="i:VATNote"/></div>
        </xsl:if>
        <xsl:apply-templates select="i:Item/i:StoreBatches/i:StoreBatch"/>
        <xsl:if test="$rows">
          <xsl:apply-templates select="i:OrderReference | i:DeliveryNoteReference | i:OriginalDocumentReference | i:ContractReference" mode="row"/>
        </xsl:if>
        <xsl:if test="$exts and i:Extensions/*">
          <xsl:apply-templates select="i:Extensions" mode="ext"/>
        </xsl:if>
      </td>
      <td class="num">
        <xsl:if test="i:InvoicedQuantity">
          <xsl:call-template name="number">
            <xsl:with-param name="v" select="i:InvoicedQuantity"/>
            <xsl:with-param name="fmt" select="$fmt-qty"/>
          </xsl:call-template>
          <xsl:if test="normalize-space(i:InvoicedQuantity/@unitCode) != ''">
            <xsl:text>&#160;</xsl:text>
            <xsl:value-of select="i:InvoicedQuantity/@unitCode"/>
          </xsl:if>
        </xsl:if>
      </td>
      <td class="num">
        <xsl:call-template name="number">
          <xsl:with-param name="v" select="i:UnitPrice"/>
          <xsl:with-param name="fmt" select="$fmt-price"/>
        </xsl:call-template>
      </td>
      <td class="num">
        <xsl:call-template name="percent">
          <xsl:with-param name="v" select="i:ClassifiedTaxCategory/i:Percent"/>
        </xsl:call-template>
      </td>
      <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:LineExtensionAmount"/></xsl:call-template></td>
      <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:LineExtensionTaxAmount"/></xsl:call-template></td>
      <td class="num total">
        <xsl:call-template name="amount"><xsl:with-param name="v" select="i:LineExtensionAmountTaxInclusive"/></xsl:call-template>
        <xsl:if test="$foreign != '' and i:LineExtensionAmountTaxInclusiveCurr">
          <div class="curr">
            <xsl:call-template name="money">
              <xsl:with-param name="v" select="i:LineExtensionAmountTaxInclusiveCurr"/>
              <xsl:with-param name="cur" select="$foreign"/>
            </xsl:call-template>
          </div>
        </xsl:if>
      </td>
    </tr>
  </xsl:template>

  <xsl:template match="i:Item" mode="codes">
    <xsl:variable name="codes" select="i:SellersItemIdentification/i:ID[normalize-space()] | i:CatalogueItemIdentification/i:ID[normalize-space()] | i:BuyersItemIdentification/i:ID[normalize-space()]"/>
    <xsl:if test="$codes">
      <div class="codes">
        <xsl:for-each select="$codes">
          <xsl:if test="position() > 1"><xsl:text> · </xsl:text></xsl:if>
          <xsl:choose>
            <xsl:when test="parent::i:SellersItemIdentification"><l:t k="item-code"/></xsl:when>
            <xsl:when test="parent::i:CatalogueItemIdentification"><l:t k="item-ean"/></xsl:when>
            <xsl:otherwise><l:t k="item-buyer-code"/></xsl:otherwise>
          </xsl:choose>
          <xsl:text> </xsl:text>
          <xsl:value-of select="."/>
        </xsl:for-each>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template match="i:StoreBatch">
    <div class="batch">
      <xsl:choose>
        <xsl:when test="i:BatchOrSerialNumber = 'S'"><l:t k="serial"/></xsl:when>
        <xsl:otherwise><l:t k="batch"/></xsl:otherwise>
      </xsl:choose>
      <xsl:text> </xsl:text>
      <xsl:value-of select="i:Name"/>
      <xsl:text>: </xsl:text>
      <xsl:call-template name="number">
        <xsl:with-param name="v" select="i:Quantity"/>
        <xsl:with-param name="fmt" select="$fmt-qty"/>
      </xsl:call-template>
      <xsl:if test="normalize-space(i:Quantity/@unitCode) != ''">
        <xsl:text>&#160;</xsl:text>
        <xsl:value-of select="i:Quantity/@unitCode"/>
      </xsl:if>
      <xsl:if test="normalize-space(i:ExpirationDate) != ''">
        <xsl:text>, </xsl:text><l:t k="expires"/><xsl:text> </xsl:text>
        <xsl:call-template name="date"><xsl:with-param name="v" select="i:ExpirationDate"/></xsl:call-template>
      </xsl:if>
      <xsl:for-each select="i:Specification[normalize-space()] | i:Note[normalize-space()]">
        <xsl:text>, </xsl:text><xsl:value-of select="."/>
      </xsl:for-each>
    </div>
  </xsl:template>

  <!-- A line's reference: 5.x carries the details itself, 6.x points with @ref at the header. -->
  <xsl:template match="*" mode="row">
    <xsl:variable name="inv" select="ancestor::i:Invoice[1]"/>
    <xsl:variable name="ref" select="@ref"/>
    <div class="rowref">
      <xsl:choose>
        <xsl:when test="self::i:OrderReference">
          <xsl:variable name="h" select="$inv/i:OrderReferences/i:OrderReference[@id = $ref]"/>
          <l:t k="order"/><xsl:text> </xsl:text>
          <xsl:value-of select="(i:SalesOrderID | $h/i:SalesOrderID)[1]"/>
          <xsl:if test="normalize-space((i:ExternalOrderID | $h/i:ExternalOrderID)[1]) != ''">
            <xsl:text> (</xsl:text>
            <xsl:value-of select="(i:ExternalOrderID | $h/i:ExternalOrderID)[1]"/>
            <xsl:text>)</xsl:text>
          </xsl:if>
          <xsl:call-template name="of-date">
            <xsl:with-param name="v" select="(i:IssueDate | $h/i:IssueDate)[1]"/>
          </xsl:call-template>
        </xsl:when>
        <xsl:otherwise>
          <xsl:variable name="h" select="($inv/i:DeliveryNoteReferences/i:DeliveryNoteReference | $inv/i:OriginalDocumentReferences/i:OriginalDocumentReference
                                          | $inv/i:OriginalDocumentReference | $inv/i:ContractReferences/i:ContractReference)[@id = $ref]"/>
          <xsl:choose>
            <xsl:when test="self::i:DeliveryNoteReference"><l:t k="delivery-note"/></xsl:when>
            <xsl:when test="self::i:OriginalDocumentReference"><l:t k="original-document"/></xsl:when>
            <xsl:otherwise><l:t k="contract"/></xsl:otherwise>
          </xsl:choose>
          <xsl:text> </xsl:text>
          <xsl:value-of select="(i:ID | $h/i:ID)[1]"/>
          <xsl:call-template name="of-date">
            <xsl:with-param name="v" select="(i:IssueDate | $h/i:IssueDate)[1]"/>
          </xsl:call-template>
        </xsl:otherwise>
      </xsl:choose>
      <xsl:if test="normalize-space(i:LineID) != ''">
        <xsl:text>, </xsl:text><l:t k="row"/><xsl:text> </xsl:text>
        <xsl:value-of select="i:LineID"/>
      </xsl:if>
    </div>
  </xsl:template>

  <!-- ===== VAT recapitulation and totals ===== -->

  <xsl:template match="i:TaxTotal">
    <xsl:param name="cur"/>
    <xsl:variable name="claims" select="i:TaxSubTotal[i:AlreadyClaimedTaxableAmount[number(.) = number(.) and number(.) != 0] or i:AlreadyClaimedTaxAmount[number(.) = number(.) and number(.) != 0]]"/>
    <h2><l:t k="vat-recap"/><xsl:call-template name="currency-note"><xsl:with-param name="cur" select="$cur"/></xsl:call-template></h2>
    <table class="grid recap">
      <caption class="sr"><l:t k="vat-recap"/></caption>
      <thead>
        <tr>
          <th class="num"><l:t k="rate"/></th>
          <th class="num"><l:t k="base"/></th>
          <th class="num"><l:t k="vat"/></th>
          <th class="num"><l:t k="with-vat"/></th>
          <xsl:if test="$claims">
            <th class="num"><l:t k="claimed"/></th>
            <th class="num"><l:t k="difference"/></th>
          </xsl:if>
        </tr>
      </thead>
      <tbody>
        <xsl:for-each select="i:TaxSubTotal">
          <tr>
            <td class="num"><xsl:call-template name="percent"><xsl:with-param name="v" select="i:TaxCategory/i:Percent"/></xsl:call-template></td>
            <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:TaxableAmount"/></xsl:call-template></td>
            <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:TaxAmount"/></xsl:call-template></td>
            <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:TaxInclusiveAmount"/></xsl:call-template></td>
            <xsl:if test="$claims">
              <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:AlreadyClaimedTaxInclusiveAmount"/></xsl:call-template></td>
              <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:DifferenceTaxInclusiveAmount"/></xsl:call-template></td>
            </xsl:if>
          </tr>
        </xsl:for-each>
      </tbody>
      <tfoot>
        <tr>
          <td></td>
          <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="sum(i:TaxSubTotal/i:TaxableAmount)"/></xsl:call-template></td>
          <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:TaxAmount"/></xsl:call-template></td>
          <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="sum(i:TaxSubTotal/i:TaxInclusiveAmount)"/></xsl:call-template></td>
          <xsl:if test="$claims">
            <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="sum(i:TaxSubTotal/i:AlreadyClaimedTaxInclusiveAmount)"/></xsl:call-template></td>
            <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="sum(i:TaxSubTotal/i:DifferenceTaxInclusiveAmount)"/></xsl:call-template></td>
          </xsl:if>
        </tr>
      </tfoot>
    </table>
  </xsl:template>

  <xsl:template match="i:LegalMonetaryTotal">
    <xsl:param name="cur"/>
    <xsl:param name="foreign"/>
    <xsl:variable name="tax" select="../i:TaxTotal"/>
    <table class="sums">
      <caption class="sr"><l:t k="totals"/></caption>
      <xsl:if test="$foreign != ''">
        <tr class="currencies">
          <th></th>
          <td><xsl:value-of select="$cur"/></td>
          <td><xsl:value-of select="$foreign"/></td>
        </tr>
      </xsl:if>
      <xsl:call-template name="sum-row">
        <xsl:with-param name="label"><l:t k="total-net"/></xsl:with-param>
        <xsl:with-param name="v" select="i:TaxExclusiveAmount"/>
        <xsl:with-param name="f" select="i:TaxExclusiveAmountCurr"/>
        <xsl:with-param name="foreign" select="$foreign"/>
      </xsl:call-template>
      <xsl:call-template name="sum-row">
        <xsl:with-param name="label"><l:t k="total-vat"/></xsl:with-param>
        <xsl:with-param name="v" select="$tax/i:TaxAmount"/>
        <xsl:with-param name="f" select="$tax/i:TaxAmountCurr"/>
        <xsl:with-param name="foreign" select="$foreign"/>
      </xsl:call-template>
      <xsl:call-template name="sum-row">
        <xsl:with-param name="label"><l:t k="total-gross"/></xsl:with-param>
        <xsl:with-param name="v" select="i:TaxInclusiveAmount"/>
        <xsl:with-param name="f" select="i:TaxInclusiveAmountCurr"/>
        <xsl:with-param name="foreign" select="$foreign"/>
        <xsl:with-param name="class" select="'strong'"/>
      </xsl:call-template>
      <xsl:if test="i:AlreadyClaimedTaxInclusiveAmount[number(.) = number(.) and number(.) != 0]">
        <xsl:call-template name="sum-row">
          <xsl:with-param name="label"><l:t k="claimed-deposits"/></xsl:with-param>
          <xsl:with-param name="v" select="i:AlreadyClaimedTaxInclusiveAmount"/>
          <xsl:with-param name="f" select="i:AlreadyClaimedTaxInclusiveAmountCurr"/>
          <xsl:with-param name="foreign" select="$foreign"/>
        </xsl:call-template>
      </xsl:if>
      <xsl:if test="i:PaidDepositsAmount[number(.) = number(.) and number(.) != 0]">
        <xsl:call-template name="sum-row">
          <xsl:with-param name="label"><l:t k="paid-deposits"/></xsl:with-param>
          <xsl:with-param name="v" select="i:PaidDepositsAmount"/>
          <xsl:with-param name="f" select="i:PaidDepositsAmountCurr"/>
          <xsl:with-param name="foreign" select="$foreign"/>
        </xsl:call-template>
      </xsl:if>
      <xsl:if test="i:PayableRoundingAmount[number(.) = number(.) and number(.) != 0]">
        <xsl:call-template name="sum-row">
          <xsl:with-param name="label"><l:t k="rounding"/></xsl:with-param>
          <xsl:with-param name="v" select="i:PayableRoundingAmount"/>
          <xsl:with-param name="f" select="i:PayableRoundingAmountCurr"/>
          <xsl:with-param name="foreign" select="$foreign"/>
        </xsl:call-template>
      </xsl:if>
    </table>
    <div class="payable">
      <div class="payable-label"><l:t k="payable"/></div>
      <div class="payable-amount">
        <xsl:choose>
          <xsl:when test="$foreign != '' and i:PayableAmountCurr">
            <xsl:call-template name="money">
              <xsl:with-param name="v" select="i:PayableAmountCurr"/>
              <xsl:with-param name="cur" select="$foreign"/>
            </xsl:call-template>
          </xsl:when>
          <xsl:otherwise>
            <xsl:call-template name="money">
              <xsl:with-param name="v" select="i:PayableAmount"/>
              <xsl:with-param name="cur" select="$cur"/>
            </xsl:call-template>
          </xsl:otherwise>
        </xsl:choose>
      </div>
      <xsl:if test="$foreign != '' and i:PayableAmountCurr">
        <div class="payable-local">
          <xsl:call-template name="money">
            <xsl:with-param name="v" select="i:PayableAmount"/>
            <xsl:with-param name="cur" select="$cur"/>
          </xsl:call-template>
        </div>
      </xsl:if>
    </div>
  </xsl:template>

  <xsl:template name="sum-row">
    <xsl:param name="label"/>
    <xsl:param name="v"/>
    <xsl:param name="f"/>
    <xsl:param name="foreign"/>
    <xsl:param name="class"/>
    <tr class="{$class}">
      <th><xsl:value-of select="$label"/></th>
      <td><xsl:call-template name="amount"><xsl:with-param name="v" select="$v"/></xsl:call-template></td>
      <xsl:if test="$foreign != ''">
        <td><xsl:call-template name="amount"><xsl:with-param name="v" select="$f"/></xsl:call-template></td>
      </xsl:if>
    </tr>
  </xsl:template>

  <!-- ===== Deposits ===== -->

  <xsl:template name="deposits">
    <xsl:param name="cur"/>
    <xsl:if test="i:NonTaxedDeposits/i:NonTaxedDeposit | i:TaxedDeposits/i:TaxedDeposit">
      <div class="block keep">
        <h2><l:t k="deposits"/><xsl:call-template name="currency-note"><xsl:with-param name="cur" select="$cur"/></xsl:call-template></h2>
        <table class="grid deposits">
          <caption class="sr"><l:t k="deposits"/></caption>
          <thead>
            <tr>
              <th><l:t k="deposit-doc"/></th>
              <th><l:t k="vs"/></th>
              <th class="num"><l:t k="rate"/></th>
              <th class="num"><l:t k="base"/></th>
              <th class="num"><l:t k="with-vat"/></th>
            </tr>
          </thead>
          <tbody>
            <xsl:for-each select="i:NonTaxedDeposits/i:NonTaxedDeposit">
              <tr>
                <td><xsl:value-of select="i:ID"/> <span class="muted"> · <l:t k="nontaxed"/></span></td>
                <td><xsl:value-of select="i:VariableSymbol"/></td>
                <td class="num"></td>
                <td class="num"></td>
                <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:DepositAmount"/></xsl:call-template></td>
              </tr>
            </xsl:for-each>
            <xsl:for-each select="i:TaxedDeposits/i:TaxedDeposit">
              <tr>
                <td><xsl:value-of select="i:ID"/> <span class="muted"> · <l:t k="taxed"/></span></td>
                <td><xsl:value-of select="i:VariableSymbol"/></td>
                <td class="num"><xsl:call-template name="percent"><xsl:with-param name="v" select="i:ClassifiedTaxCategory/i:Percent"/></xsl:call-template></td>
                <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:TaxableDepositAmount"/></xsl:call-template></td>
                <td class="num"><xsl:call-template name="amount"><xsl:with-param name="v" select="i:TaxInclusiveDepositAmount"/></xsl:call-template></td>
              </tr>
            </xsl:for-each>
          </tbody>
        </table>
      </div>
    </xsl:if>
  </xsl:template>

  <!-- ===== Notes, extensions, supplements, foot ===== -->

  <xsl:template name="notes">
    <xsl:variable name="reverse" select="i:TaxTotal/i:TaxSubTotal/i:TaxCategory/i:LocalReverseChargeFlag[normalize-space() = 'true']
                                          or i:InvoiceLines/i:InvoiceLine[i:ClassifiedTaxCategory/i:LocalReverseCharge]"/>
    <xsl:if test="i:Note[normalize-space()] or normalize-space(i:VATApplicable) = 'false' or $reverse">
      <div class="block keep notes">
        <h2><l:t k="notes"/></h2>
        <xsl:for-each select="i:Note[normalize-space()]">
          <p class="note"><xsl:value-of select="."/></p>
        </xsl:for-each>
        <xsl:if test="normalize-space(i:VATApplicable) = 'false'">
          <p class="note"><l:t k="no-vat"/></p>
        </xsl:if>
        <xsl:if test="$reverse">
          <p class="note"><l:t k="reverse-charge"/></p>
        </xsl:if>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template match="*" mode="ext">
    <ul class="ext">
      <xsl:for-each select="*">
        <li>
          <span class="ext-name"><xsl:value-of select="local-name()"/></span>
          <xsl:for-each select="@*">
            <span class="muted"><xsl:text> </xsl:text><xsl:value-of select="local-name()"/>=<xsl:value-of select="."/></span>
          </xsl:for-each>
          <xsl:choose>
            <xsl:when test="*">
              <xsl:apply-templates select="." mode="ext"/>
            </xsl:when>
            <xsl:when test="normalize-space(.) != ''">
              <xsl:text>: </xsl:text>
              <span class="ext-value"><xsl:value-of select="."/></span>
            </xsl:when>
          </xsl:choose>
        </li>
      </xsl:for-each>
    </ul>
  </xsl:template>

  <xsl:template match="i:SupplementsList">
    <xsl:if test="i:Supplement">
      <div class="block keep">
        <h2><l:t k="supplements"/></h2>
        <table class="grid supplements">
          <caption class="sr"><l:t k="supplements"/></caption>
          <thead>
            <tr>
              <th><l:t k="file"/></th>
              <th><l:t k="digest"/></th>
            </tr>
          </thead>
          <tbody>
            <xsl:for-each select="i:Supplement">
              <tr>
                <td>
                  <xsl:value-of select="i:Filename"/>
                  <xsl:if test="normalize-space(@preview) = 'true'">
                    <span class="tag"><l:t k="preview"/></span>
                  </xsl:if>
                </td>
                <td class="digest">
                  <span class="muted">
                    <xsl:call-template name="after-hash">
                      <xsl:with-param name="s" select="i:DigestMethod/@Algorithm"/>
                    </xsl:call-template>
                  </span>
                  <xsl:text> </xsl:text>
                  <xsl:value-of select="i:DigestValue"/>
                </td>
              </tr>
            </xsl:for-each>
          </tbody>
        </table>
      </div>
    </xsl:if>
  </xsl:template>

  <xsl:template name="after-hash">
    <xsl:param name="s"/>
    <xsl:choose>
      <xsl:when test="contains($s, '#')"><xsl:value-of select="substring-after($s, '#')"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$s"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="foot">
    <div class="foot">
      <span><l:t k="format"/><xsl:if test="normalize-space(@version) != ''"><xsl:text> </xsl:text><l:t k="version"/><xsl:text> </xsl:text><xsl:value-of select="@version"/></xsl:if></span>
      <xsl:if test="normalize-space(i:IssuingSystem) != ''">
        <span><l:t k="issuing-system"/>: <xsl:value-of select="i:IssuingSystem"/></span>
      </xsl:if>
      <xsl:if test="normalize-space(i:UUID) != ''">
        <span>UUID <xsl:value-of select="i:UUID"/></span>
      </xsl:if>
    </div>
  </xsl:template>

  <!-- ===== Rows and values ===== -->

  <xsl:template name="currency-note">
    <xsl:param name="cur"/>
    <xsl:if test="$cur != ''">
      <span class="currency-note"><l:t k="amounts-in"/><xsl:text> </xsl:text><xsl:value-of select="$cur"/></span>
    </xsl:if>
  </xsl:template>

  <xsl:template name="text-row">
    <xsl:param name="label"/>
    <xsl:param name="v"/>
    <xsl:param name="class"/>
    <xsl:if test="normalize-space($v) != ''">
      <tr>
        <th><xsl:value-of select="$label"/></th>
        <td class="{$class}"><xsl:value-of select="$v"/></td>
      </tr>
    </xsl:if>
  </xsl:template>

  <xsl:template name="date-row">
    <xsl:param name="label"/>
    <xsl:param name="v"/>
    <xsl:param name="class"/>
    <xsl:if test="normalize-space($v) != ''">
      <tr class="{$class}">
        <th><xsl:value-of select="$label"/></th>
        <td><xsl:call-template name="date"><xsl:with-param name="v" select="$v"/></xsl:call-template></td>
      </tr>
    </xsl:if>
  </xsl:template>

  <xsl:template name="money-row">
    <xsl:param name="label"/>
    <xsl:param name="v"/>
    <xsl:param name="cur"/>
    <tr>
      <th><xsl:value-of select="$label"/></th>
      <td><xsl:call-template name="money"><xsl:with-param name="v" select="$v"/><xsl:with-param name="cur" select="$cur"/></xsl:call-template></td>
    </tr>
  </xsl:template>

  <!-- A number in the language's format; text that is no number is shown as it is. -->
  <xsl:template name="number">
    <xsl:param name="v"/>
    <xsl:param name="fmt"/>
    <xsl:variable name="f" select="format-number($v, $fmt, $lang)"/>
    <xsl:choose>
      <xsl:when test="$f = ''"><xsl:value-of select="$v"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$f"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="amount">
    <xsl:param name="v"/>
    <xsl:call-template name="number">
      <xsl:with-param name="v" select="$v"/>
      <xsl:with-param name="fmt" select="$fmt-amount"/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="money">
    <xsl:param name="v"/>
    <xsl:param name="cur"/>
    <xsl:call-template name="amount"><xsl:with-param name="v" select="$v"/></xsl:call-template>
    <xsl:if test="$cur != ''">
      <xsl:text>&#160;</xsl:text>
      <xsl:value-of select="$cur"/>
    </xsl:if>
  </xsl:template>

  <xsl:template name="percent">
    <xsl:param name="v"/>
    <xsl:if test="normalize-space($v) != ''">
      <xsl:call-template name="number">
        <xsl:with-param name="v" select="$v"/>
        <xsl:with-param name="fmt" select="$fmt-percent"/>
      </xsl:call-template>
      <xsl:text>&#160;%</xsl:text>
    </xsl:if>
  </xsl:template>

  <!-- yyyy-mm-dd (a zone suffix ignored): d. m. yyyy in Czech and Slovak, 13 Dec 2026 in English. -->
  <xsl:template name="date">
    <xsl:param name="v"/>
    <xsl:variable name="s" select="normalize-space($v)"/>
    <xsl:variable name="y" select="substring($s, 1, 4)"/>
    <xsl:variable name="m" select="number(substring($s, 6, 2))"/>
    <xsl:variable name="d" select="number(substring($s, 9, 2))"/>
    <xsl:choose>
      <xsl:when test="string-length($s) &lt; 10 or substring($s, 5, 1) != '-' or string($m) = 'NaN' or string($d) = 'NaN'
                      or $m &lt; 1 or $m &gt; 12 or string(number($y)) = 'NaN'">
        <xsl:value-of select="$v"/>
      </xsl:when>
      <xsl:when test="$lang = 'en'">
        <xsl:value-of select="concat($d, ' ', substring('JanFebMarAprMayJunJulAugSepOctNovDec', $m * 3 - 2, 3), ' ', $y)"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="concat($d, '. ', $m, '. ', $y)"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- ===== Style: screen shows a sheet, print fills the page ===== -->

  <xsl:template name="style">
    <style>
      * { box-sizing: border-box; }
      html { background: #e9ecef; }
      body { margin: 0; padding: 16px 0; font-family: "DejaVu Sans", "Liberation Sans", "Noto Sans", Arial, Helvetica, sans-serif;
             font-size: 9.5pt; line-height: 1.4; color: #1d2329; }
      .sheet { max-width: 820px; margin: 0 auto; background: #fff; padding: 32px 36px 24px 36px;
               box-shadow: 0 1px 4px rgba(0,0,0,0.18); }
      h1 { font-size: 17pt; font-weight: bold; margin: 0 0 6px 0; color: #17324d; letter-spacing: 0.2px; }
      h2 { font-size: 8.5pt; font-weight: bold; text-transform: uppercase; letter-spacing: 0.6px; color: #4a6378;
           margin: 0 0 6px 0; padding-bottom: 3px; border-bottom: 1px solid #d5dde4; page-break-after: avoid; }
      h3 { font-size: 8.5pt; color: #4a6378; margin: 10px 0 4px 0; }
      .label, th { color: #5b6b78; font-weight: normal; }
      .sr { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); white-space: nowrap; }
      .muted { color: #7a8894; }
      .strong { font-weight: bold; }
      table { border-collapse: collapse; }
      .head { display: flex; justify-content: space-between; align-items: flex-start; gap: 24px;
              border-bottom: 3px solid #17324d; padding-bottom: 12px; margin-bottom: 16px; }
      .docno { font-size: 11pt; }
      .docno strong { font-size: 13pt; color: #17324d; }
      .subtype, .classifiers { margin-top: 2px; }
      .dates th, .dates td, .kv th, .kv td, .ids th, .ids td { text-align: left; padding: 1px 0; vertical-align: top; }
      .dates th, .kv th, .ids th { padding-right: 14px; white-space: nowrap; }
      .dates td { font-weight: bold; white-space: nowrap; }
      .dates tr.due td { color: #17324d; }
      .parties { display: flex; gap: 16px; margin-bottom: 14px; page-break-inside: avoid; }
      .party { flex: 1 1 0; min-width: 0; padding: 10px 12px; border: 1px solid #d5dde4; border-radius: 4px; }
      .party.main { border-top: 3px solid #2f6690; }
      .parties.minor .party { font-size: 8.5pt; max-width: calc(50% - 8px); }
      .party .name { font-size: 11pt; font-weight: bold; margin-bottom: 2px; overflow-wrap: anywhere; }
      .parties.minor .party .name { font-size: 9.5pt; }
      .address { margin-bottom: 6px; overflow-wrap: anywhere; }
      .register, .contact { font-size: 8.5pt; margin-top: 4px; overflow-wrap: anywhere; }
      .block { margin: 0 0 14px 0; }
      .infos { display: flex; flex-wrap: wrap; gap: 0 28px; }
      .infos > .block { flex: 1 1 300px; min-width: 0; }
      .keep { page-break-inside: avoid; }
      .payments { display: flex; flex-wrap: wrap; gap: 6px 32px; }
      .kv td { overflow-wrap: anywhere; }
      .kv.payment th { width: 9.5em; }
      .infos > .block.payqr { flex: 0 0 auto; }
      .payqr svg { display: block; margin: 0 0 2px -10px; }
      .qr-hint { font-size: 7.5pt; color: #5a6b7a; }
      .qr-note { font-size: 8pt; color: #5a6b7a; margin: 6px 0 0 0; }
      .kv.refs th { width: 10em; white-space: normal; }
      h2.lines-title { margin-top: 4px; }
      table.lines { width: 100%; margin-bottom: 2px; }
      table.lines th { font-size: 8pt; text-align: left; padding: 5px 6px; background: #eef2f5; color: #3b4f60;
                       border-bottom: 1px solid #b9c6d1; font-weight: bold; }
      table.lines td { padding: 5px 6px; border-bottom: 1px solid #e4e9ee; vertical-align: top; }
      table.lines tbody tr:nth-child(even) td { background: #fafbfc; }
      table.lines th.num, table.lines td.num, .grid .num { text-align: right; white-space: nowrap; }
      table.lines .no { width: 2.4em; color: #7a8894; text-align: right; padding-right: 8px; }
      table.lines td.desc { overflow-wrap: anywhere; }
      table.lines td.total { font-weight: bold; }
      .item { font-weight: 500; }
      .codes, .batch, .rowref, .line-note, .curr { font-size: 8pt; color: #5b6b78; }
      .line-note { font-style: italic; }
      .curr { font-weight: normal; }
      .rowref::before { content: "↳ "; color: #9aa7b2; }
      thead { display: table-header-group; }
      tfoot { display: table-row-group; }
      tr { page-break-inside: avoid; }
      .currency-note { float: right; font-weight: normal; text-transform: none; letter-spacing: 0; color: #7a8894; }
      table.lines { margin-bottom: 12px; }
      .summary { display: flex; gap: 24px; align-items: flex-start; margin: 10px 0 14px 0; page-break-inside: avoid; }
      .recap { flex: 1 1 55%; }
      .totals { flex: 1 1 45%; }
      .grid { width: 100%; }
      .grid th { font-size: 8pt; text-align: left; padding: 4px 6px; background: #eef2f5; color: #3b4f60; border-bottom: 1px solid #b9c6d1; }
      .grid td { padding: 4px 6px; border-bottom: 1px solid #e4e9ee; }
      .grid tfoot td { font-weight: bold; border-top: 1px solid #b9c6d1; border-bottom: none; }
      table.sums { width: 100%; }
      table.sums th { text-align: left; padding: 3px 0; }
      table.sums td { text-align: right; padding: 3px 0 3px 12px; white-space: nowrap; }
      table.sums tr.strong td, table.sums tr.strong th { font-weight: bold; color: #1d2329; border-top: 1px solid #d5dde4; }
      table.sums tr.currencies td { font-size: 8pt; color: #7a8894; }
      .payable { margin-top: 8px; padding: 10px 14px; background: #17324d; color: #fff; border-radius: 4px; text-align: right; }
      .payable-label { font-size: 9pt; text-transform: uppercase; letter-spacing: 0.6px; opacity: 0.85; }
      .payable-amount { font-size: 18pt; font-weight: bold; white-space: nowrap; }
      .payable-local { font-size: 9pt; opacity: 0.85; }
      .currency { margin: 0 0 14px 0; }
      .notes .note { margin: 0 0 4px 0; white-space: pre-line; overflow-wrap: anywhere; }
      ul.ext { margin: 2px 0 0 0; padding-left: 16px; font-size: 8pt; color: #3b4f60; }
      .ext-name { font-weight: bold; }
      .ext-value { overflow-wrap: anywhere; }
      .supplements td { overflow-wrap: anywhere; }
      .digest { font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size: 8pt; }
      .tag { display: inline-block; margin-left: 8px; padding: 0 6px; font-size: 7.5pt; border: 1px solid #2f6690; color: #2f6690; border-radius: 8px; }
      .foot { margin-top: 18px; padding-top: 6px; border-top: 1px solid #d5dde4; font-size: 7.5pt; color: #7a8894;
              display: flex; flex-wrap: wrap; gap: 4px 20px; }
      .notice { font-size: 11pt; }
      @media print {
        html, body { background: #fff; padding: 0; }
        .sheet { max-width: none; box-shadow: none; padding: 0; }
        table.lines tbody tr:nth-child(even) td { background: none; }
        /* Printers may drop backgrounds: the amount due must not depend on one. */
        .payable { background: none; color: #17324d; border: 2px solid #17324d; }
      }
    </style>
  </xsl:template>
</xsl:stylesheet>

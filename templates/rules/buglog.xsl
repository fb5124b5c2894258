<?xml version="1.0" encoding="UTF-8"?>
<!--
  Error-log report: turns the log XML (root Velnor with the program and supported versions,
  records Bug newest first) into a self-contained printable HTML page.

  This is the source of the three language files buglog_cs.xsl, buglog_en.xsl and buglog_sk.xsl:
  buglog-lang.xsl replaces every l:t placeholder by the text of one language from the l:texts
  table and drops the table, so the installed files need nothing but themselves.
-->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:l="urn:velnor:buglog-texts"
    exclude-result-prefixes="l">

  <l:texts>
    <l:text k="title" cs="Protokol chyb" en="Error log" sk="Protokol chýb"/>
    <l:text k="program-version" cs="Verze programu" en="Program version" sk="Verzia programu"/>
    <l:text k="supported-versions" cs="Podporované verze ISDOC" en="Supported ISDOC versions" sk="Podporované verzie ISDOC"/>
    <l:text k="record-count" cs="Počet záznamů" en="Number of records" sk="Počet záznamov"/>
    <l:text k="record" cs="Záznam" en="Record" sk="Záznam"/>
    <l:text k="date" cs="Datum" en="Date" sk="Dátum"/>
    <l:text k="document" cs="Dokument" en="Document" sk="Dokument"/>
    <l:text k="document-version" cs="Verze dokumentu" en="Document version" sk="Verzia dokumentu"/>
    <l:text k="messages" cs="Zprávy" en="Messages" sk="Správy"/>
    <l:text k="no-records" cs="Protokol neobsahuje žádné záznamy." en="The log holds no records." sk="Protokol neobsahuje žiadne záznamy."/>
    <l:text k="not-given" cs="neuvedeno" en="not given" sk="neuvedené"/>
  </l:texts>

  <xsl:output method="html" encoding="UTF-8" indent="yes"
      doctype-public="-//W3C//DTD HTML 4.01//EN" doctype-system="http://www.w3.org/TR/html4/strict.dtd"/>

  <xsl:template match="/">
    <html lang="{$lang}">
      <head>
        <title><l:t k="title"/></title>
        <style type="text/css">
          body { font-family: "Segoe UI", Arial, Helvetica, sans-serif; font-size: 10pt; color: #000; background: #fff; margin: 1.5em; }
          h1 { font-size: 16pt; margin: 0 0 0.6em 0; padding-bottom: 0.3em; border-bottom: 2px solid #8c1c13; }
          h2 { font-size: 11pt; margin: 0; padding: 0.35em 0.6em; background: #f3e3e1; border-bottom: 1px solid #c9a09b; }
          table.info { border-collapse: collapse; margin: 0 0 1.2em 0; }
          table.info th { text-align: left; font-weight: normal; color: #444; padding: 0.15em 1.5em 0.15em 0; white-space: nowrap; vertical-align: top; }
          table.info td { font-weight: bold; padding: 0.15em 0; }
          div.record { border: 1px solid #c9a09b; margin: 0 0 1.2em 0; page-break-inside: avoid; }
          div.record table { border-collapse: collapse; margin: 0.5em 0.6em; }
          div.record th { text-align: left; font-weight: normal; color: #444; padding: 0.15em 1.5em 0.15em 0; white-space: nowrap; vertical-align: top; }
          div.record td { padding: 0.15em 0; word-break: break-all; }
          div.messages { margin: 0 0.6em 0.6em 0.6em; padding: 0.4em 0.6em; background: #fafafa; border-left: 3px solid #8c1c13; }
          div.messages h3 { font-size: 10pt; margin: 0 0 0.3em 0; color: #444; font-weight: normal; }
          p.line { margin: 0 0 0.15em 0; line-height: 1.35; white-space: pre-wrap; word-wrap: break-word; }
          p.empty { height: 0.8em; }
          .none { font-style: italic; color: #555; font-weight: normal; }
          @media print { body { margin: 0; } h2, div.messages { background: none; } }
        </style>
      </head>
      <body>
        <h1><l:t k="title"/></h1>
        <xsl:apply-templates select="Velnor"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="Velnor">
    <table class="info">
      <tr>
        <th><l:t k="program-version"/></th>
        <td><xsl:call-template name="value"><xsl:with-param name="text" select="@version"/></xsl:call-template></td>
      </tr>
      <tr>
        <th><l:t k="supported-versions"/></th>
        <td><xsl:call-template name="value"><xsl:with-param name="text" select="@supportedversion"/></xsl:call-template></td>
      </tr>
      <tr>
        <th><l:t k="record-count"/></th>
        <td><xsl:value-of select="count(Bug)"/></td>
      </tr>
    </table>
    <xsl:choose>
      <xsl:when test="Bug"><xsl:apply-templates select="Bug"/></xsl:when>
      <xsl:otherwise><p class="none"><l:t k="no-records"/></p></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="Bug">
    <div class="record">
      <h2><l:t k="record"/>&#160;<xsl:value-of select="position()"/></h2>
      <table>
        <tr>
          <th><l:t k="date"/></th>
          <td><xsl:call-template name="value"><xsl:with-param name="text" select="Date"/></xsl:call-template></td>
        </tr>
        <tr>
          <th><l:t k="document"/></th>
          <td><xsl:call-template name="value"><xsl:with-param name="text" select="Document"/></xsl:call-template></td>
        </tr>
        <tr>
          <th><l:t k="document-version"/></th>
          <td><xsl:call-template name="value"><xsl:with-param name="text" select="DocumentVersion"/></xsl:call-template></td>
        </tr>
        <tr>
          <th><l:t k="program-version"/></th>
          <td><xsl:call-template name="value"><xsl:with-param name="text" select="ISDOCVersion"/></xsl:call-template></td>
        </tr>
        <tr>
          <th><l:t k="supported-versions"/></th>
          <td><xsl:call-template name="value"><xsl:with-param name="text" select="SupportedVersion"/></xsl:call-template></td>
        </tr>
      </table>
      <div class="messages">
        <h3><l:t k="messages"/></h3>
        <xsl:for-each select="Messages/Text">
          <xsl:choose>
            <xsl:when test="normalize-space(.) = ''"><p class="line empty">&#160;</p></xsl:when>
            <xsl:otherwise><p class="line"><xsl:value-of select="."/></p></xsl:otherwise>
          </xsl:choose>
        </xsl:for-each>
      </div>
    </div>
  </xsl:template>

  <xsl:template name="value">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="normalize-space($text) != ''"><xsl:value-of select="$text"/></xsl:when>
      <xsl:otherwise><span class="none">(<l:t k="not-given"/>)</span></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>

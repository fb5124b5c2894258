<?xml version="1.0" encoding="UTF-8"?>
<!--
  Makes one language file of the invoice view from default.xsl: every l:t placeholder becomes
  the text of the language given in the parameter lang, the l:texts table is dropped and a
  global variable lang holds the language code (it also names the number format).
-->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:l="urn:velnor:view-texts"
    exclude-result-prefixes="l">

  <xsl:output method="xml" encoding="UTF-8" indent="no"/>
  <xsl:param name="lang" select="'cs'"/>

  <xsl:variable name="texts" select="/xsl:stylesheet/l:texts/l:text"/>

  <xsl:template match="/">
    <xsl:if test="not($texts/@*[name() = $lang])">
      <xsl:message terminate="yes">No texts for language '<xsl:value-of select="$lang"/>'.</xsl:message>
    </xsl:if>
    <xsl:apply-templates/>
  </xsl:template>

  <xsl:template match="/xsl:stylesheet">
    <xsl:copy>
      <xsl:copy-of select="@*"/>
      <xsl:comment> Generated from default.xsl by view-lang.xsl; edit the source. </xsl:comment>
      <xsl:text>&#10;  </xsl:text>
      <xsl:element name="xsl:variable">
        <xsl:attribute name="name">lang</xsl:attribute>
        <xsl:attribute name="select">'<xsl:value-of select="$lang"/>'</xsl:attribute>
      </xsl:element>
      <xsl:apply-templates select="node()"/>
    </xsl:copy>
  </xsl:template>

  <xsl:template match="l:texts"/>

  <xsl:template match="l:t">
    <xsl:variable name="key" select="@k"/>
    <xsl:variable name="text" select="$texts[@k = $key]/@*[name() = $lang]"/>
    <xsl:if test="not($text)">
      <xsl:message terminate="yes">No text '<xsl:value-of select="$key"/>' for language '<xsl:value-of select="$lang"/>'.</xsl:message>
    </xsl:if>
    <xsl:element name="xsl:text"><xsl:value-of select="$text"/></xsl:element>
  </xsl:template>

  <xsl:template match="comment()" priority="1"/>

  <xsl:template match="node() | @*">
    <xsl:copy>
      <xsl:apply-templates select="node() | @*"/>
    </xsl:copy>
  </xsl:template>
</xsl:stylesheet>

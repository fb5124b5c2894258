<?xml version="1.0" encoding="UTF-8"?>
<!--
  Turns an SVRL report into plain text: one line per failed assert or successful report,
  "location: message", with the ISDOC prefix left out of the location. Nothing at all is written
  when nothing failed, so an empty result means the document passed.
-->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:svrl="http://purl.oclc.org/dsdl/svrl">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:template match="/">
    <xsl:for-each select="//svrl:failed-assert | //svrl:successful-report">
      <xsl:if test="position() &gt; 1">
        <xsl:text>&#10;</xsl:text>
      </xsl:if>
      <xsl:call-template name="strip-prefix">
        <xsl:with-param name="path" select="@location"/>
      </xsl:call-template>
      <xsl:text>: </xsl:text>
      <xsl:value-of select="normalize-space(svrl:text)"/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="strip-prefix">
    <xsl:param name="path"/>
    <xsl:choose>
      <xsl:when test="contains($path, '/isd:')">
        <xsl:value-of select="substring-before($path, '/isd:')"/>
        <xsl:text>/</xsl:text>
        <xsl:call-template name="strip-prefix">
          <xsl:with-param name="path" select="substring-after($path, '/isd:')"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$path"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>

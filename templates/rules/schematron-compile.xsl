<?xml version="1.0" encoding="UTF-8"?>
<!--
  Compiles an ISO Schematron schema (XSLT 1.0 query binding) into an XSLT 1.0 stylesheet that
  writes an SVRL report.

  Parameters:
    phase  the id of the phase to compile (its active patterns, in schema order); empty or
           "#ALL" compiles every pattern.
    lang   the language of the messages: an assert or report whose diagnostics include one with
           this xml:lang puts that diagnostic into svrl:text; otherwise its own text is used.
    ns-prefix, ns-uri
           when both are given, the schema's prefix ns-prefix is bound to ns-uri instead of the
           uri its sch:ns names (one rule source serves two namespaces of the same vocabulary).
    chunk  the name of the element that repeats in large documents (e.g. isd:InvoiceLine); the
           visits of the elements in and below it run over blocks of these elements (see Speed).

  Supported: ns, phase/active, pattern, rule (context, id, role, flag), let (schema, pattern and
  rule level), assert, report, diagnostics with value-of and name, title, p (ignored).
  Numbers: vn:number(x), vn:numbers(x) and vn:sum(x) in any expression read numbers as XML
  Schema writes them (see the template "xpath"); vn:dec(x), vn:dec-sum(x) and vn:cents(x)
  compare decimals exactly (see the template "scaled-decimal").
  Not supported, reported as errors: abstract rules, extends, include, abstract patterns, rule
  contexts that are not elements (attributes, text, comments).

  The report lists svrl:active-pattern for every pattern and, for a rule whose checks fail, an
  svrl:fired-rule followed by its failed asserts and successful reports. Rules that fire without a
  finding are not listed, which keeps the report small for documents with many lines.
  Rule contexts are element patterns; within one pattern the first matching rule wins.

  Speed: a pattern visits only the elements named by the last steps of its rule contexts, name
  by name, instead of dispatching every element of the document to its templates; node-set
  unions are avoided (libxml2 merges them in quadratic time) and so is a key over all elements
  (libxslt builds it in quadratic time). Findings of a pattern therefore come grouped by element
  name. A context whose last step is no plain name (*, node(), an attribute, a function) makes
  its pattern visit every element. String literals in contexts must not contain brackets or "|".
  Walks: every walk over the whole document costs memory traffic in proportion to the document,
  and a document larger than the processor's cache pays it from memory on each walk, so the
  visits do not walk the document per name. The elements of a name are reached through the
  parents their contexts name: for isd:Invoice/isd:Lines/isd:Line the visit starts from every
  isd:Invoice and steps down to the lines; an absolute context starts from the root. Only a name
  whose contexts give no parent path, or different ones, is looked up itself. The elements a
  visit starts from come from the host's element index, vi:elements(uri, local name), when the
  host registers it (the XML service does: no walk at all); otherwise from one walk per name,
  shared by all patterns.
  Blocks: a large document does not fit the processor's cache, so even one walk per visit reads
  it from memory again for every visit. With the host's index and a chunk element whose every
  occurrence has one parent (the lines of an invoice), the visits in and below it run over a
  block of sch-chunk-size chunk elements at a time (a parameter of the compiled rules, 128 by
  default), all visits of a block while the block is
  in the cache; each block's findings are kept per visit and written out in the order of the
  visits afterwards, so the report is the same as from one visit after the other.
  Locations: a named element is visited among its same-named siblings, parent by parent, so
  its own position is the context position: locating a finding does not count the siblings
  before it, which made a document with thousands of failing lines take quadratic time. The
  position is taken only for a rule that finds something.
-->
<xsl:stylesheet version="1.0"
    xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
    xmlns:out="urn:velnor:xslt-alias"
    xmlns:sch="http://purl.oclc.org/dsdl/schematron"
    xmlns:svrl="http://purl.oclc.org/dsdl/svrl"
    xmlns:exsl="http://exslt.org/common"
    xmlns:vi="urn:velnor:element-index"
    xmlns:dyn="http://exslt.org/dynamic"
    extension-element-prefixes="exsl"
    exclude-result-prefixes="sch exsl">

  <xsl:namespace-alias stylesheet-prefix="out" result-prefix="xsl"/>
  <xsl:output method="xml" encoding="UTF-8" indent="yes"/>

  <xsl:param name="phase" select="''"/>
  <xsl:param name="lang" select="'cs'"/>
  <xsl:param name="ns-prefix" select="''"/>
  <xsl:param name="ns-uri" select="''"/>
  <xsl:param name="chunk" select="''"/>

  <xsl:variable name="all-phases" select="$phase = '' or $phase = '#ALL'"/>
  <xsl:variable name="phase-node" select="/sch:schema/sch:phase[@id = $phase]"/>
  <xsl:variable name="patterns"
      select="/sch:schema/sch:pattern[$all-phases or @id = $phase-node/sch:active/@pattern]"/>

  <xsl:template match="/">
    <xsl:if test="not($all-phases) and not($phase-node)">
      <xsl:message terminate="yes">Unknown phase '<xsl:value-of select="$phase"/>'.</xsl:message>
    </xsl:if>
    <xsl:for-each select="//sch:extends | //sch:include | //sch:rule[@abstract = 'true'] | //sch:pattern[@abstract = 'true']">
      <xsl:message terminate="yes">Unsupported Schematron construct: <xsl:value-of select="name()"/>.</xsl:message>
    </xsl:for-each>
    <xsl:for-each select="//sch:rule">
      <xsl:variable name="steps">
        <xsl:call-template name="last-steps">
          <xsl:with-param name="paths">
            <xsl:call-template name="strip-predicates">
              <xsl:with-param name="text" select="normalize-space(@context)"/>
            </xsl:call-template>
          </xsl:with-param>
        </xsl:call-template>
      </xsl:variable>
      <xsl:if test="contains($steps, '@') or contains($steps, 'text()') or contains($steps, 'comment()')">
        <xsl:message terminate="yes">Rule contexts must be elements: <xsl:value-of select="@context"/>.</xsl:message>
      </xsl:if>
    </xsl:for-each>
    <xsl:apply-templates select="sch:schema"/>
  </xsl:template>

  <xsl:template match="sch:schema">
    <out:stylesheet version="1.0" exclude-result-prefixes="vi dyn exsl">
      <xsl:copy-of select="document('')/*/namespace::svrl | document('')/*/namespace::exsl"/>
      <xsl:call-template name="declare-namespaces"/>
      <out:output method="xml" encoding="UTF-8" indent="yes"/>
      <xsl:if test="$chunk != ''">
        <!-- A block of the chunk elements: at 128 invoice lines a few hundred kilobytes. -->
        <out:param name="sch-chunk-size" select="128"/>
      </xsl:if>
      <xsl:for-each select="sch:let">
        <xsl:call-template name="variable"/>
      </xsl:for-each>
      <!-- Without the index, one walk per name that a visit starts from, shared by all patterns. -->
      <xsl:variable name="walks">
        <xsl:for-each select="$patterns">
          <xsl:variable name="names">
            <xsl:call-template name="pattern-names"/>
          </xsl:variable>
          <xsl:if test="not(contains($names, ' #any '))">
            <xsl:call-template name="visit-names">
              <xsl:with-param name="names" select="$names"/>
              <xsl:with-param name="alternatives">
                <xsl:call-template name="pattern-alternatives"/>
              </xsl:with-param>
              <xsl:with-param name="walks-only" select="true()"/>
            </xsl:call-template>
          </xsl:if>
        </xsl:for-each>
      </xsl:variable>

      <out:template match="/">
        <svrl:schematron-output title="{normalize-space(sch:title)}">
          <xsl:copy-of select="@schemaVersion"/>
          <xsl:if test="not($all-phases)">
            <xsl:attribute name="phase"><xsl:value-of select="$phase"/></xsl:attribute>
          </xsl:if>
          <xsl:for-each select="sch:ns">
            <xsl:variable name="uri"><xsl:call-template name="ns-uri"/></xsl:variable>
            <svrl:ns-prefix-in-attribute-values uri="{$uri}" prefix="{@prefix}"/>
          </xsl:for-each>
          <!-- The host's index of elements by name when it has one, walks of the document
               otherwise. -->
          <out:choose>
            <out:when test="function-available('vi:elements')">
              <xsl:choose>
                <xsl:when test="$chunk != ''">
                  <xsl:call-template name="visit-blocks"/>
                </xsl:when>
                <xsl:otherwise>
                  <xsl:call-template name="visit-patterns">
                    <xsl:with-param name="indexed" select="true()"/>
                  </xsl:call-template>
                </xsl:otherwise>
              </xsl:choose>
            </out:when>
            <out:otherwise>
              <xsl:call-template name="declare-walks">
                <xsl:with-param name="names" select="$walks"/>
              </xsl:call-template>
              <xsl:call-template name="visit-patterns"/>
            </out:otherwise>
          </out:choose>
        </svrl:schematron-output>
      </out:template>

      <xsl:apply-templates select="$patterns"/>
      <xsl:call-template name="location-template"/>
    </out:stylesheet>
  </xsl:template>

  <!-- The indexed visits with the chunk element's blocks: the visits in and below it collect
       their findings block by block, then every pattern writes its visits in their order. When
       the chunk elements do not share one parent (or the block size is no whole number from 1
       on), the visits run one after the other. -->
  <xsl:template name="visit-blocks">
    <xsl:variable name="chunk-elements">
      <xsl:call-template name="indexed-elements"><xsl:with-param name="name" select="$chunk"/></xsl:call-template>
    </xsl:variable>
    <out:choose>
      <out:when test="count({$chunk-elements}/..) = 1 and $sch-chunk-size &gt;= 1 and $sch-chunk-size = floor($sch-chunk-size)">
        <out:variable name="sch-chunk-count" select="count({$chunk-elements})"/>
        <out:variable name="sch-blocks">
          <out:for-each select="{$chunk-elements}[position() mod $sch-chunk-size = 1]">
            <out:variable name="sch-chunk-base" select="(position() - 1) * $sch-chunk-size"/>
            <out:variable name="sch-chunk"
                select="{substring($chunk-elements, 1, string-length($chunk-elements) - 1)}, $sch-chunk-base + 1, $sch-chunk-size)"/>
            <xsl:call-template name="visit-patterns">
              <xsl:with-param name="indexed" select="true()"/>
              <xsl:with-param name="blocks" select="'collect'"/>
            </xsl:call-template>
          </out:for-each>
        </out:variable>
        <out:variable name="sch-visits" select="exsl:node-set($sch-blocks)/*"/>
        <xsl:call-template name="visit-patterns">
          <xsl:with-param name="indexed" select="true()"/>
          <xsl:with-param name="blocks" select="'copy'"/>
        </xsl:call-template>
      </out:when>
      <out:otherwise>
        <xsl:call-template name="visit-patterns">
          <xsl:with-param name="indexed" select="true()"/>
        </xsl:call-template>
      </out:otherwise>
    </out:choose>
  </xsl:template>

  <!-- For every active pattern, its svrl:active-pattern and the visits of its elements.
       blocks: "collect" gives only the visits in and below the chunk element, over the block
       $sch-chunk, each in a visit element; "copy" takes their findings from $sch-visits. -->
  <xsl:template name="visit-patterns">
    <xsl:param name="indexed" select="false()"/>
    <xsl:param name="blocks" select="''"/>
    <xsl:for-each select="$patterns">
      <xsl:if test="$blocks != 'collect'">
        <svrl:active-pattern id="{@id}" name="{normalize-space(sch:title)}"/>
      </xsl:if>
      <xsl:variable name="names">
        <xsl:call-template name="pattern-names"/>
      </xsl:variable>
      <xsl:choose>
        <xsl:when test="contains($names, ' #any ')">
          <xsl:if test="$blocks != 'collect'">
            <out:apply-templates select="/descendant::*" mode="{generate-id()}"/>
          </xsl:if>
        </xsl:when>
        <xsl:otherwise>
          <xsl:call-template name="visit-names">
            <xsl:with-param name="names" select="$names"/>
            <xsl:with-param name="alternatives">
              <xsl:call-template name="pattern-alternatives"/>
            </xsl:with-param>
            <xsl:with-param name="mode" select="generate-id()"/>
            <xsl:with-param name="indexed" select="$indexed"/>
            <xsl:with-param name="blocks" select="$blocks"/>
          </xsl:call-template>
        </xsl:otherwise>
      </xsl:choose>
    </xsl:for-each>
  </xsl:template>

  <!-- The generated stylesheet needs the schema's prefixes in scope for its XPath expressions. -->
  <xsl:template name="declare-namespaces">
    <xsl:variable name="holders">
      <xsl:for-each select="sch:ns">
        <xsl:variable name="uri"><xsl:call-template name="ns-uri"/></xsl:variable>
        <xsl:element name="{@prefix}:ns" namespace="{$uri}"/>
      </xsl:for-each>
    </xsl:variable>
    <xsl:for-each select="exsl:node-set($holders)/*">
      <xsl:copy-of select="namespace::*[name() = substring-before(name(current()), ':')]"/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="sch:pattern">
    <xsl:variable name="mode" select="generate-id()"/>
    <xsl:variable name="rule-count" select="count(sch:rule)"/>
    <xsl:variable name="names">
      <xsl:call-template name="pattern-names"/>
    </xsl:variable>
    <xsl:variable name="by-name" select="not(contains($names, ' #any '))"/>
    <xsl:for-each select="sch:rule">
      <out:template mode="{$mode}" priority="{$rule-count - position() + 1}">
        <xsl:attribute name="match">
          <xsl:call-template name="xpath"><xsl:with-param name="text" select="normalize-space(@context)"/></xsl:call-template>
        </xsl:attribute>
        <!-- A rule on the chunk element: a block of them gives where it starts among them and
             how many of them are not in the block. -->
        <xsl:variable name="rule-names">
          <xsl:call-template name="last-steps">
            <xsl:with-param name="paths">
              <xsl:call-template name="strip-predicates">
                <xsl:with-param name="text" select="normalize-space(@context)"/>
              </xsl:call-template>
            </xsl:with-param>
          </xsl:call-template>
        </xsl:variable>
        <xsl:variable name="on-chunk" select="$by-name and $chunk != '' and contains($rule-names, concat(' ', $chunk, ' '))"/>
        <xsl:if test="$on-chunk">
          <out:param name="sch-location-base" select="0"/>
          <out:param name="sch-location-others" select="0"/>
        </xsl:if>
        <xsl:for-each select="../sch:let | sch:let">
          <xsl:call-template name="variable"/>
        </xsl:for-each>
        <out:if>
          <xsl:attribute name="test">
            <xsl:for-each select="sch:assert | sch:report">
              <xsl:if test="position() > 1"> or </xsl:if>
              <xsl:choose>
                <xsl:when test="self::sch:assert">not((<xsl:call-template name="xpath"><xsl:with-param name="text" select="@test"/></xsl:call-template>))</xsl:when>
                <xsl:otherwise>(<xsl:call-template name="xpath"><xsl:with-param name="text" select="@test"/></xsl:call-template>)</xsl:otherwise>
              </xsl:choose>
            </xsl:for-each>
          </xsl:attribute>
          <!-- The element's position among its same-named siblings and their number, counted
               only for a finding. -->
          <xsl:choose>
            <xsl:when test="$on-chunk">
              <out:variable name="sch-location-index" select="$sch-location-base + position()"/>
              <out:variable name="sch-location-count" select="last() + $sch-location-others"/>
            </xsl:when>
            <xsl:when test="$by-name">
              <out:variable name="sch-location-index" select="position()"/>
              <out:variable name="sch-location-count" select="last()"/>
            </xsl:when>
            <xsl:otherwise>
              <out:variable name="sch-location-index"
                  select="count(preceding-sibling::*[local-name() = local-name(current()) and namespace-uri() = namespace-uri(current())]) + 1"/>
              <out:variable name="sch-location-count"
                  select="count(../*[local-name() = local-name(current()) and namespace-uri() = namespace-uri(current())])"/>
            </xsl:otherwise>
          </xsl:choose>
          <svrl:fired-rule>
            <xsl:copy-of select="@id | @role | @flag"/>
            <out:attribute name="context"><xsl:value-of select="normalize-space(@context)"/></out:attribute>
          </svrl:fired-rule>
          <xsl:apply-templates select="sch:assert | sch:report"/>
        </out:if>
      </out:template>
    </xsl:for-each>
    <out:template match="*" mode="{$mode}" priority="-10"/>
  </xsl:template>

  <!-- The uri of the current sch:ns, or ns-uri when the parameters rebind its prefix. -->
  <xsl:template name="ns-uri">
    <xsl:choose>
      <xsl:when test="$ns-prefix != '' and $ns-uri != '' and @prefix = $ns-prefix">
        <xsl:value-of select="$ns-uri"/>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="@uri"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The text of a context with every [...] predicate removed (nested ones included). -->
  <xsl:template name="strip-predicates">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="contains($text, '[')">
        <xsl:value-of select="substring-before($text, '[')"/>
        <xsl:call-template name="skip-predicate">
          <xsl:with-param name="text" select="substring-after($text, '[')"/>
          <xsl:with-param name="depth" select="1"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="skip-predicate">
    <xsl:param name="text"/>
    <xsl:param name="depth"/>
    <xsl:variable name="open" select="string-length(substring-before(concat($text, '['), '['))"/>
    <xsl:variable name="close" select="string-length(substring-before(concat($text, ']'), ']'))"/>
    <xsl:choose>
      <xsl:when test="$close = string-length($text)"/>
      <xsl:when test="$open &lt; $close">
        <xsl:call-template name="skip-predicate">
          <xsl:with-param name="text" select="substring($text, $open + 2)"/>
          <xsl:with-param name="depth" select="$depth + 1"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="$depth = 1">
        <xsl:call-template name="strip-predicates">
          <xsl:with-param name="text" select="substring($text, $close + 2)"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="skip-predicate">
          <xsl:with-param name="text" select="substring($text, $close + 2)"/>
          <xsl:with-param name="depth" select="$depth - 1"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- For each alternative of a predicate-free context: " name ", or " #any " when its last step
       is no plain element name. -->
  <xsl:template name="last-steps">
    <xsl:param name="paths"/>
    <xsl:variable name="first" select="normalize-space(substring-before(concat($paths, '|'), '|'))"/>
    <xsl:variable name="step">
      <xsl:call-template name="last-step"><xsl:with-param name="path" select="$first"/></xsl:call-template>
    </xsl:variable>
    <xsl:text> </xsl:text>
    <xsl:choose>
      <xsl:when test="$step = '' or contains($step, '*') or contains($step, '(') or contains($step, '@')
                      or contains($step, ':') and contains(substring-after($step, ':'), ':')">#any <xsl:value-of select="$step"/></xsl:when>
      <xsl:otherwise><xsl:value-of select="$step"/></xsl:otherwise>
    </xsl:choose>
    <xsl:text> </xsl:text>
    <xsl:if test="contains($paths, '|')">
      <xsl:call-template name="last-steps">
        <xsl:with-param name="paths" select="substring-after($paths, '|')"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- The names of the last steps of the current pattern's rule contexts (see last-steps). -->
  <xsl:template name="pattern-names">
    <xsl:for-each select="sch:rule">
      <xsl:call-template name="last-steps">
        <xsl:with-param name="paths">
          <xsl:call-template name="strip-predicates">
            <xsl:with-param name="text" select="normalize-space(@context)"/>
          </xsl:call-template>
        </xsl:with-param>
      </xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <!-- Every alternative of the current pattern's predicate-free rule contexts as " name=path ",
       the path being what comes before the last step: "a/b/" for a/b/name, "/" for /name and
       nothing for name alone. -->
  <xsl:template name="pattern-alternatives">
    <xsl:for-each select="sch:rule">
      <xsl:call-template name="alternatives">
        <xsl:with-param name="paths">
          <xsl:call-template name="strip-predicates">
            <xsl:with-param name="text" select="normalize-space(@context)"/>
          </xsl:call-template>
        </xsl:with-param>
      </xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <xsl:template name="alternatives">
    <xsl:param name="paths"/>
    <xsl:variable name="first" select="translate(substring-before(concat($paths, '|'), '|'), ' ', '')"/>
    <xsl:variable name="step">
      <xsl:call-template name="last-step"><xsl:with-param name="path" select="$first"/></xsl:call-template>
    </xsl:variable>
    <xsl:value-of select="concat(' ', $step, '=', substring($first, 1, string-length($first) - string-length($step)), ' ')"/>
    <xsl:if test="contains($paths, '|')">
      <xsl:call-template name="alternatives">
        <xsl:with-param name="paths" select="substring-after($paths, '|')"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- The path of parents shared by every alternative ending in the name, when it is made of
       plain names only; otherwise "#walk": the name's elements are found by a walk of their own. -->
  <xsl:template name="parent-path">
    <xsl:param name="alternatives"/>
    <xsl:param name="name"/>
    <xsl:param name="found" select="'#none'"/>
    <xsl:variable name="list" select="normalize-space($alternatives)"/>
    <xsl:variable name="token" select="substring-before(concat($list, ' '), ' ')"/>
    <xsl:variable name="path" select="substring-after($token, '=')"/>
    <xsl:variable name="steps" select="concat('/', $path)"/>
    <xsl:variable name="this">
      <xsl:choose>
        <xsl:when test="not(starts-with($token, concat($name, '=')))">#none</xsl:when>
        <xsl:when test="$path = '' or contains($path, '//') or contains($path, '::') or contains($path, '(')
                        or contains($path, '*') or contains($path, '@') or contains($path, '$')
                        or contains($steps, '/./') or contains($steps, '/../')">#walk</xsl:when>
        <xsl:otherwise><xsl:value-of select="$path"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:choose>
      <xsl:when test="$list = '' and $found = '#none'">#walk</xsl:when>
      <xsl:when test="$list = ''"><xsl:value-of select="$found"/></xsl:when>
      <xsl:when test="$this != '#none' and $found != '#none' and $this != $found">#walk</xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="parent-path">
          <xsl:with-param name="alternatives" select="substring-after($list, ' ')"/>
          <xsl:with-param name="name" select="$name"/>
          <xsl:with-param name="found">
            <xsl:choose>
              <xsl:when test="$this = '#none'"><xsl:value-of select="$found"/></xsl:when>
              <xsl:otherwise><xsl:value-of select="$this"/></xsl:otherwise>
            </xsl:choose>
          </xsl:with-param>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The variable holding every element of a name, from one walk of the whole document. -->
  <xsl:template name="walk-variable">
    <xsl:param name="name"/>
    <xsl:value-of select="concat('sch-walk-', translate($name, ':', '.'))"/>
  </xsl:template>

  <xsl:template name="declare-walks">
    <xsl:param name="names"/>
    <xsl:variable name="list" select="normalize-space($names)"/>
    <xsl:if test="$list != ''">
      <xsl:variable name="name" select="substring-before(concat($list, ' '), ' ')"/>
      <xsl:variable name="rest" select="substring-after($list, ' ')"/>
      <xsl:if test="not(contains(concat(' ', $rest, ' '), concat(' ', $name, ' ')))">
        <xsl:variable name="variable">
          <xsl:call-template name="walk-variable"><xsl:with-param name="name" select="$name"/></xsl:call-template>
        </xsl:variable>
        <out:variable name="{$variable}" select="/descendant::{$name}"/>
      </xsl:if>
      <xsl:call-template name="declare-walks">
        <xsl:with-param name="names" select="$rest"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- One visit per distinct name of the space-separated list: its elements in document order,
       a run of same-named siblings at a time. With walks-only, the names of the walks the visits
       start from instead, as " name " each. -->
  <xsl:template name="visit-names">
    <xsl:param name="names"/>
    <xsl:param name="alternatives"/>
    <xsl:param name="mode"/>
    <xsl:param name="walks-only" select="false()"/>
    <xsl:param name="indexed" select="false()"/>
    <xsl:param name="blocks" select="''"/>
    <xsl:variable name="list" select="normalize-space($names)"/>
    <xsl:if test="$list != ''">
      <xsl:variable name="name" select="substring-before(concat($list, ' '), ' ')"/>
      <xsl:variable name="rest" select="substring-after($list, ' ')"/>
      <xsl:if test="not(contains(concat(' ', $rest, ' '), concat(' ', $name, ' ')))">
        <xsl:variable name="prefix" select="substring-before($name, ':')"/>
        <xsl:if test="$prefix != '' and not(/sch:schema/sch:ns[@prefix = $prefix])">
          <xsl:message terminate="yes">Undeclared prefix in a rule context: <xsl:value-of select="$name"/>.</xsl:message>
        </xsl:if>
        <xsl:variable name="parents">
          <xsl:call-template name="parent-path">
            <xsl:with-param name="alternatives" select="$alternatives"/>
            <xsl:with-param name="name" select="$name"/>
          </xsl:call-template>
        </xsl:variable>
        <!-- The name whose walk the visit starts from; none for an absolute path. -->
        <xsl:variable name="walk">
          <xsl:choose>
            <xsl:when test="$parents = '#walk'"><xsl:value-of select="$name"/></xsl:when>
            <xsl:when test="not(starts-with($parents, '/'))"><xsl:value-of select="substring-before($parents, '/')"/></xsl:when>
          </xsl:choose>
        </xsl:variable>
        <!-- Every element of that name: from the index, or from the walk's variable. -->
        <xsl:variable name="all">
          <xsl:choose>
            <xsl:when test="$indexed">
              <xsl:call-template name="indexed-elements"><xsl:with-param name="name" select="$walk"/></xsl:call-template>
            </xsl:when>
            <xsl:otherwise>
              <xsl:text>$</xsl:text>
              <xsl:call-template name="walk-variable"><xsl:with-param name="name" select="$walk"/></xsl:call-template>
            </xsl:otherwise>
          </xsl:choose>
        </xsl:variable>
        <!-- The path from the root or a walk to the name as "/steps/", and whether the chunk
             element is one of its steps: then the visit can run over a block of them. -->
        <xsl:variable name="absolute" select="starts-with($parents, '/')"/>
        <xsl:variable name="steps" select="concat('/', substring($parents, 1 + $absolute), $name, '/')"/>
        <xsl:variable name="chunk-step" select="concat('/', $chunk, '/')"/>
        <xsl:variable name="in-chunk" select="$blocks != '' and $parents != '#walk' and contains($steps, $chunk-step)"/>
        <xsl:choose>
          <xsl:when test="$walks-only">
            <xsl:if test="$walk != ''"><xsl:value-of select="concat(' ', $walk, ' ')"/></xsl:if>
          </xsl:when>
          <xsl:when test="$in-chunk and $blocks = 'copy'">
            <out:copy-of select="$sch-visits[@n = '{$mode} {$name}']/node()"/>
          </xsl:when>
          <xsl:when test="$in-chunk">
            <!-- The chunk elements of the block that the path reaches: their parents must be
                 the steps before the chunk element. -->
            <xsl:variable name="block">
              <xsl:text>$sch-chunk</xsl:text>
              <xsl:call-template name="parent-condition">
                <xsl:with-param name="steps" select="substring-before($steps, $chunk-step)"/>
                <xsl:with-param name="absolute" select="$absolute"/>
              </xsl:call-template>
            </xsl:variable>
            <xsl:variable name="below" select="substring-after($steps, $chunk-step)"/>
            <visit n="{$mode} {$name}">
              <xsl:choose>
                <!-- The chunk elements themselves: their position among all of them. -->
                <xsl:when test="$below = ''">
                  <out:apply-templates select="{$block}" mode="{$mode}">
                    <out:with-param name="sch-location-base" select="$sch-chunk-base"/>
                    <out:with-param name="sch-location-others" select="$sch-chunk-count - count({$block})"/>
                  </out:apply-templates>
                </xsl:when>
                <xsl:otherwise>
                  <out:for-each select="{$block}/{substring($below, 1, string-length($below) - 1)}[1]">
                    <out:apply-templates select="../{$name}" mode="{$mode}"/>
                  </out:for-each>
                </xsl:otherwise>
              </xsl:choose>
            </visit>
          </xsl:when>
          <xsl:when test="$blocks = 'collect'"/>
          <xsl:otherwise>
            <!-- The first element of the name among its siblings, from which all of them follow
                 in their order. Looking for a preceding sibling of the name stops at the nearest. -->
            <xsl:variable name="firsts">
              <xsl:choose>
                <xsl:when test="$parents = '#walk'">
                  <xsl:value-of select="concat($all, '[not(preceding-sibling::', $name, '[1])]')"/>
                </xsl:when>
                <xsl:when test="$walk = ''"><xsl:value-of select="concat($parents, $name, '[1]')"/></xsl:when>
                <xsl:otherwise>
                  <xsl:value-of select="concat($all, '/', substring-after($parents, '/'), $name, '[1]')"/>
                </xsl:otherwise>
              </xsl:choose>
            </xsl:variable>
            <out:for-each select="{$firsts}">
              <out:apply-templates select="../{$name}" mode="{$mode}"/>
            </out:for-each>
          </xsl:otherwise>
        </xsl:choose>
      </xsl:if>
      <xsl:call-template name="visit-names">
        <xsl:with-param name="names" select="$rest"/>
        <xsl:with-param name="alternatives" select="$alternatives"/>
        <xsl:with-param name="mode" select="$mode"/>
        <xsl:with-param name="walks-only" select="$walks-only"/>
        <xsl:with-param name="indexed" select="$indexed"/>
        <xsl:with-param name="blocks" select="$blocks"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- vi:elements('uri', 'local name') of a name of the schema. -->
  <xsl:template name="indexed-elements">
    <xsl:param name="name"/>
    <xsl:variable name="prefix" select="substring-before($name, ':')"/>
    <xsl:variable name="uri">
      <xsl:for-each select="/sch:schema/sch:ns[@prefix = $prefix][$prefix != '']">
        <xsl:call-template name="ns-uri"/>
      </xsl:for-each>
    </xsl:variable>
    <xsl:variable name="local">
      <xsl:choose>
        <xsl:when test="$prefix != ''"><xsl:value-of select="substring-after($name, ':')"/></xsl:when>
        <xsl:otherwise><xsl:value-of select="$name"/></xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:value-of select="concat(&quot;vi:elements('&quot;, $uri, &quot;', '&quot;, $local, &quot;')&quot;)"/>
  </xsl:template>

  <!-- The predicate that an element's parents are the steps "/a/b" (b its parent), and with
       absolute the root's element a; nothing for no steps of a relative path. -->
  <xsl:template name="parent-condition">
    <xsl:param name="steps"/>
    <xsl:param name="absolute"/>
    <xsl:choose>
      <xsl:when test="$steps = ''">
        <xsl:if test="$absolute">[not(../..)]</xsl:if>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="last">
          <xsl:call-template name="last-step"><xsl:with-param name="path" select="$steps"/></xsl:call-template>
        </xsl:variable>
        <xsl:value-of select="concat('[parent::', $last)"/>
        <xsl:call-template name="parent-condition">
          <xsl:with-param name="steps" select="substring($steps, 1, string-length($steps) - string-length($last) - 1)"/>
          <xsl:with-param name="absolute" select="$absolute"/>
        </xsl:call-template>
        <xsl:text>]</xsl:text>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- A let as a variable of the generated stylesheet. -->
  <xsl:template name="variable">
    <out:variable name="{@name}">
      <xsl:attribute name="select">
        <xsl:call-template name="xpath"><xsl:with-param name="text" select="@value"/></xsl:call-template>
      </xsl:attribute>
    </out:variable>
  </xsl:template>

  <!-- An XPath expression of the schema with its readings of numbers written out:
       vn:number(x) is the number x states; vn:numbers(x) the numbers the nodes x state, as nodes
       that compare with "=" and add up with sum() as numbers; vn:sum(x) their sum.
       XPath 1.0 reads a number the way XML Schema does (whitespace around it, leading and
       trailing zeros, a missing integer or fraction part), except for a leading "+", which
       xs:decimal and xs:integer allow and number() and sum() turn into NaN. Rules run on
       schema-valid documents only, where a "+" can stand nowhere else. Reading a set of nodes
       needs one reading per node, which XPath 1.0 cannot map; EXSLT dyn:map does (xsltproc and
       the XML service both provide it). The argument's parentheses must balance outside string
       literals. -->
  <xsl:template name="xpath">
    <xsl:param name="text"/>
    <xsl:variable name="rest" select="substring-after($text, 'vn:')"/>
    <xsl:choose>
      <xsl:when test="not(contains($text, 'vn:'))"><xsl:value-of select="$text"/></xsl:when>
      <xsl:when test="starts-with($rest, 'dec(') or starts-with($rest, 'dec-sum(') or starts-with($rest, 'cents(')">
        <xsl:variable name="open" select="substring-after($rest, '(')"/>
        <xsl:variable name="argument">
          <xsl:call-template name="argument"><xsl:with-param name="text" select="$open"/></xsl:call-template>
        </xsl:variable>
        <xsl:variable name="inner">
          <xsl:call-template name="xpath"><xsl:with-param name="text" select="$argument"/></xsl:call-template>
        </xsl:variable>
        <xsl:value-of select="substring-before($text, 'vn:')"/>
        <xsl:choose>
          <xsl:when test="starts-with($rest, 'cents(')">
            <xsl:value-of select="concat('(round((', $inner, ') div 100) * 100)')"/>
          </xsl:when>
          <xsl:when test="starts-with($rest, 'dec(')">
            <xsl:call-template name="scaled-decimal"><xsl:with-param name="value" select="$inner"/></xsl:call-template>
          </xsl:when>
          <xsl:otherwise>
            <xsl:variable name="scaled">
              <xsl:call-template name="scaled-decimal"><xsl:with-param name="value" select="'.'"/></xsl:call-template>
            </xsl:variable>
            <xsl:value-of select="concat('sum(dyn:map(', $inner, ', &quot;', $scaled, '&quot;))')"/>
          </xsl:otherwise>
        </xsl:choose>
        <xsl:call-template name="xpath">
          <xsl:with-param name="text" select="substring($open, string-length($argument) + 2)"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:when test="starts-with($rest, 'number(') or starts-with($rest, 'numbers(') or starts-with($rest, 'sum(')">
        <xsl:variable name="open" select="substring-after($rest, '(')"/>
        <xsl:variable name="argument">
          <xsl:call-template name="argument"><xsl:with-param name="text" select="$open"/></xsl:call-template>
        </xsl:variable>
        <xsl:variable name="inner">
          <xsl:call-template name="xpath"><xsl:with-param name="text" select="$argument"/></xsl:call-template>
        </xsl:variable>
        <xsl:value-of select="substring-before($text, 'vn:')"/>
        <xsl:choose>
          <xsl:when test="starts-with($rest, 'number(')">
            <xsl:text>number(translate(</xsl:text>
            <xsl:value-of select="$inner"/>
            <xsl:text>, '+', ''))</xsl:text>
          </xsl:when>
          <xsl:otherwise>
            <xsl:if test="starts-with($rest, 'sum(')">sum(</xsl:if>
            <xsl:text>dyn:map(</xsl:text>
            <xsl:value-of select="$inner"/>
            <xsl:text>, 'translate(., "+", "")')</xsl:text>
            <xsl:if test="starts-with($rest, 'sum(')">)</xsl:if>
          </xsl:otherwise>
        </xsl:choose>
        <xsl:call-template name="xpath">
          <xsl:with-param name="text" select="substring($open, string-length($argument) + 2)"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:message terminate="yes">Unknown function vn:<xsl:value-of select="substring-before($rest, '(')"/>.</xsl:message>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- vn:dec(x): the decimal x writes, times 10^4, as an exact whole number read from its text
       (integer part and four fraction digits put together), so sums and differences of amounts
       compare exactly where doubles do not (250.33 - 100.1 is not 150.23 in binary). Exact for
       at most four decimals and magnitudes below 10^11; further decimals are cut off. No value
       (an empty text, no node) gives NaN, which equals nothing. vn:dec-sum(nodes) adds the
       values of the nodes so; vn:cents(n) rounds such a value to whole hundredths (half up). -->
  <xsl:template name="scaled-decimal">
    <xsl:param name="value"/>
    <xsl:variable name="q">'</xsl:variable>
    <xsl:variable name="s" select="concat('normalize-space(translate(', $value, ', ', $q, '+', $q, ', ', $q, $q, '))')"/>
    <xsl:value-of select="concat('number(concat(substring-before(concat(', $s, ', ', $q, '.', $q, '), ', $q, '.', $q,
        '), substring(concat(substring-after(', $s, ', ', $q, '.', $q, '), ', $q, '0000', $q,
        '), 1, 4), substring(', $q, 'x', $q, ', 1, number(', $s, ' = ', $q, $q, '))))')"/>
  </xsl:template>

  <!-- The text up to the parenthesis that closes an opened one. -->
  <xsl:template name="argument">
    <xsl:param name="text"/>
    <xsl:param name="depth" select="1"/>
    <xsl:if test="not(contains($text, ')'))">
      <xsl:message terminate="yes">Unbalanced parentheses in a rule expression.</xsl:message>
    </xsl:if>
    <xsl:variable name="part" select="substring-before($text, ')')"/>
    <xsl:variable name="left" select="$depth + string-length($part) - string-length(translate($part, '(', '')) - 1"/>
    <xsl:value-of select="$part"/>
    <xsl:if test="$left > 0">
      <xsl:text>)</xsl:text>
      <xsl:call-template name="argument">
        <xsl:with-param name="text" select="substring-after($text, ')')"/>
        <xsl:with-param name="depth" select="$left"/>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <xsl:template name="last-step">
    <xsl:param name="path"/>
    <xsl:choose>
      <xsl:when test="contains($path, '/')">
        <xsl:call-template name="last-step"><xsl:with-param name="path" select="substring-after($path, '/')"/></xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="normalize-space($path)"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="sch:assert | sch:report">
    <out:if>
      <xsl:attribute name="test">
        <xsl:choose>
          <xsl:when test="self::sch:assert">not((<xsl:call-template name="xpath"><xsl:with-param name="text" select="@test"/></xsl:call-template>))</xsl:when>
          <xsl:otherwise><xsl:call-template name="xpath"><xsl:with-param name="text" select="@test"/></xsl:call-template></xsl:otherwise>
        </xsl:choose>
      </xsl:attribute>
      <xsl:variable name="element">
        <xsl:choose>
          <xsl:when test="self::sch:assert">svrl:failed-assert</xsl:when>
          <xsl:otherwise>svrl:successful-report</xsl:otherwise>
        </xsl:choose>
      </xsl:variable>
      <xsl:element name="{$element}">
        <xsl:copy-of select="@id | @role | @flag"/>
        <out:attribute name="test"><xsl:value-of select="normalize-space(@test)"/></out:attribute>
        <out:attribute name="location">
          <out:call-template name="svrl-location">
            <out:with-param name="index" select="$sch-location-index"/>
            <out:with-param name="count" select="$sch-location-count"/>
          </out:call-template>
        </out:attribute>
        <svrl:text>
          <xsl:variable name="ids" select="concat(' ', normalize-space(@diagnostics), ' ')"/>
          <xsl:variable name="diagnostic"
              select="/sch:schema/sch:diagnostics/sch:diagnostic[contains($ids, concat(' ', @id, ' '))][lang($lang)][1]"/>
          <xsl:choose>
            <xsl:when test="$diagnostic"><xsl:apply-templates select="$diagnostic/node()" mode="text"/></xsl:when>
            <xsl:otherwise><xsl:apply-templates select="node()" mode="text"/></xsl:otherwise>
          </xsl:choose>
        </svrl:text>
      </xsl:element>
    </out:if>
  </xsl:template>

  <xsl:template match="text()" mode="text">
    <out:text><xsl:value-of select="."/></out:text>
  </xsl:template>
  <!-- A value as the document writes it, on one line: the whitespace around a number (which
       its schema type allows, line breaks included) is left out. -->
  <xsl:template match="sch:value-of" mode="text">
    <out:value-of>
      <xsl:attribute name="select">
        <xsl:text>normalize-space(</xsl:text>
        <xsl:call-template name="xpath"><xsl:with-param name="text" select="@select"/></xsl:call-template>
        <xsl:text>)</xsl:text>
      </xsl:attribute>
    </out:value-of>
  </xsl:template>
  <xsl:template match="sch:name" mode="text">
    <out:value-of>
      <xsl:attribute name="select">
        <xsl:choose>
          <xsl:when test="@path">name(<xsl:value-of select="@path"/>)</xsl:when>
          <xsl:otherwise>name()</xsl:otherwise>
        </xsl:choose>
      </xsl:attribute>
    </out:value-of>
  </xsl:template>
  <xsl:template match="*" mode="text">
    <xsl:apply-templates select="node()" mode="text"/>
  </xsl:template>

  <!-- Location of the context node as a path with the schema's prefixes and positions among
       same-named siblings, e.g. /isd:Invoice/isd:InvoiceLines/isd:InvoiceLine[3]. The context
       node's own position comes from the visit; its ancestors' are counted. -->
  <xsl:template name="location-template">
    <out:template name="svrl-location">
      <out:param name="index"/>
      <out:param name="count"/>
      <out:for-each select="ancestor::*">
        <out:text>/</out:text>
        <out:call-template name="svrl-name"/>
        <out:variable name="same"
            select="../*[local-name() = local-name(current()) and namespace-uri() = namespace-uri(current())]"/>
        <out:if test="count($same) &gt; 1">
          <out:value-of select="concat('[', count(preceding-sibling::*[local-name() = local-name(current()) and namespace-uri() = namespace-uri(current())]) + 1, ']')"/>
        </out:if>
      </out:for-each>
      <out:text>/</out:text>
      <out:call-template name="svrl-name"/>
      <out:if test="$count &gt; 1">
        <out:value-of select="concat('[', $index, ']')"/>
      </out:if>
    </out:template>
    <out:template name="svrl-name">
      <out:choose>
        <xsl:for-each select="/sch:schema/sch:ns">
          <xsl:variable name="uri"><xsl:call-template name="ns-uri"/></xsl:variable>
          <out:when test="namespace-uri() = '{$uri}'">
            <out:value-of select="concat('{@prefix}:', local-name())"/>
          </out:when>
        </xsl:for-each>
        <out:otherwise><out:value-of select="name()"/></out:otherwise>
      </out:choose>
    </out:template>
  </xsl:template>
</xsl:stylesheet>

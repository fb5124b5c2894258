#!/usr/bin/env python3
"""Writes the ISDOC invoice schemas (5.0 to 6.0.2) from isdoc-invoice.structure.

usage: gen_schemas.py STRUCTURE XMLDSIG_SCHEMA OUTPUT_DIR

One "isdoc-invoice-<version>-dsig.xsd" per version of the structure file, plus the
XML-Signature schema they import, copied beside them.
"""
import os
import shutil
import sys
from xml.sax.saxutils import quoteattr

DSIG_NS = "http://www.w3.org/2000/09/xmldsig#"
DSIG_FILE = "xmldsig-core.xsd"
IDENTITY = ("unique", "key", "keyref")
OCCURS = {"": (None, None), "?": ("0", None), "*": ("0", "unbounded"), "+": (None, "unbounded")}


class StructureError(Exception):
    pass


class Line:
    def __init__(self, number, indent, words, tags):
        self.number, self.indent, self.words, self.tags = number, indent, words, tags
        self.children = []


def read_structure(path):
    """Returns (versions, {since: namespace}, {change: since}, [top-level Line]) with content
    nested under its owner."""
    versions, namespaces, changes, top, stack = [], {}, {}, [], []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            indent = len(text) - len(text.lstrip(" "))
            if indent % 2:
                raise StructureError(f"{path}:{number}: odd indentation")
            words = text.split()
            if words[0] == "versions":
                versions = words[1:]
                continue
            if words[0] == "namespace":
                namespaces[words[1]] = words[2]
                continue
            if words[0] == "change":
                changes[words[1]] = words[2]
                continue
            tags = [w for w in words if w[0] in "+-" and len(w) > 1 and "=" not in w]
            words = [w for w in words if w not in tags]
            line = Line(number, indent // 2, words, tags)
            while stack and stack[-1].indent >= line.indent:
                stack.pop()
            if line.indent == 0:
                top.append(line)
            elif stack and stack[-1].indent == line.indent - 1:
                stack[-1].children.append(line)
            else:
                raise StructureError(f"{path}:{number}: unexpected indentation")
            stack.append(line)
    for name, since in changes.items():
        if since not in versions:
            raise StructureError(f"change {name}: unknown version {since}")
    for since in namespaces:
        if since not in versions:
            raise StructureError(f"namespace: unknown version {since}")
    if versions and versions[0] not in namespaces:
        raise StructureError("no namespace for the first version")
    return versions, namespaces, changes, top


class Writer:
    def __init__(self, version, namespace, changes, active):
        self.version, self.namespace, self.changes, self.active = version, namespace, changes, active
        self.out = []

    def keeps(self, line):
        for tag in line.tags:
            name = tag[1:]
            if name not in self.changes:
                raise StructureError(f"line {line.number}: unknown change {name}")
            if (tag[0] == "+") != (name in self.active):
                return False
        return True

    def emit(self, depth, text):
        self.out.append("  " * depth + text)

    @staticmethod
    def type_ref(name):
        return "xs:" + name if name[0].islower() else name

    @staticmethod
    def split_occurs(word):
        if word[-1] in "?*+":
            return word[:-1], word[-1]
        return word, ""

    @staticmethod
    def occurs_attrs(occ):
        lo, hi = OCCURS[occ]
        return (f' minOccurs="{lo}"' if lo else "") + (f' maxOccurs="{hi}"' if hi else "")

    def particles(self, lines, depth):
        for line in lines:
            if not self.keeps(line):
                continue
            head, occ = self.split_occurs(line.words[0])
            attrs = self.occurs_attrs(occ)
            if head in ("sequence", "choice"):
                self.emit(depth, f"<xs:{head}{attrs}>")
                self.particles(line.children, depth + 1)
                self.emit(depth, f"</xs:{head}>")
            elif head.startswith("&"):
                self.emit(depth, f'<xs:group ref="{head[1:]}"{attrs}/>')
            elif head == "any":
                namespace, process = line.words[1], line.words[2]
                self.emit(depth, f'<xs:any namespace="{namespace}" processContents="{process}"{attrs}/>')
            elif head == "signature":
                self.emit(depth, f'<xs:element ref="ds:Signature"{attrs}/>')
            elif head.startswith("@") or head in IDENTITY:
                continue
            else:
                self.emit(depth, f'<xs:element name="{head}" type="{self.type_ref(line.words[1])}"{attrs}/>')

    def attributes(self, lines, depth):
        for line in lines:
            if self.keeps(line) and line.words[0].startswith("@"):
                use = ' use="required"' if "required" in line.words[2:] else ""
                self.emit(depth, f'<xs:attribute name="{line.words[0][1:]}" '
                                 f'type="{self.type_ref(line.words[1])}"{use}/>')

    def simple(self, line):
        name, base, facets = line.words[1], line.words[2], line.words[3:]
        self.emit(1, f'<xs:simpleType name="{name}">')
        if facets:
            self.emit(2, f'<xs:restriction base="{self.type_ref(base)}">')
            for facet in facets:
                kind, value = facet.split("=", 1)
                kind = {"enum": "enumeration"}.get(kind, kind)
                value = value.replace("{version}", self.version)
                self.emit(3, f"<xs:{kind} value={quoteattr(value)}/>")
            self.emit(2, "</xs:restriction>")
        else:
            self.emit(2, f'<xs:restriction base="{self.type_ref(base)}"/>')
        self.emit(1, "</xs:simpleType>")

    def complex(self, line, name, depth=1):
        """A complex type named name (anonymous when None) whose content is nested under line."""
        words = line.words
        self.emit(depth, f'<xs:complexType name="{name}">' if name else "<xs:complexType>")
        if ":" in words:
            base = words[words.index(":") + 1]
            self.emit(depth + 1, "<xs:simpleContent>")
            self.emit(depth + 2, f'<xs:extension base="{self.type_ref(base)}">')
            self.attributes(line.children, depth + 3)
            self.emit(depth + 2, "</xs:extension>")
            self.emit(depth + 1, "</xs:simpleContent>")
        else:
            content = [c for c in line.children
                       if not c.words[0].startswith("@") and c.words[0] not in IDENTITY]
            single_model = len(content) == 1 and content[0].words[0].rstrip("?*+") in ("sequence", "choice")
            if single_model or (len(content) == 1 and content[0].words[0].startswith("&")):
                self.particles(content, depth + 1)
            elif content:
                self.emit(depth + 1, "<xs:sequence>")
                self.particles(content, depth + 2)
                self.emit(depth + 1, "</xs:sequence>")
            self.attributes(line.children, depth + 1)
        self.emit(depth, "</xs:complexType>")

    def element(self, line):
        name = line.words[1]
        if len(line.words) > 2:
            self.emit(1, f'<xs:element name="{name}" type="{self.type_ref(line.words[2])}"/>')
        else:
            self.emit(1, f'<xs:element name="{name}">')
            self.complex(line, None, 2)
            self.identities(line.children, 2)
            self.emit(1, "</xs:element>")

    def identities(self, lines, depth):
        for line in lines:
            if not self.keeps(line) or line.words[0] not in IDENTITY:
                continue
            kind, name = line.words[0], line.words[1]
            refer = f' refer="{line.words[2]}"' if kind == "keyref" else ""
            selector, field = line.words[-2:]
            self.emit(depth, f'<xs:{kind} name="{name}"{refer}>')
            self.emit(depth + 1, f"<xs:selector xpath={quoteattr(selector)}/>")
            self.emit(depth + 1, f"<xs:field xpath={quoteattr(field)}/>")
            self.emit(depth, f"</xs:{kind}>")

    def group(self, line):
        self.emit(1, f'<xs:group name="{line.words[1]}">')
        self.emit(2, "<xs:sequence>")
        self.particles(line.children, 3)
        self.emit(2, "</xs:sequence>")
        self.emit(1, "</xs:group>")

    def schema(self, top):
        self.out.append('<?xml version="1.0" encoding="UTF-8"?>')
        self.out.append(f"<!-- ISDOC {self.version} invoice with its enveloped XML signatures."
                        " Generated from isdoc-invoice.structure; do not edit. -->")
        ns = self.namespace
        self.out.append(f'<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns="{ns}"'
                        f' xmlns:isdoc="{ns}" xmlns:ds="{DSIG_NS}" targetNamespace="{ns}"'
                        f' elementFormDefault="qualified" version="{self.version}">')
        self.emit(1, f'<xs:import namespace="{DSIG_NS}" schemaLocation="{DSIG_FILE}"/>')
        seen = set()
        for line in top:
            if not self.keeps(line):
                continue
            kind = line.words[0]
            key = (kind == "group", line.words[1])
            if key in seen:
                raise StructureError(f"line {line.number}: {line.words[1]} defined twice for {self.version}")
            seen.add(key)
            self.out.append("")
            if kind == "element":
                self.element(line)
            elif kind == "simple":
                self.simple(line)
            elif kind == "complex":
                self.complex(line, line.words[1])
            elif kind == "group":
                self.group(line)
            else:
                raise StructureError(f"line {line.number}: unknown definition {kind}")
        self.out.append("</xs:schema>")
        return "\n".join(self.out) + "\n"


def generate(structure, dsig_schema, out_dir):
    versions, namespaces, changes, top = read_structure(structure)
    os.makedirs(out_dir, exist_ok=True)
    for index, version in enumerate(versions):
        active = {name for name, since in changes.items() if versions.index(since) <= index}
        namespace = namespaces[[v for v in versions[:index + 1] if v in namespaces][-1]]
        text = Writer(version, namespace, changes, active).schema(top)
        target = os.path.join(out_dir, f"isdoc-invoice-{version}-dsig.xsd")
        with open(target + ".tmp", "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.replace(target + ".tmp", target)
    shutil.copyfile(dsig_schema, os.path.join(out_dir, DSIG_FILE))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    try:
        generate(*sys.argv[1:])
    except (StructureError, OSError) as error:
        sys.exit(f"gen_schemas: {error}")

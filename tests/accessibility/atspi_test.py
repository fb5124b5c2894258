#!/usr/bin/env python3
"""The window through the accessibility tree a screen reader reads (AT-SPI), in cs, en and sk.

atspi_test.py VELNOR EXAMPLE.isdocx INVOICE.isdoc

Starts its own D-Bus session bus, the accessibility bus on it (said to be on, as when a screen
reader runs; in Czech without QT_LINUX_ACCESSIBILITY_ALWAYS_ON, so the program must read the bus) and, without a display, its own Xvfb. Opens the example and a signed invoice (signed
here with xmlsec1 by a certificate the user's trusted folder holds) and asserts: no node that takes
the focus or acts is without a name; the page names the invoice and exposes its number, supplier,
a line's text and the amount due; the status area carries the verdict. Exit 77: skipped.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

SKIP = 77


def skip(reason):
    print("SKIP: " + reason)
    sys.exit(SKIP)


try:
    import dbus
    import pyatspi
except ImportError:
    skip("python3-pyatspi (with python3-dbus) is not installed")

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
VERDICT_AREA = {"cs": "Výsledek ověření podpisu", "en": "Signature verification result",
                "sk": "Výsledok overenia podpisu"}
VALID = {"cs": "Podpis je platný", "en": "The signature is valid", "sk": "Podpis je platný"}
AMOUNT_DUE = {"cs": "Celkem k úhradě", "en": "Amount due", "sk": "Spolu na úhradu"}
# Nodes a user never lands on: structure and decoration that the toolkit marks focusable.
PASSIVE_ROLES = {"filler", "panel", "scroll bar", "separator", "section", "paragraph", "static",
                 "table cell", "redundant object", "split pane", "viewport", "layered pane"}

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text)


def spawn(argv, env, **kw):
    return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, start_new_session=True, **kw)


def stop(process):
    if process and process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def facts_of(xml):
    """Number, supplier, the first line's text and the amount due of the invoice XML."""
    number = re.search(r"<ID>([^<]+)</ID>", xml).group(1)
    supplier = re.search(r"<AccountingSupplierParty>.*?<Name>([^<]+)</Name>", xml, re.S).group(1)
    line = re.search(r"<InvoiceLine>.*?<Description>([^<]+)</Description>", xml, re.S).group(1)
    payable = re.search(r"<PayableAmount>([^<]+)</PayableAmount>", xml).group(1)
    return number, supplier, line, payable


def archive_facts(example):
    with zipfile.ZipFile(example) as archive:
        name = next(n for n in archive.namelist() if n.endswith(".isdoc") and "/" not in n)
        return facts_of(archive.read(name).decode("utf-8"))


def sign(invoice, work):
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
                    "-subj", "/CN=Velnor AT-SPI test signer", "-keyout", key, "-out", cert,
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,digitalSignature,keyCertSign"],
                   check=True, capture_output=True)
    with open(invoice, encoding="utf-8") as f:
        xml = f.read()
    template = (
        '<Signature xmlns="http://www.w3.org/2000/09/xmldsig#"><SignedInfo>'
        '<CanonicalizationMethod Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315"/>'
        '<SignatureMethod Algorithm="http://www.w3.org/2001/04/xmldsig-more#rsa-sha256"/>'
        '<Reference URI=""><Transforms>'
        '<Transform Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature"/></Transforms>'
        '<DigestMethod Algorithm="http://www.w3.org/2001/04/xmlenc#sha256"/><DigestValue/></Reference>'
        '</SignedInfo><SignatureValue/><KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>'
        '</Signature>')
    unsigned = os.path.join(work, "unsigned.isdoc")
    with open(unsigned, "w", encoding="utf-8") as f:
        f.write(xml.replace("</Invoice>", template + "</Invoice>"))
    signed = os.path.join(work, "signed.isdoc")
    subprocess.run(["xmlsec1", "--sign", "--privkey-pem", key + "," + cert, "--output", signed, unsigned],
                   check=True, capture_output=True)
    return signed, cert


def nodes(root, depth=0):
    if root is None or depth > 60:
        return
    yield root
    try:
        children = [root.getChildAtIndex(i) for i in range(root.childCount)]
    except Exception:
        return
    for child in children:
        yield from nodes(child, depth + 1)


def text_of(node):
    parts = [node.name or ""]
    try:
        text = node.queryText()
        parts.append(text.getText(0, text.characterCount))
    except (NotImplementedError, Exception):
        pass
    return " ".join(p for p in parts if p)


def find_app(pid, deadline):
    while time.time() < deadline:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                if app is not None and app.get_process_id() == pid:
                    return app
        except Exception:
            pass
        time.sleep(0.5)
    return None


def run_case(velnor, document, language, env, facts, signed):
    number, supplier, line, payable = facts
    process = spawn([velnor, document], env)
    deadline = time.time() + 120
    try:
        app = find_app(process.pid, deadline)
        if app is None:
            check(False, f"{language} {os.path.basename(document)}: the window never appeared on the bus")
            return
        # The page arrives after the window: wait until the document node holds the invoice.
        page_text, everything = "", []
        while time.time() < deadline:
            everything = list(nodes(app))
            documents = [n for n in everything if n.getRoleName() == "document web"]
            page_text = " ".join(text_of(n) for d in documents for n in nodes(d))
            if number in page_text and documents and number in (documents[0].name or ""):
                break
            time.sleep(1)
        where = f"{language} {os.path.basename(document)}"
        documents = [n for n in everything if n.getRoleName() == "document web"]
        check(bool(documents), f"{where}: no document web node")
        if documents:
            check(number in (documents[0].name or ""), f"{where}: the page is named '{documents[0].name}'")
        squeezed = re.sub(r"[\s\u00a0.,]", "", page_text)
        # Headings are shown in capitals, and the engine exposes them as shown.
        folded = page_text.casefold()
        for fact in (number, supplier, line, AMOUNT_DUE[language]):
            check(fact.casefold() in folded, f"{where}: the page does not expose '{fact}'")
        digits = re.sub(r"[.,]", "", payable.split(".")[0])
        check(digits in squeezed, f"{where}: the page does not expose the amount due {payable}")
        check(any(h.casefold() in folded for h in ("Dodavatel", "Supplier", "Dodávateľ")),
              f"{where}: the parties' headings are missing")
        # Every node a user can land on or press has a name.
        for node in everything:
            try:
                states = node.getState()
                role = node.getRoleName()
                acts = False
                try:
                    acts = node.queryAction().nActions > 0
                except NotImplementedError:
                    pass
            except Exception:
                continue
            if role in PASSIVE_ROLES or not states.contains(pyatspi.STATE_SHOWING):
                continue
            if (states.contains(pyatspi.STATE_FOCUSABLE) or acts) and not (node.name or "").strip():
                text = ""
                try:
                    text = text_of(node).strip()
                except Exception:
                    pass
                check(bool(text), f"{where}: {role} without a name (parent {node.parent.getRoleName() if node.parent else '-'})")
        # The verdict: the status area says it.
        areas = [n for n in everything if (n.name or "").startswith(VERDICT_AREA[language] + ":")]
        check(bool(areas), f"{where}: no status area with the verdict")
        if signed and areas:
            check(VALID[language] in areas[0].name, f"{where}: the verdict reads '{areas[0].name}'")
        print(f"ok: {where}: {len(everything)} nodes; verdict '{areas[0].name if areas else ''}'")
    finally:
        stop(process)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    velnor, example, invoice = sys.argv[1:]
    for tool, package in ((BUS_LAUNCHER, "at-spi2-core"), ("dbus-daemon", "dbus-daemon"),
                          ("xmlsec1", "xmlsec1"), ("openssl", "openssl")):
        if not shutil.which(tool):
            skip(f"{tool} is missing ({package})")
    if not os.path.exists(velnor) or not os.path.exists(example):
        skip("the program or the example is not built")

    work = tempfile.mkdtemp(prefix="velnor-atspi-")
    processes = []
    try:
        env = dict(os.environ)
        env.update({"HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
                    "XDG_DATA_HOME": os.path.join(work, "data"),
                    "XDG_CACHE_HOME": os.path.join(work, "cache"),
                    "XDG_RUNTIME_DIR": os.path.join(work, "run"),
                    "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QTWEBENGINE_DISABLE_SANDBOX": "1",
                    "NO_AT_BRIDGE": "0"})
        env.pop("QT_QPA_PLATFORM", None)
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        if not env.get("DISPLAY"):
            if not shutil.which("Xvfb"):
                skip("no display and no Xvfb")
            for number in range(91, 120):
                if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
                    break
            processes.append(spawn(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            env["DISPLAY"] = f":{number}"
            for _ in range(100):
                if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                    break
                time.sleep(0.1)
        bus = spawn(["dbus-daemon", "--session", "--nofork", "--print-address"], env,
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        processes.append(bus)
        env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().decode().strip()
        os.environ.update({k: env[k] for k in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR", "HOME")})
        processes.append(spawn([BUS_LAUNCHER, "--launch-immediately"], env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        session = dbus.SessionBus()
        for _ in range(100):
            if session.name_has_owner("org.a11y.Bus"):
                break
            time.sleep(0.1)
        # As a desktop does when a screen reader starts.
        status = dbus.Interface(session.get_object("org.a11y.Bus", "/org/a11y/bus"), "org.freedesktop.DBus.Properties")
        status.Set("org.a11y.Status", "IsEnabled", dbus.Boolean(True))
        status.Set("org.a11y.Status", "ScreenReaderEnabled", dbus.Boolean(True))

        signed, cert = sign(invoice, work)
        os.makedirs(os.path.join(env["XDG_DATA_HOME"], "Velnor", "certs"))
        shutil.copy(cert, os.path.join(env["XDG_DATA_HOME"], "Velnor", "certs", "signer.pem"))
        facts = archive_facts(example)
        with open(signed, encoding="utf-8") as f:
            signed_facts = facts_of(f.read())
        for language in ("cs", "en", "sk"):
            config = os.path.join(env["XDG_CONFIG_HOME"], "Velnor")
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, "Velnor.conf"), "w", encoding="utf-8") as f:
                f.write(f"[General]\nLanguage={language}\nTestMode=1\nAutoUpdate=false\n"
                        "TrustedListsEnabled=false\nCRLCheckEnabled=false\n")
            # Czech without Qt's switch: the program finds the screen reader on the bus itself.
            case_env = dict(env)
            if language == "cs":
                case_env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
            run_case(velnor, example, language, case_env, facts, False)
            run_case(velnor, signed, language, case_env, signed_facts, True)
    finally:
        for process in reversed(processes):
            stop(process)
        shutil.rmtree(work, ignore_errors=True)
    print(f"atspi: {0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

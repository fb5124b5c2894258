"""Local servers for the update tests. Every server listens on 127.0.0.1 only, on a port the
system chooses, and prints "PORT <n>" once it accepts connections.

  http  --root DIR [--cert FILE --key FILE] [--log FILE]   files of DIR; /slow/N streams N
        bytes slowly, /hang never answers
  ftp   --root DIR [--noanon] [--log FILE]                   read-only FTP, anonymous login
  proxy --name NAME                                          answers every request itself with
        "NAME <request target>" (shows which proxy a client used and what it asked for)
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time


def announce(port):
    print("PORT %d" % port, flush=True)


def log_line(path, text):
    if path:
        with open(path, "a", encoding="utf-8") as f:
            f.write(text + "\n")


def run_http(args):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **kw):
            super().__init__(*a, directory=args.root, **kw)

        def log_message(self, *a):
            pass

        def do_GET(self):
            log_line(args.log, "GET " + self.path)
            if self.path.startswith("/slow/"):
                total = int(self.path[len("/slow/"):])
                self.send_response(200)
                self.send_header("Content-Length", str(total))
                self.end_headers()
                chunk = b"x" * 4096
                sent = 0
                try:
                    while sent < total:
                        part = chunk[: min(len(chunk), total - sent)]
                        self.wfile.write(part)
                        self.wfile.flush()
                        sent += len(part)
                        time.sleep(0.05)
                except OSError:
                    pass
                return
            if self.path == "/hang":
                time.sleep(60)
                return
            super().do_GET()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    announce(server.server_address[1])
    server.serve_forever()


def run_ftp(args):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging

    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    if args.noanon:
        authorizer.add_user("velnor", "not-anonymous", args.root, perm="elr")
    else:
        authorizer.add_anonymous(args.root)

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            log_line(args.log, cmd if cmd == "PASS" else line)
            return super().pre_process_command(line, cmd, arg)

    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    announce(server.address[1])
    server.serve_forever()


def run_proxy(args):
    class Handler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *a):
            pass

        def do_GET(self):
            body = ("%s %s" % (args.name, self.path)).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    announce(server.server_address[1])
    server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["http", "ftp", "proxy"])
    parser.add_argument("--root")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    parser.add_argument("--name", default="proxy")
    parser.add_argument("--noanon", action="store_true")
    args = parser.parse_args()
    {"http": run_http, "ftp": run_ftp, "proxy": run_proxy}[args.kind](args)


if __name__ == "__main__":
    main()

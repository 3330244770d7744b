#!/usr/bin/env python3
"""A stand-in SMS gateway built on Python's standard http.server, for
interoperability tests of the Vantrel client. Listens on 127.0.0.1 on a free
port, prints the port on stdout and serves until killed.

Pages (query or form fields decoded as Latin-1 so GBK bytes pass unchanged):
  sendsms.asp, flash_sendsms.asp  -> number of ';'-separated mobiles, or
                                     "-2: missing Mobile" / "-4: bad login"
  querycount.asp                  -> "Used=3&Left=<len(User)>"
  q_setrelay.asp                  -> "0"
"""
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Gateway(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, fmt, *args):
        pass

    def answer(self, page, fields):
        def field(name):
            return fields.get(name, [""])[0]

        if field("Pass") != "secret":
            body = "-4: bad login"
        elif page in ("sendsms.asp", "flash_sendsms.asp"):
            mobiles = field("Mobile")
            if not mobiles:
                body = "-2: missing Mobile"
            elif page == "flash_sendsms.asp" and field("Length") != str(len(mobiles.encode("latin-1"))):
                body = "-5: bad Length"
            else:
                body = str(len([m for m in mobiles.split(";") if m]))
        elif page == "querycount.asp":
            body = "Used=3&Left=%d" % len(field("User"))
        elif page == "q_setrelay.asp":
            body = "0"
        else:
            self.send_error(404)
            return
        data = body.encode("latin-1")
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=gbk")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def page(self):
        return urllib.parse.urlsplit(self.path).path.rsplit("/", 1)[-1]

    def do_GET(self):
        query = urllib.parse.urlsplit(self.path).query
        self.answer(self.page(), urllib.parse.parse_qs(query, encoding="latin-1"))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        form = self.rfile.read(length).decode("ascii")
        self.answer(self.page(), urllib.parse.parse_qs(form, encoding="latin-1"))


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Gateway)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())

"""An aiosmtpd server with TLS for the tests, on 127.0.0.1.

  tls_smtpd.py PORT MAILDIR CERT KEY MODE USER PASSWORD AUTHLOG

MODE is "starttls" (STARTTLS offered and required before MAIL and AUTH),
"implicit" (TLS from the connect) or "plain" (no TLS at all). The authenticator
accepts USER with PASSWORD only and appends every attempt's login to AUTHLOG, so
that a test sees whether credentials reached the server. Prints "ready" once it
listens; runs until its standard input closes."""
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.handlers import Mailbox
from aiosmtpd.smtp import AuthResult

port, maildir, cert, key, mode, user, password, authlog = sys.argv[1:9]


def authenticator(server, session, envelope, mechanism, auth_data):
    login = getattr(auth_data, "login", b"") or b""
    with open(authlog, "ab") as log:
        log.write(mechanism.encode() + b" " + login + b"\n")
    ok = login == user.encode() and getattr(auth_data, "password", b"") == password.encode()
    return AuthResult(success=ok, handled=False)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
options = dict(authenticator=authenticator, auth_require_tls=mode != "plain", auth_exclude_mechanism=["CRAM-MD5"])
if mode == "starttls":
    options.update(tls_context=context, require_starttls=True)
elif mode == "implicit":
    options.update(ssl_context=context)
controller = Controller(Mailbox(maildir), hostname="127.0.0.1", port=int(port), **options)
controller.start()
print("ready", flush=True)
sys.stdin.read()
controller.stop()

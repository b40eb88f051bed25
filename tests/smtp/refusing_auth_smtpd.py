"""An SMTP server for the tests that offers STARTTLS, then AUTH PLAIN and LOGIN, and
refuses every mechanism it offered ("504"), on a free port of 127.0.0.1.

  refusing_auth_smtpd.py CERT KEY

Prints "ready PORT" once it listens; runs until its standard input closes."""
import socket
import ssl
import sys
import threading

cert, key = sys.argv[1:3]
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen()


def serve(connection):
    stream, reader, secured = connection, connection.makefile("rb"), False

    def say(*lines):
        stream.sendall(b"".join(line.encode() + b"\r\n" for line in lines))

    say("220 refusing ESMTP")
    try:
        while line := reader.readline():
            verb = line.strip().split(b" ")[0].upper()
            if verb == b"EHLO":
                say("250-refusing", "250-AUTH PLAIN LOGIN", "250 8BITMIME" if secured else "250 STARTTLS")
            elif verb == b"STARTTLS" and not secured:
                say("220 go ahead")
                stream = context.wrap_socket(connection, server_side=True)
                reader, secured = stream.makefile("rb"), True
            elif verb == b"AUTH":
                say("504 5.5.4 Unrecognized authentication type")
            elif verb == b"QUIT":
                say("221 bye")
                break
            else:
                say("503 5.5.1 Bad sequence of commands")
    except (OSError, ssl.SSLError):
        pass
    stream.close()


def accept():
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


threading.Thread(target=accept, daemon=True).start()
print("ready", listener.getsockname()[1], flush=True)
sys.stdin.read()

"""Writes SOURCE as a ready-encoded MIME message for curl to upload as is:
  make_message.py SOURCE OUT [LINE_LENGTH]   (base64 lines of 76 characters by default)"""
import base64
import os
import sys

src, out = sys.argv[1], sys.argv[2]
width = int(sys.argv[3]) if len(sys.argv) > 3 else 76
name = os.path.basename(src)
with open(src, "rb") as f, open(out, "wb") as o:
    o.write(b"From: bench@example.test\r\nTo: sink@example.test\r\nSubject: bench\r\n"
            b"Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
            b"--b\r\nContent-Type: text/plain\r\n\r\nBenchmark message.\r\n\r\n"
            b"--b\r\nContent-Type: application/octet-stream; name=\"" + name.encode() +
            b"\"\r\nContent-Transfer-Encoding: base64\r\n\r\n")
    while chunk := f.read(width // 4 * 3 * 1024):
        enc = base64.b64encode(chunk)
        for i in range(0, len(enc), width):
            o.write(enc[i:i + width] + b"\r\n")
    o.write(b"\r\n--b--\r\n")

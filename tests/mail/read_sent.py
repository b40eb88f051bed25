"""Prints, as JSON, the message of a Maildir whose decoded subject contains TOKEN,
read with Python's standard email package: decoded headers, the text part's lines
and each attachment's name and bytes."""
import base64
import email
import email.policy
import json
import pathlib
import sys

maildir, token = pathlib.Path(sys.argv[1]), sys.argv[2]
for path in sorted((maildir / "new").iterdir()):
    msg = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    if token not in str(msg["Subject"]):
        continue
    text, files = [], []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        if part.get_filename() is None and part.get_content_type() == "text/plain":
            charset = part.get_content_charset() or "ascii"
            text = payload.decode(charset).splitlines()
        else:
            files.append({"name": part.get_filename(), "data": base64.b64encode(payload).decode()})
    print(json.dumps({"headers": {k: str(v) for k, v in msg.items()}, "text": text, "files": files,
                      "defects": [type(d).__name__ for d in msg.defects]}))
    sys.exit(0)
sys.exit("no message with that subject")

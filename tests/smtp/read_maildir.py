"""Prints, as JSON, the message of a Maildir whose subject is SUBJECT, read with
Python's standard email package."""
import base64
import email
import json
import pathlib
import sys

maildir, subject = pathlib.Path(sys.argv[1]), sys.argv[2]
for path in sorted((maildir / "new").iterdir()):
    msg = email.message_from_bytes(path.read_bytes())
    if msg["Subject"] != subject:
        continue
    parts = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "content_type": part.get_content_type(),
            "charset": part.get_content_charset(),
            "filename": part.get_filename(),
            "name": part.get_param("name"),
            "disposition": part.get_content_disposition(),
            "data": base64.b64encode(payload).decode(),
        })
    print(json.dumps({
        "headers": {k: str(v) for k, v in msg.items()},
        "content_type": msg.get_content_type(),
        "boundary": msg.get_boundary(),
        "defects": [type(d).__name__ for d in msg.defects],
        "parts": parts,
    }))
    sys.exit(0)
sys.exit("no message with that subject")

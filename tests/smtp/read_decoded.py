"""Prints, as JSON, what Python's email package decodes of the message of a Maildir
whose X-Tobrelo-Test header is TOKEN: subject, addresses, each text part and each
attached file (its names and bytes)."""
import email
import email.policy
import json
import pathlib
import sys

maildir, token = pathlib.Path(sys.argv[1]), sys.argv[2]
for path in sorted((maildir / "new").iterdir()):
    msg = email.message_from_bytes(path.read_bytes(), policy=email.policy.default)
    if msg["X-Tobrelo-Test"] != token:
        continue
    texts, files = [], []
    for part in msg.walk():
        if part.get_filename() is not None:
            files.append({"filename": part.get_filename(), "name": part.get_param("name", header="content-type"),
                          "data": part.get_payload(decode=True).decode("latin-1")})
        elif part.get_content_maintype() == "text":
            texts.append({
                "charset": part.get_content_charset(),
                "encoding": part.get("Content-Transfer-Encoding", ""),
                "text": part.get_content().replace("\r\n", "\n"),
            })
    print(json.dumps({
        "subject": str(msg["Subject"]),
        "from": str(msg["From"]),
        "to": str(msg["To"]),
        "sender": str(msg["Sender"]),
        "defects": [type(d).__name__ for d in msg.defects],
        "texts": texts,
        "files": files,
    }))
    sys.exit(0)
sys.exit("no message with that token")

#!/usr/bin/env python3
"""Writes a message as another mail program saves it, with two attached files, and
the bytes Python's email package decodes from each attachment of that file.

Usage: internet_message.py MESSAGE.eml EXPECTED_DIR
EXPECTED_DIR receives 1, 2, ...: the decoded attachments in the message's order.
"""
import email
import email.policy
import os
import random
import sys
from email.message import EmailMessage

out, expected = sys.argv[1], sys.argv[2]
rng = random.Random(15)

msg = EmailMessage()
msg['From'] = 'Andr\u00e9 Martin <andre@example.org>'
msg['To'] = 'moi@example.org'
msg['Subject'] = 'Rapport et donn\u00e9es'
msg['Date'] = 'Tue, 05 Mar 2002 10:00:00 +0100'
msg.set_content('Bonjour,\n\nVoici le rapport \u00e0 lire avant la r\u00e9union.\nCordialement\n',
                charset='iso-8859-1', cte='quoted-printable')
msg.add_attachment(bytes(rng.randrange(256) for _ in range(5000)), maintype='application',
                   subtype='octet-stream', filename='Donnees.bin')
msg.add_attachment('Ligne un\nLigne deux \u00e9t\u00e9\n' * 50, subtype='plain', charset='utf-8',
                   cte='quoted-printable', filename='notes.txt')

data = msg.as_bytes(policy=email.policy.SMTP)
with open(out, 'wb') as f:
    f.write(data)

parsed = email.message_from_bytes(data, policy=email.policy.default)
os.makedirs(expected, exist_ok=True)
for n, part in enumerate(parsed.iter_attachments(), 1):
    with open(os.path.join(expected, str(n)), 'wb') as f:
        f.write(part.get_payload(decode=True))

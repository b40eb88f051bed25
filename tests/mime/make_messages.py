#!/usr/bin/env python3
"""Writes test messages built with Python's email package into OUTDIR.

Every message is written twice, with CR LF and with LF-only line ends. Beside
them go the bytes of every part that names a file (binary parts exactly as
attached; text parts in canonical form, every line ended by CR LF), the bytes
of inline uuencoded blocks, and manifest.json that ties them together.

Usage: make_messages.py OUTDIR [--small]   (--small keeps every message short)
"""
import binascii
import json
import os
import random
import sys
from email import policy
from email.message import EmailMessage


def uuencode_lines(data):
    """uuencoded data lines, 45 bytes a line, ending with the empty line."""
    lines = []
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45]).decode('ascii').rstrip('\n'))
    lines.append('`')
    return lines


def canonical_text(text, charset):
    return text.replace('\n', '\r\n').encode(charset)


def base_message(subject):
    msg = EmailMessage()
    msg['From'] = 'Jean Dupont <jean@example.org>'
    msg['To'] = 'marie@example.org'
    msg['Subject'] = subject
    msg['Date'] = 'Tue, 22 Dec 2026 08:00:00 +0100'
    return msg


def mixed(rnd, small):
    msg = base_message('Pieces jointes de toutes tailles')
    msg.set_content('Bonjour,\nvoici les fichiers.\n')
    parts = []
    notes = ('Ligne un caf\xe9\nLigne deux = \xe9gal ' + 'y' * 100 + '\n'
             'fin de ligne avec blancs   \n\n\tligne tabul\xe9e\n')
    msg.add_attachment(notes, subtype='plain', cte='quoted-printable', charset='iso-8859-1',
                       filename='notes.txt')
    parts.append(('notes.txt', canonical_text(notes, 'iso-8859-1')))
    readme = 'Lisez-moi\nsans encodage\n'
    msg.add_attachment(readme, subtype='plain', cte='7bit', filename='readme.txt')
    parts.append(('readme.txt', canonical_text(readme, 'ascii')))
    big = 3000 if small else 300 * 1024 + 7
    for size in (0, 1, 2, 3, 45, 57, 58, big):
        data = rnd.randbytes(size)
        name = 'b%d.bin' % size
        msg.add_attachment(data, maintype='application', subtype='octet-stream', filename=name)
        parts.append((name, data))
    return msg, parts, []


def nested(rnd, small):
    msg = base_message('Alternative dans un mixte')
    msg.set_content('Texte brut de la lettre.\n')
    msg.add_alternative('<html><body><p>Texte <b>HTML</b> de la lettre.</p></body></html>\n',
                        subtype='html')
    inner = EmailMessage()
    logo = rnd.randbytes(1000)
    inner.set_content(logo, maintype='image', subtype='png', disposition='attachment',
                      filename='logo.png')
    msg.attach(inner)
    outer = base_message('Alternative dans un mixte')
    outer.make_mixed()
    outer.attach(msg)
    report = rnd.randbytes(4000)
    outer.add_attachment(report, maintype='application', subtype='pdf', filename='rapport.pdf')
    return outer, [('logo.png', logo), ('rapport.pdf', report)], []


def uuencoded(rnd, small):
    msg = base_message('Fichier uuencode')
    msg.set_content('Le fichier suit.\n')
    data = rnd.randbytes(1000)
    att = EmailMessage()
    att['Content-Type'] = 'application/octet-stream'
    att['Content-Transfer-Encoding'] = 'x-uuencode'
    att['Content-Disposition'] = 'attachment; filename="donnees.bin"'
    att.set_payload('\n'.join(['begin 644 donnees.bin'] + uuencode_lines(data) + ['end']) + '\n')
    assert att.get_payload(decode=True) == data
    msg.make_mixed()
    msg.attach(att)
    return msg, [('donnees.bin', data)], []


def inline(rnd, small):
    msg = base_message('Bloc uuencode dans le texte')
    # Bytes without NUL: inline lines reach their receiver zero-terminated.
    data = bytes(rnd.randrange(1, 256) for _ in range(700))
    body = ['Bonjour,', '', 'le fichier est dans le texte :', 'begin 666 dans-le-texte.bin']
    body += uuencode_lines(data) + ['end', '', 'Cordialement.']
    msg.set_content('\n'.join(body) + '\n', cte='7bit')
    return msg, [], [('dans-le-texte.bin', data)]


def main():
    out = sys.argv[1]
    small = '--small' in sys.argv[2:]
    os.makedirs(out, exist_ok=True)
    manifest = []
    for build in (mixed, nested, uuencoded, inline):
        rnd = random.Random(build.__name__)
        msg, parts, blocks = build(rnd, small)
        entry_parts = []
        for i, (name, data) in enumerate(parts):
            expected = '%s-part%d.bytes' % (build.__name__, i)
            with open(os.path.join(out, expected), 'wb') as f:
                f.write(data)
            entry_parts.append({'filename': name, 'expected': expected})
        entry_blocks = []
        for i, (name, data) in enumerate(blocks):
            expected = '%s-inline%d.bytes' % (build.__name__, i)
            with open(os.path.join(out, expected), 'wb') as f:
                f.write(data)
            entry_blocks.append({'filename': name, 'expected': expected})
        for ending, pol in (('crlf', policy.SMTP), ('lf', policy.default)):
            name = '%s-%s.eml' % (build.__name__, ending)
            with open(os.path.join(out, name), 'wb') as f:
                f.write(msg.as_bytes(policy=pol))
            manifest.append({'file': name, 'subject': msg['Subject'], 'parts': entry_parts,
                             'inline': entry_blocks})
    with open(os.path.join(out, 'manifest.json'), 'w') as f:
        json.dump(manifest, f, indent=1)


if __name__ == '__main__':
    main()

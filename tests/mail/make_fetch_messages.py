#!/usr/bin/env python3
"""Writes fetched-mail test messages built with Python's email package into OUTDIR.

For each message: NAME.eml (CR LF line ends), and for every part that is to be
saved as a file, in order, NAME.partK holding the bytes Python's email package
decodes from it. manifest.json lists the messages with the names their saved
files must get (UTF-8), whether each saved part is text (compared without regard
to CR LF / LF), and lines the stored record must or must not hold.

Usage: make_fetch_messages.py OUTDIR [--big]   (--big adds a 5 MB attachment)
"""
import binascii
import json
import os
import random
import sys
from email import policy
from email.message import EmailMessage
from email.parser import BytesParser


def base(subject, n):
    msg = EmailMessage()
    msg['From'] = 'Jean Dupont <jean@example.org>'
    msg['To'] = 'marie@example.org'
    msg['Subject'] = subject
    msg['Date'] = 'Tue, 22 Dec 2026 08:%02d:00 +0100' % (n % 60)
    msg['Message-ID'] = '<m%d@example.org>' % n
    return msg


def raw(headers, body):
    text = '\r\n'.join(headers) + '\r\n\r\n' + '\r\n'.join(body) + '\r\n'
    return text.encode('latin-1')


def blob(seed, size):
    rnd = random.Random(seed)
    return bytes(rnd.getrandbits(8) for _ in range(size))


def uu_lines(data):
    lines = []
    for i in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[i:i + 45]).decode('ascii').rstrip('\n'))
    lines.append('`')
    return lines


def build(big):
    """(name, bytes, names, record_has, record_lacks)"""
    out = []
    n = 0

    def add(name, data, names, has=(), lacks=()):
        out.append((name, data, names, list(has), list(lacks)))

    def em(name, msg, names, has=(), lacks=()):
        add(name, msg.as_bytes(policy=policy.SMTP), names, has, lacks)

    n += 1
    m = base('Texte simple', n)
    m.set_content('Bonjour,\n\nA demain.\n')
    em('plain', m, [], ['A demain.'])

    n += 1
    m = base('Accents', n)
    m.set_content('Caf\u00e9 cr\u00e8me, \u00e0 bient\u00f4t.\n', charset='iso-8859-1', cte='quoted-printable')
    em('qp_accents', m, [], ['Caf=E9 cr=E8me, =E0 bient=F4t.'])

    n += 1
    m = base('HTML', n)
    m.set_content('Texte seul.\n')
    m.add_alternative('<html><head><title>t</title></head><body><p>Du <b>HTML</b></p></body></html>\n',
                      subtype='html')
    em('html', m, [], ['<html><head><title>t</title></head><body><p>Du <b>HTML</b></p></body></html>'])

    n += 1
    m = base('UTF-8', n)
    m.set_content('\u00c9t\u00e9 \u2014 \u00e7a va \u20ac\n', charset='utf-8', cte='8bit')
    em('utf8', m, [])

    n += 1
    m = base('Base64', n)
    m.set_content('Voici le rapport.\n')
    m.add_attachment(blob(1, 3000), maintype='application', subtype='msword', filename='Rapport.DOC')
    em('base64', m, ['rapport.doc'], ['Voici le rapport.', 'Fichier joint : DIR/rapport.doc'])

    n += 1
    data = blob(2, 700)
    bnd = 'uu-bnd'
    add('uuencode', raw(['From: a@example.org', 'Subject: uu', 'MIME-Version: 1.0',
                         'Content-Type: multipart/mixed; boundary="%s"' % bnd],
                        ['', '--' + bnd, 'Content-Type: text/plain', '', 'Un fichier uu.', '--' + bnd,
                         'Content-Type: application/octet-stream', 'Content-Transfer-Encoding: x-uuencode',
                         'Content-Disposition: attachment; filename="uu.bin"', '',
                         'begin 644 uu.bin'] + uu_lines(data) + ['end', '--' + bnd + '--']),
        ['uu.bin'], ['Un fichier uu.'])

    n += 1
    m = base('RFC 2231', n)
    m.set_content('Un nom accentu\u00e9.\n')
    m.add_attachment(b'%PDF-1.4 resume', maintype='application', subtype='pdf',
                     filename='R\u00e9sum\u00e9 \u00e9t\u00e9.pdf')
    em('rfc2231', m, ['r\u00e9sum\u00e9 \u00e9t\u00e9.pdf'])

    n += 1
    bnd = 'c2231'
    add('rfc2231_continued', raw(['From: a@example.org', 'Subject: suite', 'MIME-Version: 1.0',
                                  'Content-Type: multipart/mixed; boundary=%s' % bnd],
                                 ['--' + bnd, 'Content-Type: text/plain', '', 'texte', '--' + bnd,
                                  'Content-Type: text/plain; charset=iso-8859-1',
                                  "Content-Disposition: attachment; filename*0*=iso-8859-1''long%E9;",
                                  ' filename*1="_nom.txt"', '', 'contenu long', '--' + bnd + '--']),
        ['long\u00e9_nom.txt'])

    n += 1
    m = base('Chemin', n)
    m.set_content('Un nom avec un chemin.\n')
    m.add_attachment(b'evil', maintype='text', subtype='plain', filename='../../etc/Evil.txt')
    m.add_attachment(b'win', maintype='application', subtype='octet-stream', filename='C:\\Temp\\..\\win.bin')
    m.add_attachment(b'dots', maintype='application', subtype='octet-stream', filename='....')
    m.add_attachment(b'hidden', maintype='application', subtype='octet-stream', filename='.bashrc')
    em('paths', m, ['evil.txt', 'win.bin', 'fichier1', 'bashrc'])

    n += 1
    m = base('Doublon', n)
    m.set_content('Deux fois le meme nom.\n')
    m.add_attachment(b'one', maintype='text', subtype='plain', filename='x.txt')
    m.add_attachment(b'two', maintype='text', subtype='plain', filename='x.txt')
    em('same_name', m, ['x.txt', 'x1.txt'], ['Fichier joint : DIR/x.txt', 'Fichier joint : DIR/x1.txt'])

    n += 1
    m = base('En ligne', n)
    m.set_content('Une image en ligne.\n')
    m.add_attachment(blob(3, 500), maintype='image', subtype='png', disposition='inline', filename='Photo.PNG')
    em('inline', m, ['photo.png'])

    n += 1
    bnd = 'ctname'
    add('type_name_only', raw(['From: a@example.org', 'Subject: nom', 'MIME-Version: 1.0',
                               'Content-Type: multipart/mixed; boundary="%s"' % bnd],
                              ['--' + bnd, 'Content-Type: text/plain', '', 'texte', '--' + bnd,
                               'Content-Type: application/pdf', 'Content-Disposition: attachment', '',
                               'sans nom', '--' + bnd,
                               'Content-Type: application/octet-stream; name="Donnees.bin"',
                               'Content-Transfer-Encoding: base64', '',
                               binascii.b2a_base64(blob(4, 90)).decode().strip(), '--' + bnd,
                               'Content-Type: text/plain', '', 'Un texte apres.', '--' + bnd + '--', '']),
        ['fichier1.pdf', 'donnees.bin', 'fichier2.txt'], ['texte'], ['sans nom', 'Un texte apres.'])

    n += 1
    pdf = blob(5, 2000)
    add('scanner_pdf', raw(['From: scanner@example.org', 'Subject: Scan', 'MIME-Version: 1.0',
                            'Content-Type: application/pdf', 'Content-Transfer-Encoding: base64',
                            'Content-Disposition: attachment; filename="Scan 0001.pdf"'],
                           binascii.b2a_base64(pdf).decode().strip().splitlines() or ['']),
        ['scan 0001.pdf'], ['Subject: Scan', 'Content-Disposition: attachment; filename="Scan 0001.pdf"',
                            'Fichier joint : DIR/scan 0001.pdf'])

    n += 1
    add('disposition_in_body', raw(['From: a@example.org', 'Subject: citation', 'MIME-Version: 1.0',
                                    'Content-Type: text/plain'],
                                   ['Il a ecrit :', 'Content-Disposition: attachment; filename="x"', 'Fin.']),
        [], ['Content-Disposition: attachment; filename="x"', 'Fin.'])

    n += 1
    add('inline_text_message', raw(['From: a@example.org', 'Subject: mutt', 'MIME-Version: 1.0',
                                    'Content-Type: text/plain; charset=us-ascii', 'Content-Disposition: inline'],
                                   ['Un message ordinaire.']),
        [], ['Un message ordinaire.'])

    n += 1
    bnd = 'semi'
    add('quoted_then_params', raw(['From: a@example.org', 'Subject: devis', 'MIME-Version: 1.0',
                                   'Content-Type: multipart/mixed; boundary=%s' % bnd],
                                  ['--' + bnd, 'Content-Type: text/plain', '', 'ci-joint', '--' + bnd,
                                   'Content-Type: application/pdf',
                                   'Content-Disposition: attachment; filename="Devis.pdf"; size=51234', '',
                                   'pdf', '--' + bnd,
                                   'Content-Type: text/plain',
                                   'Content-Disposition: attachment; filename=notes; size=3', '', 'abc',
                                   '--' + bnd,
                                   'Content-Type: text/plain',
                                   'Content-Disposition: attachment; filename="=?iso-8859-1?Q?Fran=E7ais.txt?="',
                                   '', 'oui', '--' + bnd + '--']),
        ['devis.pdf', 'notes', 'fran\u00e7ais.txt'])

    n += 1
    m = base('Long nom', n)
    m.set_content('Un nom tres long.\n')
    m.add_attachment(b'long', maintype='application', subtype='octet-stream', filename='n' * 10000 + '.dat')
    em('long_name', m, ['n' * 242 + '.dat'])

    n += 1
    m = base('Binaire', n)
    m.set_content('Des octets.\n')
    m.add_attachment(bytes(range(256)) * 4 + b'\0\0\r\n\r', maintype='application', subtype='octet-stream',
                     filename='octets.bin')
    em('binary', m, ['octets.bin'])

    if big:
        n += 1
        m = base('Gros', n)
        m.set_content('Un gros fichier.\n')
        m.add_attachment(blob(6, 5 * 1024 * 1024), maintype='application', subtype='octet-stream',
                         filename='gros.bin')
        em('big', m, ['gros.bin'])
    return out


def saved_parts(msg):
    """The parts to be saved, in order, as Python sees them."""
    if not msg.is_multipart():
        if 'Content-Disposition' not in msg:
            return []
        disp = msg.get_content_disposition()
        if disp == 'inline' and not msg.get_filename() and msg.get_content_maintype() == 'text':
            return []
        return [msg]
    parts, started = [], False
    for part in msg.walk():
        if part is msg:
            continue
        if 'Content-Disposition' in part:
            started = True
        if not started or part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b''
        if part.get_filename() or part.get_param('name') or payload.strip():
            parts.append(part)
    return parts


def main():
    outdir = sys.argv[1]
    big = '--big' in sys.argv[2:]
    os.makedirs(outdir, exist_ok=True)
    manifest = []
    for name, data, names, has, lacks in build(big):
        with open(os.path.join(outdir, name + '.eml'), 'wb') as f:
            f.write(data)
        msg = BytesParser(policy=policy.default).parsebytes(data)
        parts = []
        for k, part in enumerate(saved_parts(msg)):
            payload = part.get_payload(decode=True) or b''
            pfile = '%s.part%d' % (name, k)
            with open(os.path.join(outdir, pfile), 'wb') as f:
                f.write(payload)
            parts.append({'file': pfile, 'text': part.get_content_maintype() == 'text'})
        if len(parts) != len(names):
            sys.exit('%s: %d parts for %d names' % (name, len(parts), len(names)))
        manifest.append({'name': name, 'file': name + '.eml', 'names': names, 'parts': parts,
                         'has': has, 'lacks': lacks, 'subject': msg['Subject'] or ''})
    with open(os.path.join(outdir, 'manifest.json'), 'w') as f:
        json.dump(manifest, f, indent=1)


if __name__ == '__main__':
    main()

"""Builds messages as mail is written today with Python's email package and prints,
as JSON, each message's raw lines and what the email package decodes of it, in the
program's code page (Windows-1252, '?' for what it lacks), every text base64-coded."""
import base64
import email
import email.policy
import json
from email.header import Header
from email.message import EmailMessage

LONG = "Réunion du comité de pilotage à 15 h — ordre du jour, salle € et café offert pour tous"


def cp(text):
    return base64.b64encode(text.encode("cp1252", errors="replace")).decode()


def message(subject, sender, charset="utf-8", cte="quoted-printable", body=None, html=None, attach=False,
            subject_charset=None):
    m = EmailMessage(policy=email.policy.SMTP)
    m["Subject"] = subject
    m.subject_charset = subject_charset
    m["From"] = sender
    m["To"] = "Moi <moi@example.test>"
    m["Date"] = "Tue, 5 Mar 2002 10:00:00 +0100"
    if body is not None:
        m.set_content(body, charset=charset, cte=cte)
    if html is not None:
        if body is None:
            m.set_content(html, subtype="html", charset=charset, cte=cte)
        else:
            m.add_alternative(html, subtype="html", charset=charset, cte=cte)
    if attach:
        m.add_attachment(b"\x00\x01binary", maintype="application", subtype="octet-stream", filename="donnees.bin")
    return m


def text_of(m, prefer_plain=True):
    if not m.is_multipart():
        return m.get_content()
    part = m.get_body(preferencelist=("plain", "html") if prefer_plain else ("html",))
    return part.get_content()


cases = {
    "utf-8 quoted-printable, long folded subject": message(
        LONG, "André Dupont <andre@example.test>",
        body="Bonjour à tous,\n\nla réunion est déplacée — voir l'ordre du jour.\nÇa ira ? Œuvre, ĳ, 日本.\n" + "é" * 120 + "\n"),
    "utf-8 base64": message("Café crème", "Zoé <zoe@example.test>", cte="base64",
                            body="Première ligne\nDeuxième ligne € et …\n"),
    "iso-8859-15 subject in Q words, base64 body": message(
        "Prix en € : 5 € pour l'œuvre complète, livrée à domicile", "Jérôme <j@example.test>", charset="iso-8859-15", cte="base64",
        body="Le prix est de 5 €, œuvre comprise.\n", subject_charset="iso-8859-15"),
    "iso-8859-1 B words": message("Été à Noël, déjà", "Hélène <h@example.test>", charset="iso-8859-1",
                                  body="Très bien.\n", subject_charset="iso-8859-1"),
    "8-bit utf-8": message("Naïve", "Noël <n@example.test>", cte="8bit", body="Déjà vu, naïve.\n"),
    "alternative, plain first": message("Alternative", "A <a@example.test>", body="Texte brut été\n",
                                        html="<p>Texte <b>HTML</b> été</p>\n"),
    "html only": message("HTML", "B <b@example.test>", html="<p>Seulement du HTML été</p>\n"),
    "text and an attachment": message("Pièce jointe", "C <c@example.test>", body="Voir la pièce jointe.\n",
                                      attach=True),
}

def written_subject(subject, charset):
    """The Subject field in words of another charset than UTF-8, folded: Q words as
    Python's Header writes them, or B words cut by hand."""
    if charset == "iso-8859-15":
        return b"Subject: " + Header(subject, charset).encode(linesep="\r\n", maxlinelen=40).encode()
    data = subject.encode(charset)
    half = len(data) // 2
    words = [b"=?" + charset.upper().encode() + b"?B?" + base64.b64encode(c) + b"?=" for c in (data[:half], data[half:])]
    return b"Subject: " + words[0] + b"\r\n\t" + words[1]


out = []
for name, m in cases.items():
    raw = m.as_bytes(policy=email.policy.SMTP)
    if m.subject_charset:
        head, rest = raw.split(b"\r\n", 1)
        while rest.startswith((b" ", b"\t")):
            rest = rest.split(b"\r\n", 1)[1]
        raw = written_subject(str(m["Subject"]), m.subject_charset) + b"\r\n" + rest
    parsed = email.message_from_bytes(raw, policy=email.policy.default)
    lines = raw.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    text = text_of(parsed).replace("\r\n", "\n")
    if text.endswith("\n"):
        text = text[:-1]
    out.append({
        "name": name,
        "lines": [base64.b64encode(l).decode() for l in lines],
        "subject": cp(str(parsed["Subject"])),
        "from": cp(str(parsed["From"])),
        "fromName": cp(parsed["From"].addresses[0].display_name),
        "text": [cp(l) for l in text.split("\n")],
    })
print(json.dumps(out))

#!/usr/bin/env python3
"""Writes the demo's 20 French sample messages into a Maildir's new/ folder.

   messages.py MAILDIR_NEW_FOLDER
"""
import sys
from email.message import EmailMessage
from email.utils import format_datetime
from datetime import datetime, timedelta, timezone
from pathlib import Path

TO = "Camille Martin <camille@demo.test>"
START = datetime(2026, 12, 1, 9, 0, tzinfo=timezone(timedelta(hours=1)))

PLAIN = [
    ("Alain Bernard <alain.bernard@demo.test>", "Rendez-vous samedi",
     "Bonjour Camille,\n\nOn se retrouve samedi à 10 h devant la gare ?\n\nAlain"),
    ("Cécile Durand <cecile.durand@demo.test>", "Recette de la galette",
     "Coucou,\n\nVoici la recette promise : pâte feuilletée, poudre d'amandes,\nbeurre, sucre, deux oeufs. "
     "Four à 200 °C pendant 25 minutes.\n\nBises,\nCécile"),
    ("Marc Durand <marc.durand@demo.test>", "Réunion de famille",
     "Bonjour à tous,\n\nLa réunion aura lieu chez nous le 27 décembre.\nPensez à confirmer.\n\nMarc"),
    ("Sophie Leroy <sophie.leroy@demo.test>", "Compte rendu de la réunion",
     "Bonjour,\n\nVous trouverez ci-dessous les points décidés :\n- budget validé ;\n- prochaine réunion en janvier.\n\nSophie"),
    ("Élodie Petit <elodie.petit@demo.test>", "Livre du mois",
     "Salut Camille,\n\nLe club a choisi « L'Étranger » pour janvier. Tu l'as déjà lu ?\n\nÉlodie"),
    ("Mairie <contact@mairie.demo.test>", "Collecte des sapins",
     "Madame, Monsieur,\n\nLa collecte des sapins aura lieu du 3 au 15 janvier.\n\nLe service de la voirie"),
    ("Alain Bernard <alain.bernard@demo.test>", "Re: Rendez-vous samedi",
     "Parfait, à samedi !\n\n> On se retrouve samedi à 10 h devant la gare ?"),
    ("Bibliothèque <pret@biblio.demo.test>", "Rappel : retour de vos livres",
     "Bonjour,\n\nVos emprunts sont à rendre avant le 20 décembre.\n\nLa bibliothèque"),
    ("Cécile Durand <cecile.durand@demo.test>", "Photos de vacances",
     "Les photos sont prêtes, je te les montre dimanche.\n\nCécile"),
    ("Garage du Centre <atelier@garage.demo.test>", "Votre véhicule est prêt",
     "Bonjour,\n\nVotre voiture est prête. Montant : 182,50 euros.\n\nL'atelier"),
    ("Sophie Leroy <sophie.leroy@demo.test>", "Déjeuner vendredi ?",
     "On déjeune ensemble vendredi midi ? Il y a un nouveau restaurant près du bureau.\n\nSophie"),
    ("Marc Durand <marc.durand@demo.test>", "Covoiturage",
     "Je peux passer te prendre à 8 h 30, ça te va ?\n\nMarc"),
    ("Élodie Petit <elodie.petit@demo.test>", "Merci !",
     "Merci pour la soirée, c'était très réussi.\n\nÉlodie"),
    ("Association Sportive <bureau@as.demo.test>", "Assemblée générale",
     "Chers adhérents,\n\nL'assemblée générale se tiendra le 10 janvier à 18 h.\n\nLe bureau"),
    ("Alain Bernard <alain.bernard@demo.test>", "Été prochain",
     "Et si on louait une maison en Bretagne cet été ?\n\nAlain"),
    ("Cécile Durand <cecile.durand@demo.test>", "Joyeux Noël",
     "Joyeux Noël à toi et à toute la famille !\n\nCécile"),
]


def base(sender, subject, n):
    m = EmailMessage()
    m["From"] = sender
    m["To"] = TO
    m["Subject"] = subject
    m["Date"] = format_datetime(START + timedelta(hours=7 * n))
    m["Message-ID"] = f"<demo{n}@demo.test>"
    return m


def build():
    messages = []
    for n, (sender, subject, text) in enumerate(PLAIN):
        m = base(sender, subject, n)
        m.set_content(text, charset="iso-8859-1", cte="8bit")
        messages.append(m)

    m = base("Théâtre municipal <billetterie@theatre.demo.test>", "Programme de janvier", len(messages))
    m.set_content("Le programme de janvier est en ligne.", charset="iso-8859-1", cte="8bit")
    m.add_alternative("<html><body><h1>Programme de janvier</h1><p>Le <b>programme</b> de janvier est "
                      "en ligne : trois pièces, deux concerts.</p></body></html>", subtype="html",
                      charset="iso-8859-1", cte="8bit")
    messages.append(m)

    m = base("Sophie Leroy <sophie.leroy@demo.test>", "Documents pour le dossier", len(messages))
    m.set_content("Bonjour Camille,\n\nVoici les deux documents demandés.\n\nSophie",
                  charset="iso-8859-1", cte="8bit")
    m.add_attachment("Liste des participants\nAlain\nCécile\nMarc\n".encode("utf-8"), maintype="text",
                     subtype="plain", filename="participants.txt")
    m.add_attachment(bytes(range(256)) * 8, maintype="application", subtype="octet-stream",
                     filename="budget.bin")
    messages.append(m)

    m = base("Liste Randonnée <rando@listes.demo.test>", "[rando] Sortie du dimanche", len(messages))
    m["List-Id"] = "Randonnée <rando.listes.demo.test>"
    m["Reply-To"] = "rando@listes.demo.test"
    m.set_content("Bonjour à tous,\n\nSortie dimanche : 15 km autour du lac, départ 9 h.\n\n--\n"
                  "Pour vous désinscrire, écrivez à rando-quitter@listes.demo.test",
                  charset="iso-8859-1", cte="8bit")
    messages.append(m)

    m = base("Élodie Petit <elodie.petit@demo.test>", "Café ?", len(messages))
    m.set_content("Un café demain à 16 h ?", charset="iso-8859-1", cte="8bit")
    messages.append(m)
    return messages


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    messages = build()
    assert len(messages) == 20
    for n, m in enumerate(messages):
        data = m.as_bytes().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        (folder / f"{1766000000 + n}.demo{n:02d}").write_bytes(data)


if __name__ == "__main__":
    main()

// Writes the files of a demo directory: a mailbox whose account points at the
// demo's servers with a kept password, a settings file that reopens it, and an
// address book of five contacts in two groups. The program's own writers do it,
// so the files are exactly what Tobrelo itself would write.
//
//   make_demo DIR POP_PORT SMTP_PORT USER PASSWORD
#include "mailbox/MailboxFormat.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: make_demo DIR POP_PORT SMTP_PORT USER PASSWORD\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string mailbox = JoinPath(dir, "demo.mbx");

    TAccount account;
    account.MailboxName = Ansi("Démo");
    account.DisplayName = Ansi("Camille Martin");
    account.EmailAddress = "camille@demo.test";
    account.PopUser = argv[4];
    account.PopPassword = argv[5];
    account.KeepPassword = "Y";
    account.LeaveOnServer = "N";
    account.PopServer = "127.0.0.1";
    account.SmtpServer = "127.0.0.1";
    account.PopPort = std::stoi(argv[2]);
    account.SmtpPort = std::stoi(argv[3]);
    account.PopTimeout = 30;
    account.SmtpTimeout = 30;
    account.Signature = Ansi("Amitiés,\r\nCamille");
    account.AckText = Ansi("Votre message a bien été reçu.\r\nCamille");

    std::vector<std::string> lines;
    bool refused = false;
    WriteHeadBlock(lines, account, refused);
    if (refused) {
        std::fprintf(stderr, "make_demo: the password cannot be kept in the mailbox\n");
        return 1;
    }

    TSettings settings;
    settings.AutoOpen = 1;
    const std::vector<std::string> book = {
        Ansi("Alain Bernard\talain.bernard@demo.test\tvoisin\tAmis"),
        Ansi("Cécile Durand\tcecile.durand@demo.test\tcousine\tFamille"),
        Ansi("Élodie Petit\telodie.petit@demo.test\tclub de lecture\tAmis"),
        Ansi("Marc Durand\tmarc.durand@demo.test\toncle\tFamille"),
        Ansi("Sophie Leroy\tsophie.leroy@demo.test\tcollègue\tAmis"),
    };
    if (!WriteTextFile(mailbox, lines) ||
        !WriteTextFile(JoinPath(dir, SettingsFileName), SettingsLines(settings, mailbox)) ||
        !WriteTextFile(JoinPath(dir, AddressBookFileName), book)) {
        std::fprintf(stderr, "make_demo: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}

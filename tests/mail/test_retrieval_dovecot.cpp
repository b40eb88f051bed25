// The fetch end to end through the mail window against the tests' own Dovecot:
// 50 messages of every kind, their records in memory and on disk, their attached
// files against Python's email package, the maildir emptied (or kept), the size
// limit and a retention keyword, a wrong password, a session cut in the middle of
// a message.
#include "DovecotServer.h"
#include "MailboxFixture.h"
#include "RecordingFrame.h"
#include "ScriptedPrompts.h"

#include "mailbox/MailboxStore.h"
#include "mailwindow/TMail.h"
#include "platform/CodePage.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// A file that cannot be opened gives a marker text instead of an empty array, so a missing file
// and an empty one stay distinct when contents are compared.
QByteArray ReadAll(const QString& Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Builds a complete message with CRLF line ends and the blank line that closes the header. Body is
// passed without its last line end, which is added here.
QByteArray Plain(const QByteArray& Subject, const QByteArray& Body = "Texte.")
{
    return "From: a@example.org\r\nTo: b@example.org\r\nSubject: " + Subject + "\r\n\r\n" + Body + "\r\n";
}

// A relay in front of the server that hangs up just after the first occurrence of
// Marker in what the server sends, as a server that stops in the middle of a message
// does; the sessions after that one pass whole.
class TCuttingRelay : public QObject {
public:
    // The handler is connected before Listen is called, so a connection arriving right after
    // listening starts is not missed.
    TCuttingRelay(quint16 Target, QByteArray Marker) : FTarget(Target), FMarker(std::move(Marker))
    {
        connect(&FServer, &QTcpServer::newConnection, this, [this] { Accept(); });
    }
    // Port 0 lets the system pick a free port. Port() is therefore meaningful only once Listen has
    // returned true.
    bool Listen() { return FServer.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return FServer.serverPort(); }
    // Counts accepted connections, the cut one included, so a fetch that reconnects once after the
    // cut gives 2.
    int Sessions = 0;
    // Once set, it is not cleared: the marker search is skipped from then on, which is why later
    // sessions pass whole.
    bool Cut = false;

private:
    // Takes connections until the queue is empty, since several may be waiting when the signal is
    // handled. Each client gets its own socket towards the server and its own search buffer.
    void Accept()
    {
        while (QTcpSocket* client = FServer.nextPendingConnection()) {
            ++Sessions;
            // This guard turns null when the client socket is destroyed, so the handler of the
            // server side's disconnection can tell whether there is still a client to close.
            QPointer<QTcpSocket> peer(client);
            // The server socket is a child of the client socket, so deleting the client frees
            // both.
            auto* server = new QTcpSocket(client);
            // Holds the end of what was already forwarded. It is shared because the handler needs
            // the same bytes from one call to the next.
            auto seen = std::make_shared<QByteArray>();
            connect(client, &QTcpSocket::readyRead, server, [client, server] { server->write(client->readAll()); });
            connect(server, &QTcpSocket::readyRead, client, [this, client, server, seen] {
                QByteArray data = server->readAll();
                if (!Cut) {
                    // The marker may straddle two reads.
                    const qsizetype kept = seen->size();
                    // The buffer is now the kept tail followed by the new data. The tail has been
                    // searched already and holds no whole marker, so a match found here ends
                    // inside the new data.
                    seen->append(data);
                    const qsizetype at = seen->indexOf(FMarker);
                    if (at >= 0) {
                        Cut = true;
                        // Converts the end of the marker from a position in the buffer to one in
                        // data. With the 16-byte marker "Subject: coupe" plus CRLF, if the first
                        // read ended in its first 10 bytes, kept is 10 and at is 0, so 0 + 16 - 10
                        // = 6 bytes of the new read are passed on.
                        client->write(data.left(at + FMarker.size() - kept));
                        // abort drops the server side at once, while disconnectFromHost on the
                        // client first sends what is already written. The client thus receives
                        // everything up to the marker and then the end of the connection.
                        server->abort();
                        client->disconnectFromHost();
                        return;
                    }
                    *seen = seen->right(FMarker.size());
                }
                client->write(data);
            });
            // deleteLater rather than delete, because this runs inside a signal of the very socket
            // being destroyed.
            connect(client, &QTcpSocket::disconnected, client, [client, server] {
                server->abort();
                client->deleteLater();
            });
            // Passes on a normal close by the server; the bytes already written to the client
            // still go out first.
            connect(server, &QTcpSocket::disconnected, client, [peer] {
                if (peer)
                    peer->disconnectFromHost();
            });
            // Connects last, when the handlers for data and disconnection are in place.
            server->connectToHost(QHostAddress::LocalHost, FTarget);
        }
    }

    QTcpServer FServer;
    quint16 FTarget;
    QByteArray FMarker;
};

} // namespace

// One server serves the whole class, and each slot that fetches successfully has a user of its
// own, so the messages of one do not change the counts of another. wrongPassword shares the user
// of the size test, but its login is refused and it counts no messages on the server.
class TestRetrievalDovecot : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QTemporaryDir FPython;
    // Declared after the directory it runs in, so it is destroyed before that directory is
    // removed.
    TDovecotServer FServer;
    // One object per generated message, in the order in which the messages are added to the
    // maildir: its file, subject, name, and the files and names of its parts.
    QJsonArray FManifest;

    // Keeps a password, so that the fetch does not stop at a prompt, and asks for deletion on the
    // server. Tests wanting something else overwrite the field after this call, as the relay's
    // port and LeaveOnServer are. The server must be started, since its port is read here.
    void Setup(TMail& Mail, TRecordingFrame& Frame, const QString& User, const QString& Password)
    {
        Frame.Mail = &Mail;
        Mail.Account.PopServer = "127.0.0.1";
        Mail.Account.PopPort = FServer.Port();
        Mail.Account.PopUser = FromQt(User);
        Mail.Account.PopPassword = FromQt(Password);
        Mail.Account.KeepPassword = "Y";
        Mail.Account.LeaveOnServer = "N";
        Mail.Account.PopTimeout = 10;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the test slots as well, so none of them runs without a
        // server.
        if (::geteuid() != 0)
            QSKIP("Dovecot needs root");
        QString error;
        QVERIFY2(FServer.Start(FDir.path(), {{"all", "pw"}, {"keep", "pw"}, {"limits", "pw"}, {"cut", "pw"}}, error),
                 qPrintable(error));
        QProcess python;
        python.start("python3", {QStringLiteral(MAIL_TEST_DIR "/make_fetch_messages.py"), FPython.path(), "--big"});
        // Also false when python3 could not be started, so the exit code is read only for a
        // process that ended.
        QVERIFY(python.waitForFinished(120000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        FManifest = QJsonDocument::fromJson(ReadAll(FPython.filePath("manifest.json"))).array();
    }

    // The generated messages come first and plain ones fill up to 50. The numbers 100 to 149 all
    // have three digits, so sorting the names gives the order of adding, and record i can be
    // checked against manifest entry i.
    void fetchesFiftyMessages()
    {
        int n = 0;
        for (const auto& v : FManifest)
            QVERIFY(FServer.AddMessage("all", QString("%1.python.host").arg(100 + n++),
                                       ReadAll(FPython.filePath(v.toObject()["file"].toString()))));
        // Records below this index have a manifest entry; those from it on are the plain ones.
        const int python = n;
        while (n < 50) {
            // The body starts with a full stop, which POP3 doubles on the wire. The check on the
            // last record shows that exactly one is left after the fetch.
            QVERIFY(FServer.AddMessage("all", QString("%1.plain.host").arg(100 + n),
                                       Plain("simple " + QByteArray::number(n), ".ligne qui commence par un point")));
            ++n;
        }
        QCOMPARE(FServer.Messages("all").size(), 50);

        QTemporaryDir work;
        const QString att = work.filePath("Recus");
        QVERIFY(QDir().mkpath(att));
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        Setup(mail, frame, "all", "pw");
        frame.Path = FromQt(work.filePath("boite.mbx"));
        mail.AttachmentDir = FromQt(att);
        // Returns only when the fetch is over, so the results can be checked straight away.
        mail.Relever();

        QCOMPARE(mail.Counts.Inbox, 50);
        QVERIFY(FServer.Messages("all").isEmpty());
        // The fetch has saved the mailbox itself: it is no longer marked as modified, and the file
        // read back equals the lines in memory.
        QVERIFY(!mail.Modified);
        TLines file;
        QVERIFY(ReadTextFile(frame.Path, file));
        QCOMPARE(file, mail.MailboxLines);
        const std::vector<TLines> records = InboxRecords(file);
        QCOMPARE(int(records.size()), 50);
        for (const auto& line : file)
            if (line.rfind("XStatus:", 0) == 0)
                QCOMPARE(line, std::string("XStatus:N"));
        // The list shows them.
        QCOMPARE(QByteArray::fromStdString(mail.GridCell(4, 1)), QByteArray("Texte simple"));

        // Counts the files compared, for the check on the folder and for the summary text.
        int attachments = 0;
        for (int i = 0; i < python; ++i) {
            const QJsonObject m = FManifest[i].toObject();
            const TLines& record = records[std::size_t(i)];
            QCOMPARE(QString::fromStdString(SubjectOf(record)), m["subject"].toString());
            // The paths are read from the record's own lines; the prefix is 16 characters long, so
            // substr(16) is the bare path.
            std::vector<std::string> paths;
            for (const auto& line : record)
                if (line.rfind("Fichier joint : ", 0) == 0)
                    paths.push_back(line.substr(16));
            const QJsonArray parts = m["parts"].toArray();
            const QJsonArray names = m["names"].toArray();
            QCOMPARE(int(paths.size()), parts.size());
            for (int k = 0; k < parts.size(); ++k) {
                const QString path = ToQt(paths[std::size_t(k)]);
                QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(att).absoluteFilePath());
                // For expected names starting with "fichier" the file name is not compared; folder
                // and content still are.
                if (!names[k].toString().startsWith("fichier"))
                    QCOMPARE(QFileInfo(path).fileName(), names[k].toString());
                QByteArray ours = ReadAll(path);
                QByteArray theirs = ReadAll(FPython.filePath(parts[k].toObject()["file"].toString()));
                // Text parts may differ in line ends only, so both sides are brought to LF. Other
                // parts must match byte for byte.
                if (parts[k].toObject()["text"].toBool()) {
                    ours.replace("\r\n", "\n");
                    theirs.replace("\r\n", "\n");
                }
                QVERIFY2(ours == theirs, qPrintable(m["name"].toString()));
                ++attachments;
            }
        }
        // Two attachments written under one name would leave fewer files than were compared, and a
        // stray file would leave more.
        QCOMPARE(int(QDir(att).entryList(QDir::Files).size()), attachments);
        QCOMPARE(records.back().back(), std::string(".ligne qui commence par un point"));
        QCOMPARE(prompts.Messages(), std::vector<std::string>{"Il y a 50 nouveaux messages\r\nIl y a " +
                                                              std::to_string(attachments) + " fichiers joints"});
    }

    void leaveOnServerKeepsTheMaildir()
    {
        // Each run uses a new mail window and no mailbox file, so the second one fetches the same
        // three messages again. Only the number of files is compared, because a maildir server may
        // rename a message when its flags change.
        for (int i = 0; i < 3; ++i)
            QVERIFY(FServer.AddMessage("keep", QString("%1.keep.host").arg(i), Plain("k " + QByteArray::number(i))));
        const QStringList before = FServer.Messages("keep");
        for (int run = 1; run <= 2; ++run) {
            TScriptedPrompts prompts;
            TRecordingFrame frame;
            TMail mail(frame);
            Setup(mail, frame, "keep", "pw");
            mail.Account.LeaveOnServer = "Y";
            mail.Relever();
            QCOMPARE(mail.Counts.Inbox, 3);
            QCOMPARE(FServer.Messages("keep").size(), before.size());
        }
    }

    // The size limit and a subject keyword leave their messages on the server.
    void sizeLimitAndKeyword()
    {
        QVERIFY(FServer.AddMessage("limits", "1.l.host", Plain("petit")));
        // The body of 5000 bytes alone exceeds the limit of 2000 set below.
        QVERIFY(FServer.AddMessage("limits", "2.l.host", Plain("gros", QByteArray(5000, 'x'))));
        QVERIFY(FServer.AddMessage("limits", "3.l.host", Plain("Promo gratuite")));
        QTemporaryDir work;
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        Setup(mail, frame, "limits", "pw");
        frame.Path = FromQt(work.filePath("b.mbx"));
        mail.Settings.SizeLimit = 2000;
        mail.Settings.FiltersEnabled = 1;
        mail.Settings.FilterThreshold = 2;
        // "Promo gratuite" contains both keywords, the first in another case, which makes as many
        // as the threshold of 2.
        mail.Settings.SubjectKeywords = "promo;gratuit";
        mail.Relever();
        QCOMPARE(mail.Counts.Inbox, 1);
        QCOMPARE(SubjectOf(InboxRecords(mail.MailboxLines)[0]), std::string("petit"));
        QCOMPARE(FServer.Messages("limits").size(), 2);
        // Both withheld messages are counted together, whichever rule held them back. The accent
        // is a single code page byte; the escape ends after E9 because the next letter, s, is not
        // a hexadecimal digit.
        QCOMPARE(prompts.Messages(),
                 std::vector<std::string>{"Il y a 1 nouveaux messages\r\nIl y a 2 messages filtr\xE9s\r\n"});
    }

    // The server stops in the middle of the second message: that message stays on the
    // server, the fetch goes on with the third in a new session, and the first, stored
    // before the loss, is deleted by that session.
    void serverStopsMidMessage()
    {
        QVERIFY(FServer.AddMessage("cut", "1.cut.host", Plain("un")));
        // A long body, so that a cut right after the subject line leaves nearly all of the message
        // unsent.
        QVERIFY(FServer.AddMessage("cut", "2.cut.host", Plain("coupe", QByteArray(200000, 'y'))));
        QVERIFY(FServer.AddMessage("cut", "3.cut.host", Plain("trois")));
        TCuttingRelay relay(FServer.Port(), "Subject: coupe\r\n");
        QVERIFY(relay.Listen());
        QTemporaryDir work;
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        Setup(mail, frame, "cut", "pw");
        // Must follow Setup, which has just put the server's own port here.
        mail.Account.PopPort = relay.Port();
        frame.Path = FromQt(work.filePath("c.mbx"));
        mail.Relever();
        QVERIFY(relay.Cut);
        QCOMPARE(relay.Sessions, 2);
        const std::vector<TLines> records = InboxRecords(mail.MailboxLines);
        QCOMPARE(int(records.size()), 2);
        QCOMPARE(SubjectOf(records[0]), std::string("un"));
        QCOMPARE(SubjectOf(records[1]), std::string("trois"));
        const QStringList left = FServer.Messages("cut");
        QCOMPARE(left.size(), 1);
        // Only the start of the name is compared, since a maildir name can gain a suffix for its
        // flags.
        QVERIFY2(left[0].startsWith("2.cut.host"), qPrintable(left[0]));
        TLines file;
        QVERIFY(ReadTextFile(frame.Path, file));
        QCOMPARE(file, mail.MailboxLines);
        QCOMPARE(prompts.Messages(),
                 std::vector<std::string>{"Il y a 2 nouveaux messages\r\nIl y a 1 messages non relev\xE9s\r\n"});
    }

    // The user exists and only the password is wrong, so the refusal comes from the login itself.
    // The error must be the only message: no summary follows it.
    void wrongPassword()
    {
        TScriptedPrompts prompts;
        TRecordingFrame frame;
        TMail mail(frame);
        Setup(mail, frame, "limits", "faux");
        mail.Relever();
        QCOMPARE(mail.Counts.Inbox, 0);
        QCOMPARE(prompts.Messages(), std::vector<std::string>{"Erreur, login incorrect"});
    }
};

// The Q_OBJECT class is defined in this source, so its generated moc code has to be included here,
// after the class.
QTEST_MAIN(TestRetrievalDovecot)
#include "test_retrieval_dovecot.moc"

// A send through the mail window that the server answers 530 on its plain session:
// the window's password prompt is asked once and the message goes again over
// STARTTLS with AUTH to aiosmtpd with TLS.
#include "RecordingFrame.h"
#include "ScriptedPrompts.h"
#include "TestCertificates.h"

#include "mailwindow/TMail.h"
#include "platform/CertificateTrust.h"
#include "platform/CodePage.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestSendingTlsGui : public QObject {
    Q_OBJECT

private slots:
    void passwordAskedByTheWindow()
    {
        QTemporaryDir dir;
        TTestCertificates certs;
        QString error;
        QVERIFY2(certs.Make(dir.path(), error), qPrintable(error));
        QVERIFY(AddTrustedAuthorities(certs.Authority.toStdString()));
        SetKeptCertificatesPath(FromQt(dir.filePath("Tobrelo.tls")));
        const QString port = QString::number(FreePort()), authLog = dir.filePath("auth.log");
        QFile(authLog).open(QIODevice::WriteOnly);
        QProcess server;
        server.start("/usr/bin/python3",
                     {qEnvironmentVariable("TOBRELO_SOURCE_DIR") + "/tests/smtp/tls_smtpd.py", port,
                      dir.filePath("maildir"), certs.Server, certs.ServerKey, "starttls", "marie", "s3cret", authLog});
        QVERIFY(server.waitForStarted(10000) && server.waitForReadyRead(20000) &&
                server.readLine().startsWith("ready"));

        TScriptedPrompts prompts;
        prompts.Dialogs.push_back([](QDialog& D) {
            auto* edit = D.findChild<QLineEdit*>("Edit1");
            if (!edit || edit->echoMode() != QLineEdit::Password)
                return int(QDialog::Rejected);
            edit->setText("s3cret");
            D.findChild<QPushButton*>("Button2")->click();
            return int(QDialog::Accepted);
        });
        {
            TRecordingFrame frame;
            TMail mail(frame);
            mail.Account.DisplayName = "Marie";
            mail.Account.EmailAddress = "marie@example.org";
            mail.Account.SmtpServer = "127.0.0.1";
            mail.Account.SmtpPort = port.toInt();
            mail.Account.PopUser = "marie";
            mail.Account.KeepPassword = "N";
            mail.NouveauMsg();
            mail.Edit1->setText("paul@example.org");
            mail.Edit3->setText("Par la fenetre");
            mail.Memo1->setPlainText("Bonjour");
            mail.Envoyer();
            QVERIFY(prompts.Dialogs.empty());
            QCOMPARE(mail.Counts.Sent, 1);
        }
        QFile log(authLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("PLAIN marie\n"));
        QCOMPARE(QDir(dir.filePath("maildir/new")).entryList(QDir::Files).size(), 1);
        server.closeWriteChannel();
        if (!server.waitForFinished(5000))
            server.kill();
    }
};

QTEST_MAIN(TestSendingTlsGui)
#include "test_sending_tls_gui.moc"

// A send through the mail window that the server answers 530 on its plain session:
// the window's password prompt is asked once and the message goes again over
// STARTTLS with AUTH to aiosmtpd with TLS.
#include "RecordingFrame.h"
#include "ScriptedPrompts.h"
#include "TestCertificates.h"
#include "TlsSmtpd.h"

#include "mailwindow/TMail.h"
#include "platform/CertificateTrust.h"
#include "platform/CodePage.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Runs one send from start to finish: a local TLS server and its test certificates are set up in a
// temporary directory, a scripted answer is queued for the password dialog, then a mail window is
// filled in and sent. The authority has to be trusted and the answer queued before Envoyer, which
// uses both. The outcome is read from the window's counter and from what the server recorded.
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
        TTlsSmtpd server;
        QVERIFY(server.Start(dir.path(), certs.Server, certs.ServerKey, "starttls"));

        TScriptedPrompts prompts;
        prompts.Dialogs.push_back([](QDialog& D) {
            auto* edit = D.findChild<QLineEdit*>("Edit1");
            // The password field must hide its input; a plain field is rejected here and the send
            // then goes without a password.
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
            mail.Account.SmtpPort = server.Port.toInt();
            mail.Account.PopUser = "marie";
            // No PopPassword is set beside this, so the window has to ask for one.
            mail.Account.KeepPassword = "N";
            mail.NouveauMsg();
            mail.Edit1->setText("paul@example.org");
            mail.Edit3->setText("Par la fenetre");
            mail.Memo1->setPlainText("Bonjour");
            mail.Envoyer();
            QVERIFY(prompts.Dialogs.empty());
            QCOMPARE(mail.Counts.Sent, 1);
        }
        // Exact equality also catches a second login, which would add a line.
        QCOMPARE(server.Attempts(), QByteArray("PLAIN marie\n"));
        QCOMPARE(QDir(server.Maildir + "/new").entryList(QDir::Files).size(), 1);
    }
};

QTEST_MAIN(TestSendingTlsGui)
#include "test_sending_tls_gui.moc"

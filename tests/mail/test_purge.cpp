// The server purge against a scripted POP3 peer on 127.0.0.1: what the server
// receives, the boxes shown, the log and the status texts.
#include "RecordingView.h"
#include "ScriptedPeer.h"
#include "ScriptedPrompts.h"
#include "TestPorts.h"
#include "TestText.h"
#include "TestWait.h"

#include "mail/Purge.h"

#include <QElapsedTimer>
#include <QtTest>

#include <ctime>

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QByteArray Listing(int Count)
{
    QByteArray out = "+OK " + QByteArray::number(Count) + " messages\r\n";
    for (int i = 1; i <= Count; ++i)
        out += QByteArray::number(i) + ' ' + QByteArray::number(100 * i) + "\r\n";
    return out + ".\r\n";
}

TScriptedPeer& Deletes(TScriptedPeer& Peer, std::initializer_list<bool> Accepted)
{
    for (const bool ok : Accepted)
        Peer.Expect().SendLine(ok ? "+OK message deleted" : "-ERR no such message");
    return Peer;
}

TScriptedPeer& Quit(TScriptedPeer& Peer) { return Peer.Expect().SendLine("+OK bye").Close(); }

} // namespace

class TestPurge : public QObject {
    Q_OBJECT

    TAccount Account;
    TRecordingView View;
    TTransferSlot Transfers;
    int Asked = 0;

    TAccount AccountFor(quint16 Port, int TimeoutSeconds = 3)
    {
        TAccount account;
        account.PopServer = "127.0.0.1";
        account.PopPort = Port;
        account.PopUser = "bob";
        account.PopPassword = "secret";
        account.KeepPassword = "Y";
        account.PopTimeout = TimeoutSeconds;
        return account;
    }

    void Run(TPurger& Purger, const TAccount& Account) { Purger.Purger(Account); }

private slots:
    void init()
    {
        View = TRecordingView();
        Asked = 0;
    }

    void passwordChoice_data()
    {
        QTest::addColumn<QString>("Keep");
        QTest::addColumn<QString>("Kept");
        QTest::addColumn<QString>("Typed");
        QTest::addColumn<QString>("Expected");
        QTest::addColumn<int>("Asks");
        QTest::newRow("kept") << "Y"
                              << "secret"
                              << "typed"
                              << "secret" << 0;
        QTest::newRow("not kept") << "N"
                                  << "secret"
                                  << "typed"
                                  << "typed" << 1;
        QTest::newRow("kept but empty") << "Y"
                                        << ""
                                        << "typed"
                                        << "typed" << 1;
        QTest::newRow("prompt cancelled") << "N"
                                          << "secret"
                                          << ""
                                          << "" << 1;
    }
    void passwordChoice()
    {
        QFETCH(QString, Keep);
        QFETCH(QString, Kept);
        QFETCH(QString, Typed);
        QFETCH(QString, Expected);
        QFETCH(int, Asks);
        TAccount account;
        account.KeepPassword = Keep.toStdString();
        account.PopPassword = Kept.toStdString();
        int asked = 0;
        const std::string password = SessionPassword(account, [&] {
            ++asked;
            return Typed.toStdString();
        });
        QCOMPARE(QString::fromStdString(password), Expected);
        QCOMPARE(asked, Asks);
    }

    void texts()
    {
        QCOMPARE(PurgeQuestion(12), std::string("Effacer d\xE9"
                                                "finitivement les 12 messages en attente sur le serveur ?"));
        QCOMPARE(PurgeQuestion(1), std::string("Effacer d\xE9"
                                               "finitivement le message en attente sur le serveur ?"));
        QCOMPARE(PurgeResultText(3), std::string("3 message(s) effac\xE9(s)"));
        TAccount account;
        account.PopTimeout = 0;
        QCOMPARE(PopWaitLimit(account), 15000);
        account.PopTimeout = 120;
        QCOMPARE(PopWaitLimit(account), 120000);
        account.PopTimeout = 2000000000;
        QVERIFY(PopWaitLimit(account) > 0);
        QCOMPARE(ListingEntryNumber("3\t1200\t3 1200"), std::optional<int>(3));
        QCOMPARE(ListingEntryNumber("x\t1\t"), std::optional<int>());
    }

    // Three messages, "Oui": DELE 1 to 3, then QUIT; the box counts the accepted
    // deletions and comes once QUIT has been answered.
    void purgesEveryMessageAfterConfirmation()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Send(Listing(3));
        Deletes(peer, {true, true, true});
        Quit(peer);
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::Yes};
        TPurger purger(View, Transfers, [&] {
            ++Asked;
            return std::string();
        });
        Run(purger, AccountFor(peer.Port()));

        QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "DELE 1", "DELE 2", "DELE 3", "QUIT"}));
        QCOMPARE(Asked, 0);
        QCOMPARE(prompts.Log.size(), std::size_t(2));
        QCOMPARE(prompts.Log[0].Kind, std::string("message"));
        QCOMPARE(prompts.Log[0].Text, PurgeQuestion(3));
        QCOMPARE(prompts.Log[0].Buttons, unsigned(mbYes | mbNo | mbDefaultNo));
        QCOMPARE(prompts.Log[1].Text, std::string("3 message(s) effac\xE9(s)"));
        QCOMPARE(purger.Deleted, 3);
        QVERIFY(peer.PeerClosed || peer.Finished);
        QVERIFY(purger.ServerList.empty());
        QVERIFY(!Transfers.Busy());
        // Progress in the status bar; the password never reaches the log.
        QCOMPARE(View.Status.front(), std::string("Connexion au serveur"));
        QVERIFY(std::find(View.Status.begin(), View.Status.end(), "Efface message N\xB0 3") != View.Status.end());
        QVERIFY(std::find(View.Log.begin(), View.Log.end(), "> PASS ") != View.Log.end());
        for (const std::string& line : View.Log)
            QVERIFY2(line.find("secret") == std::string::npos, line.c_str());
        QVERIFY(!View.Visible);
    }

    void answeredNoDeletesNothing()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Send(Listing(2));
        Quit(peer);
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::No};
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(peer.Port()));
        QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "QUIT"}));
        QCOMPARE(prompts.Messages(), std::vector<std::string>{PurgeQuestion(2)});
        QCOMPARE(View.Status.back(), std::string("Purge annul\xE9"
                                                 "e : aucun message effac\xE9."));
    }

    // A refused DELE is not counted: the box says what the server really deleted.
    void refusedDeleIsNotCounted()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Send(Listing(3));
        Deletes(peer, {true, false, true});
        Quit(peer);
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::Yes};
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(peer.Port()));
        QCOMPARE(peer.Received.mid(3), QL({"DELE 1", "DELE 2", "DELE 3", "QUIT"}));
        QCOMPARE(prompts.Messages().back(), PurgeResultText(2));
    }

    void refusedLogin()
    {
        TScriptedPeer peer;
        peer.SendLine("+OK ready").Expect().SendLine("+OK").Expect().SendLine("-ERR [AUTH] Authentication failed.");
        Quit(peer);
        TScriptedPrompts prompts;
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(peer.Port()));
        QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "QUIT"}));
        QCOMPARE(prompts.Messages(), std::vector<std::string>{"Erreur, login incorrect"});
    }

    void emptyListing()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Send("+OK 0 messages\r\n.\r\n");
        Quit(peer);
        TScriptedPrompts prompts;
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(peer.Port()));
        QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "QUIT"}));
        QCOMPARE(prompts.Messages(), (std::vector<std::string>{"Aucun message en attente", PurgeResultText(0)}));
    }

    void refusedListing()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().SendLine("-ERR mailbox locked");
        Quit(peer);
        TScriptedPrompts prompts;
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(peer.Port()));
        QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST", "QUIT"}));
        QCOMPARE(prompts.Messages().size(), std::size_t(1));
        QVERIFY(prompts.Messages()[0].find("-ERR mailbox locked") != std::string::npos);
    }

    // Silence at any step ends the purge after the account's time-out, with a
    // French text and no request sent after it; the wait sleeps meanwhile.
    void silenceEndsThePurge_data()
    {
        QTest::addColumn<int>("Answered"); // replies given before the silence
        QTest::addColumn<int>("Commands"); // commands the server then holds
        QTest::newRow("no greeting") << 0 << 0;
        QTest::newRow("after USER") << 1 << 1;
        QTest::newRow("after LIST") << 3 << 3;
    }
    void silenceEndsThePurge()
    {
        QFETCH(int, Answered);
        QFETCH(int, Commands);
        TScriptedPeer peer;
        const char* replies[] = {"+OK ready", "+OK", "+OK logged in"};
        for (int i = 0; i < Answered; ++i) {
            if (i > 0)
                peer.Expect();
            peer.SendLine(replies[i]);
        }
        if (Commands > 0)
            peer.Expect();
        peer.Hold();
        TScriptedPrompts prompts;
        TPurger purger(View, Transfers, {});
        QElapsedTimer clock;
        clock.start();
        const double cpu = CpuSeconds();
        Run(purger, AccountFor(peer.Port(), 1));
        QVERIFY(clock.elapsed() >= 900);
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY2(CpuSeconds() - cpu < 0.5, "the wait must sleep");
        QCOMPARE(prompts.Messages(), std::vector<std::string>{PurgeSilenceText(1)});
        QCOMPARE(peer.Received.size(), qsizetype(Commands));
        QVERIFY(!purger.Pop3Cli1.Connected());
    }

    void connectionRefused()
    {
        const TRefusingPort refusing;
        const quint16 port = refusing.Port();
        TScriptedPrompts prompts;
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(port));
        QCOMPARE(prompts.Messages().size(), std::size_t(1));
        QVERIFY(prompts.Messages()[0].rfind("Connexion au serveur 127.0.0.1 impossible", 0) == 0);
        QVERIFY(!Transfers.Busy());
    }

    // A server that closes in the middle of the listing: nothing is deleted.
    void closedMidListing()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Send("+OK 3 messages\r\n1 100\r\n2 200\r\n").Close();
        TScriptedPrompts prompts;
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(peer.Port()));
        QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST"}));
        QCOMPARE(prompts.Messages(), std::vector<std::string>{PurgeConnectionLostText()});
    }

    // Deletions are final only once QUIT is answered: an unanswered QUIT is said so.
    void unansweredQuit()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Send(Listing(1));
        Deletes(peer, {true});
        peer.Expect().Hold();
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::Yes};
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(peer.Port(), 1));
        QCOMPARE(peer.Received.back(), QByteArray("QUIT"));
        QCOMPARE(prompts.Messages().back(), PurgeUncommittedText());
    }

    void tenThousandMessages()
    {
        constexpr int Count = 10000;
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Send(Listing(Count), 60000);
        for (int i = 0; i < Count; ++i)
            peer.Expect().SendLine("+OK");
        Quit(peer);
        TScriptedPrompts prompts;
        prompts.Answers = {TModalResult::Yes};
        TPurger purger(View, Transfers, {});
        Run(purger, AccountFor(peer.Port()));
        QCOMPARE(prompts.Log[0].Text, PurgeQuestion(Count));
        QCOMPARE(peer.Received.size(), qsizetype(3 + Count + 1));
        QCOMPARE(peer.Received[3 + Count - 1], QByteArray("DELE 10000"));
        QCOMPARE(prompts.Messages().back(), PurgeResultText(Count));
        QVERIFY(View.LogLineCount() <= 101);
    }

    void cancelDropsTheSession()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Hold();
        TScriptedPrompts prompts;
        TPurger purger(View, Transfers, {});
        QTimer::singleShot(200, [&] { purger.Cancel(); });
        Run(purger, AccountFor(peer.Port(), 10));
        QCOMPARE(peer.Received, QL({"USER bob", "PASS secret", "LIST"}));
        QVERIFY(prompts.Messages().empty());
        QCOMPARE(View.Status.back(), std::string("Purge annul\xE9"
                                                 "e : aucun message effac\xE9."));
        WAIT_VERIFY(peer.PeerClosed);
    }

    void refusedWhileAnotherTransferRuns()
    {
        TScriptedPeer peer;
        Pop3Login(peer);
        TScriptedPrompts prompts;
        TTransferScope running(Transfers, TTransferKind::Retrieval);
        TPurger purger(View, Transfers, [&] {
            ++Asked;
            return std::string("x");
        });
        Run(purger, AccountFor(peer.Port()));
        QCOMPARE(View.Status, std::vector<std::string>{TransferBusyText(TTransferKind::Retrieval)});
        QCOMPARE(Asked, 0);
        Pump(50);
        QCOMPARE(peer.Connections, 0);
    }

    void emptyPasswordDoesNothing()
    {
        TScriptedPeer peer;
        Pop3Login(peer);
        TScriptedPrompts prompts;
        TAccount account = AccountFor(peer.Port());
        account.KeepPassword = "N";
        TPurger purger(View, Transfers, [&] {
            ++Asked;
            return std::string();
        });
        Run(purger, account);
        QCOMPARE(Asked, 1);
        Pump(50);
        QCOMPARE(peer.Connections, 0);
        QVERIFY(prompts.Log.empty());
        QVERIFY(View.Status.empty());
    }

    // The password typed reaches PASS, not the log.
    void typedPasswordIsSent()
    {
        TScriptedPeer peer;
        Pop3Login(peer).Expect().Send("+OK\r\n.\r\n");
        Quit(peer);
        TScriptedPrompts prompts;
        TAccount account = AccountFor(peer.Port());
        account.KeepPassword = "N";
        TPurger purger(View, Transfers, [&] {
            ++Asked;
            return std::string("typed pw");
        });
        Run(purger, account);
        QCOMPARE(peer.Received[1], QByteArray("PASS typed pw"));
        for (const std::string& line : View.Log)
            QVERIFY(line.find("typed") == std::string::npos);
    }
};

QTEST_GUILESS_MAIN(TestPurge)
#include "test_purge.moc"

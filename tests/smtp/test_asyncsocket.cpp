#include "platform/AsyncSocket.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <vector>

// The socket against a peer played by a QTcpServer on 127.0.0.1.
class TestAsyncSocket : public QObject {
    Q_OBJECT

    struct Log {
        std::vector<std::string> events;
        void add(const char* name, std::uint16_t error) { events.push_back(std::string(name) + ":" + std::to_string(error)); }
    };

    static void hookAll(TAsyncSocket& s, Log& log)
    {
        s.OnDnsLookupDone = [&log](TAsyncSocket*, std::uint16_t e) { log.add("dns", e); };
        s.OnSessionConnected = [&log](TAsyncSocket*, std::uint16_t e) { log.add("connected", e); };
        s.OnDataSent = [&log](TAsyncSocket*, std::uint16_t e) { log.add("sent", e); };
        s.OnSessionClosed = [&log](TAsyncSocket*, std::uint16_t e) { log.add("closed", e); };
    }

    static bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    static bool has(const Log& log, const std::string& e)
    {
        return std::find(log.events.begin(), log.events.end(), e) != log.events.end();
    }

    // Connects s to server; returns the peer side.
    static QTcpSocket* connectTo(TAsyncSocket& s, QTcpServer& server, Log& log)
    {
        s.SetAddr("127.0.0.1");
        s.SetProto("tcp");
        s.SetPort(std::to_string(server.serverPort()));
        s.Connect();
        if (!waitFor([&] { return has(log, "connected:0"); }) || (!server.hasPendingConnections() && !server.waitForNewConnection(2000)))
            return nullptr;
        return server.nextPendingConnection();
    }

private slots:
    void lookup_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("result");
        QTest::newRow("dotted address") << "127.0.0.1" << 0 << "127.0.0.1";
        QTest::newRow("localhost prefers IPv4") << "localhost" << 0 << "127.0.0.1";
        QTest::newRow("empty name") << "" << 11001 << "";
    }

    void lookup()
    {
        QFETCH(QString, host);
        QFETCH(int, error);
        QFETCH(QString, result);
        TAsyncSocket s;
        Log log;
        hookAll(s, log);
        s.DnsLookup(host.toStdString());
        QVERIFY(log.events.empty());  // never from inside the call
        QVERIFY(waitFor([&] { return !log.events.empty(); }));
        QCOMPARE(log.events, std::vector<std::string>{"dns:" + std::to_string(error)});
        QCOMPARE(QString::fromStdString(s.DnsResult()), result);
    }

    void cancelledLookupReportsNothing()
    {
        TAsyncSocket s;
        Log log;
        hookAll(s, log);
        s.DnsLookup("127.0.0.1");
        s.CancelDnsLookup();
        QTest::qWait(200);
        QVERIFY(log.events.empty());
    }

    void refusedConnection()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const auto port = probe.serverPort();
        probe.close();
        TAsyncSocket s;
        Log log;
        hookAll(s, log);
        s.SetAddr("127.0.0.1");
        s.SetPort(std::to_string(port));
        s.Connect();
        QVERIFY(waitFor([&] { return !log.events.empty(); }));
        QCOMPARE(log.events, std::vector<std::string>{"connected:10061"});
        QCOMPARE(s.State(), wsClosed);
        QCOMPARE(QString::fromStdString(SocketErrorDesc(10061)), QString("Connection refused"));
    }

    void badConnectArguments_data()
    {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("proto");
        QTest::newRow("unknown service") << "127.0.0.1" << "no-such-service" << "tcp";
        QTest::newRow("port out of range") << "127.0.0.1" << "70000" << "tcp";
        QTest::newRow("empty port") << "127.0.0.1" << "" << "tcp";
        QTest::newRow("not an address") << "mail.example" << "25" << "tcp";
        QTest::newRow("udp") << "127.0.0.1" << "25" << "udp";
    }

    void badConnectArguments()
    {
        QFETCH(QString, addr);
        QFETCH(QString, port);
        QFETCH(QString, proto);
        TAsyncSocket s;
        s.SetAddr(addr.toStdString());
        s.SetPort(port.toStdString());
        s.SetProto(proto.toStdString());
        QVERIFY_THROWS_EXCEPTION(ESocketException, s.Connect());
        QCOMPARE(s.State(), wsClosed);
    }

    void exchangeAndPeerClose()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        TAsyncSocket s;
        Log log;
        hookAll(s, log);
        std::string received;
        s.OnDataAvailable = [&](TAsyncSocket* sock, std::uint16_t) {
            char buf[3];  // small reads: the event must come again for the rest
            const int n = sock->Receive(buf, sizeof buf);
            if (n > 0)
                received.append(buf, n);
        };
        QTcpSocket* peer = connectTo(s, server, log);
        QVERIFY(peer);
        QCOMPARE(s.State(), wsConnected);
        QVERIFY_THROWS_EXCEPTION(ESocketException, s.SetPort("26"));

        peer->write("220 hello there\r\n");
        QVERIFY(waitFor([&] { return received == "220 hello there\r\n"; }));

        s.PutStringInSendBuffer("HELO ");
        QTest::qWait(50);
        QCOMPARE(peer->bytesAvailable(), 0);  // queued, not sent
        s.SendStr("me\r\n");
        QVERIFY(waitFor([&] { return has(log, "sent:0"); }));
        QVERIFY(waitFor([&] { peer->waitForReadyRead(10); return peer->bytesAvailable() >= 9; }));
        QCOMPARE(peer->readAll(), QByteArray("HELO me\r\n"));

        // Bytes sent just before the close still arrive before the close event.
        peer->write("221 bye\r\n");
        peer->flush();
        peer->disconnectFromHost();
        QVERIFY(waitFor([&] { return has(log, "closed:0"); }));
        QCOMPARE(received, std::string("220 hello there\r\n221 bye\r\n"));
        QCOMPARE(s.State(), wsClosed);
        QCOMPARE(std::count(log.events.begin(), log.events.end(), std::string("closed:0")), 1);
    }

    void orderlyCloseAndAbort()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        TAsyncSocket s;
        Log log;
        hookAll(s, log);
        QTcpSocket* peer = connectTo(s, server, log);
        QVERIFY(peer);
        s.Close();
        QVERIFY(!has(log, "closed:0"));  // from the loop, not inside Close
        QVERIFY(waitFor([&] { return has(log, "closed:0"); }));
        QCOMPARE(s.State(), wsClosed);

        // Reusable; Abort reports the end before returning.
        log.events.clear();
        peer = connectTo(s, server, log);
        QVERIFY(peer);
        s.Abort();
        QCOMPARE(log.events.back(), std::string("closed:0"));
        QCOMPARE(s.State(), wsClosed);
        QTest::qWait(100);
        QCOMPARE(std::count(log.events.begin(), log.events.end(), std::string("closed:0")), 1);
    }

    void errorMapping()
    {
        // Every Qt socket error has its own Winsock-style number and a description.
        for (int e = int(QAbstractSocket::ConnectionRefusedError); e <= int(QAbstractSocket::SslInvalidUserDataError); ++e)
            QVERIFY(WinsockErrorFromQt(e) >= 10000);
        QCOMPARE(WinsockErrorFromQt(QAbstractSocket::UnknownSocketError), std::uint16_t(10000));
        QCOMPARE(WinsockErrorFromQt(QAbstractSocket::HostNotFoundError), std::uint16_t(11001));
        QCOMPARE(WinsockErrorFromQt(QAbstractSocket::SocketTimeoutError), std::uint16_t(10060));
        QVERIFY(SocketErrorDesc(11001) == "Host not found");
        QVERIFY(!LocalHostName().empty());
    }
};

QTEST_MAIN(TestAsyncSocket)
#include "test_asyncsocket.moc"

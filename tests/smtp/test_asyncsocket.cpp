/*
 * Runs TAsyncSocket through lookup, connection, exchange and close, and checks the Winsock numbers
 * it reports. hookAll turns callbacks into "name:error" strings in a Log, and the tests wait for
 * those strings while the event loop runs. The socket and its QTcpServer peer share one thread, so
 * a test has to keep the loop turning, or use one of Qt's blocking waits, for data to move between
 * them. connectTo builds the connected pair used by the exchange and close tests. The error
 * mapping tests need no connection and call WinsockErrorFromQt and SocketErrorDesc directly.
 */
#include "platform/AsyncSocket.h"
#include "TestWait.h"

#include <QMetaEnum>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <map>
#include <vector>

// The socket against a peer played by a QTcpServer on 127.0.0.1.
class TestAsyncSocket : public QObject {
    Q_OBJECT

    struct Log {
        std::vector<std::string> events;
        // Keeps arrival order, so add("connected", 10061) appends "connected:10061" and a test can
        // compare the whole sequence.
        void add(const char* name, std::uint16_t error)
        {
            events.push_back(std::string(name) + ":" + std::to_string(error));
        }
    };

    // OnDataAvailable is left unset here; the exchange test installs its own reader for it.
    static void hookAll(TAsyncSocket& s, Log& log)
    {
        s.OnDnsLookupDone = [&log](TAsyncSocket*, std::uint16_t e) { log.add("dns", e); };
        s.OnSessionConnected = [&log](TAsyncSocket*, std::uint16_t e) { log.add("connected", e); };
        s.OnDataSent = [&log](TAsyncSocket*, std::uint16_t e) { log.add("sent", e); };
        s.OnSessionClosed = [&log](TAsyncSocket*, std::uint16_t e) { log.add("closed", e); };
    }

    // Tests the condition before running the loop, so one that already holds returns at once. The
    // last call to done() also catches a condition that came true in the final pass. The condition
    // is evaluated many times and may do work itself, as the peer wait in the exchange test does.
    static bool waitFor(const std::function<bool()>& done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // Matches the whole entry, error number included: "closed:10054" does not count as "closed:0".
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
        // The client can report success before the server object has accepted the connection,
        // hence the second wait. Pending connections are checked first because
        // waitForNewConnection would otherwise wait for a further one.
        if (!waitFor([&] { return has(log, "connected:0"); }) ||
            (!server.hasPendingConnections() && !server.waitForNewConnection(2000)))
            return nullptr;
        // The returned socket is a child of the server and is deleted with it, so callers must not
        // use it after the server is gone.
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
        // An empty name is reported through the callback as 11001, the host-not-found number, with
        // an empty result.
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
        QVERIFY(log.events.empty()); // never from inside the call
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
        // Lookup results come from the event loop, so the log would be empty right after the call
        // in any case. Running the loop gives a late result the chance to appear.
        Pump(200);
        QVERIFY(log.events.empty());
    }

    void refusedConnection()
    {
        // Listening briefly obtains a port number from the system; once the probe is closed
        // nothing listens there, so connecting to it is refused.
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
        // A refusal arrives as a connected event with a nonzero error, with neither an exception
        // nor a closed event beside it.
        QCOMPARE(log.events, std::vector<std::string>{"connected:10061"});
        QCOMPARE(s.State(), wsClosed);
        QCOMPARE(QString::fromStdString(SocketErrorDesc(10061)), QString("Connection refused"));
    }

    // Each row spoils one argument and keeps the other two valid, so the failure can only come
    // from that one. 70000 is above the highest port, 65535, and a host name is rejected because
    // Connect expects an address.
    void badConnectArguments_data()
    {
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("proto");
        QTest::newRow("unknown service") << "127.0.0.1"
                                         << "no-such-service"
                                         << "tcp";
        QTest::newRow("port out of range") << "127.0.0.1"
                                           << "70000"
                                           << "tcp";
        QTest::newRow("empty port") << "127.0.0.1"
                                    << ""
                                    << "tcp";
        QTest::newRow("not an address") << "mail.example"
                                        << "25"
                                        << "tcp";
        QTest::newRow("udp") << "127.0.0.1"
                             << "25"
                             << "udp";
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
        // Bad arguments throw from Connect itself, unlike a refused connection, which is reported
        // later through the callback.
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
            // The 17-byte greeting needs at least six reads, five of 3 bytes and one of 2.
            char buf[3]; // small reads: the event must come again for the rest
            const int n = sock->Receive(buf, sizeof buf);
            // Only a positive count may reach append, where a negative one would turn into a huge
            // length.
            if (n > 0)
                received.append(buf, n);
        };
        QTcpSocket* peer = connectTo(s, server, log);
        QVERIFY(peer);
        QCOMPARE(s.State(), wsConnected);
        // 26 is a valid port, so the exception comes from changing it while connected.
        QVERIFY_THROWS_EXCEPTION(ESocketException, s.SetPort("26"));

        peer->write("220 hello there\r\n");
        QVERIFY(waitFor([&] { return received == "220 hello there\r\n"; }));

        s.PutStringInSendBuffer("HELO ");
        Pump(50);
        QCOMPARE(peer->bytesAvailable(), 0); // queued, not sent
        // SendStr also sends what was queued before it, in order: the 5 bytes of "HELO " and then
        // 4 more make the 9 awaited below.
        s.SendStr("me\r\n");
        QVERIFY(waitFor([&] { return has(log, "sent:0"); }));
        // The sent event does not prove that the peer has read the bytes, so its side gets a wait
        // of its own.
        QVERIFY(waitFor([&] {
            peer->waitForReadyRead(10);
            return peer->bytesAvailable() >= 9;
        }));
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
        QVERIFY(!has(log, "closed:0")); // from the loop, not inside Close
        QVERIFY(waitFor([&] { return has(log, "closed:0"); }));
        QCOMPARE(s.State(), wsClosed);

        // Reusable; Abort reports the end before returning.
        log.events.clear();
        // The log had to be cleared first: connectTo waits for "connected:0", and the entry from
        // the first connection would satisfy it at once.
        peer = connectTo(s, server, log);
        QVERIFY(peer);
        s.Abort();
        // No loop runs between Abort and this check, so the event must have been logged inside the
        // call.
        QCOMPARE(log.events.back(), std::string("closed:0"));
        QCOMPARE(s.State(), wsClosed);
        // Lets any second close event arrive before the count is taken.
        Pump(100);
        QCOMPARE(std::count(log.events.begin(), log.events.end(), std::string("closed:0")), 1);
    }

    // Each row gives a Qt error, the Winsock number expected for it and the text for that number.
    // Rows that share a number therefore share a text, as "refused" and "proxy refused" do with
    // 10061.
    void errorMapping_data()
    {
        QTest::addColumn<int>("qtError");
        QTest::addColumn<int>("winsock");
        QTest::addColumn<QString>("description");
        using E = QAbstractSocket;
        QTest::newRow("refused") << int(E::ConnectionRefusedError) << 10061 << "Connection refused";
        QTest::newRow("closed by the peer") << int(E::RemoteHostClosedError) << 10054 << "Connection reset by peer";
        QTest::newRow("host not found") << int(E::HostNotFoundError) << 11001 << "Host not found";
        QTest::newRow("access") << int(E::SocketAccessError) << 10013 << "Permission denied";
        QTest::newRow("resources") << int(E::SocketResourceError) << 10055 << "No buffer space available";
        QTest::newRow("timed out") << int(E::SocketTimeoutError) << 10060 << "Connection timed out";
        QTest::newRow("datagram too large") << int(E::DatagramTooLargeError) << 10040 << "Message too long";
        QTest::newRow("network") << int(E::NetworkError) << 10050 << "Network is down";
        QTest::newRow("address in use") << int(E::AddressInUseError) << 10048 << "Address already in use";
        QTest::newRow("address not available")
            << int(E::SocketAddressNotAvailableError) << 10049 << "Cannot assign requested address";
        QTest::newRow("unsupported") << int(E::UnsupportedSocketOperationError) << 10045
                                     << "Operation not supported on socket";
        QTest::newRow("unfinished") << int(E::UnfinishedSocketOperationError) << 10036 << "Operation now in progress";
        QTest::newRow("operation") << int(E::OperationError) << 10022 << "Invalid argument";
        QTest::newRow("temporary") << int(E::TemporaryError) << 10035 << "Operation would block";
        QTest::newRow("unknown") << int(E::UnknownSocketError) << 10000 << "Unknown socket error";
        // Through a proxy: the number of the same failure without one.
        QTest::newRow("proxy refused") << int(E::ProxyConnectionRefusedError) << 10061 << "Connection refused";
        QTest::newRow("proxy closed") << int(E::ProxyConnectionClosedError) << 10054 << "Connection reset by peer";
        QTest::newRow("proxy timed out") << int(E::ProxyConnectionTimeoutError) << 10060 << "Connection timed out";
        QTest::newRow("proxy not found") << int(E::ProxyNotFoundError) << 11001 << "Host not found";
        QTest::newRow("proxy authentication")
            << int(E::ProxyAuthenticationRequiredError) << 10013 << "Permission denied";
    }

    void errorMapping()
    {
        QFETCH(int, qtError);
        QFETCH(int, winsock);
        QFETCH(QString, description);
        QCOMPARE(int(WinsockErrorFromQt(qtError)), winsock);
        // The text is looked up from the expected number, so this check does not depend on the
        // mapping above it.
        QCOMPARE(QString::fromStdString(SocketErrorDesc(winsock)), description);
    }

    void errorMappingCoversEveryValue()
    {
        // Every value Qt declares, present and future: a described number, the
        // catch-all only for the unknown error, and the direct failures (neither
        // through a proxy nor in TLS) each with a number of its own.
        const QMetaEnum values = QMetaEnum::fromType<QAbstractSocket::SocketError>();
        // Guards against an empty or cut-down enumeration, with which the loop would pass without
        // checking much.
        QVERIFY(values.keyCount() > 20);
        std::map<int, QString> direct;
        for (int i = 0; i < values.keyCount(); ++i) {
            const QString key = QString::fromLatin1(values.key(i));
            const int qtError = values.value(i);
            const int winsock = WinsockErrorFromQt(qtError);
            // This prefix marks a number without a description; the text for 10000, "Unknown
            // socket error", does not begin with it.
            QVERIFY2(!QString::fromStdString(SocketErrorDesc(winsock)).startsWith("Unknown error #"), qPrintable(key));
            // Works both ways: a known error may not fall back to 10000, and the unknown error may
            // not get any other number.
            QVERIFY2((winsock == 10000) == (qtError == QAbstractSocket::UnknownSocketError), qPrintable(key));
            // Proxy errors reuse the numbers of direct failures, so they would collide in the map.
            // The skip comes after the two checks above, which still apply to them.
            if (key.startsWith("Proxy") || key.startsWith("Ssl"))
                continue;
            // emplace leaves an existing entry alone, so on a clash "at" points to the earlier key
            // and the message can name both.
            const auto [at, added] = direct.emplace(winsock, key);
            QVERIFY2(added, qPrintable(key + " and " + at->second + " share " + QString::number(winsock)));
        }
        // Matches the 15 rows without a proxy in the table above, and shows that the skip did not
        // swallow the direct errors.
        QVERIFY(direct.size() >= 15);
    }

    // The name depends on the machine, so only its presence can be checked.
    void hostName() { QVERIFY(!LocalHostName().empty()); }
};

// Creates an application object, which the event loop behind the sockets and waits needs.
QTEST_MAIN(TestAsyncSocket)
#include "test_asyncsocket.moc"

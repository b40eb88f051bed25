#pragma once
// Ports of 127.0.0.1 for the tests and benchmarks.
#include <QHostAddress>
#include <QTcpServer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port that is free when asked for. A server started on it later may find it
// taken by then, and must be ready to try again on another one.
inline quint16 FreeLoopbackPort()
{
    QTcpServer Probe;
    Probe.listen(QHostAddress::LocalHost, 0);
    return Probe.serverPort();
}

// A port that refuses connections for as long as the object lives: bound but not
// listening, so that no other process can start listening on it meanwhile.
class TRefusingPort {
public:
    TRefusingPort()
    {
        FSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Length = sizeof Address;
        if (FSocket >= 0 && ::bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0 &&
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Length) == 0)
            FPort = ntohs(Address.sin_port);
    }
    ~TRefusingPort()
    {
        if (FSocket >= 0)
            ::close(FSocket);
    }
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;
    quint16 Port() const { return FPort; }

private:
    int FSocket = -1;
    quint16 FPort = 0;
};

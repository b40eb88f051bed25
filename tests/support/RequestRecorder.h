#pragma once
// Records what a protocol client reports (the end of each request, the lines it
// shows) and waits for the end of one request with the program's own wait.
#include "platform/EventWait.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

template <class TClient, class TRequest>
struct TRequestRecorder {
    std::vector<std::pair<TRequest, int>> Done;
    QStringList Display;

    void Attach(TClient& C)
    {
        C.OnRequestDone = [this](auto*, TRequest R, std::uint16_t E) { Done.emplace_back(R, E); };
        C.OnDisplay = [this](auto*, const std::string& M) { Display << QString::fromLatin1(M.c_str()); };
    }
    // Starts Request and returns its error once it has ended (-1: it never did).
    int Wait(const std::function<void()>& Request)
    {
        const std::size_t before = Done.size();
        Request();
        if (!WaitUntil([&] { return Done.size() > before; }, 20000))
            return -1;
        return Done.back().second;
    }
};

#pragma once
// A network game on loopback in one process: a host's server, its own client (player 0) and
// further clients (players 1, 2, ...), with recorders for what arrives on either side.

#include "engine/net/ClientMessageHandler.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerMessageHandler.h"
#include "engine/net/tests/NetTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zk::units::testing {

using Bytes = std::vector<uint8_t>;

// Keeps every message of one type that reaches a client, type byte included.
struct ClientRecorder : ClientMessageHandler {
    explicit ClientRecorder(uint8_t t) { type = t; }
    void HandleMessage(const uint8_t* payload, uint32_t size) override
    {
        Bytes m{type};
        m.insert(m.end(), payload, payload + size);
        messages.push_back(std::move(m));
    }
    std::vector<Bytes> messages;
};

// Keeps every message of one type that reaches the server, type byte included, with its sender.
struct ServerRecorder : ServerMessageHandler {
    explicit ServerRecorder(uint8_t t) { type = t; }
    void HandleMessage(int playerIndex, const uint8_t* payload, uint32_t size) override
    {
        Bytes m{type};
        m.insert(m.end(), payload, payload + size);
        messages.push_back(std::move(m));
        senders.push_back(playerIndex);
    }
    std::vector<Bytes> messages;
    std::vector<int> senders;
};

class Loopback {
public:
    // port is the session port value; every client but the first finds the host at 127.0.0.1.
    // A failed set-up leaves no clients, which the tests check first.
    Loopback(uint32_t port, int clientCount)
    {
        server = std::make_unique<NetServer>("Corvane II", "Session", port, 8);
        if (!server->IsRunning()) {
            ADD_FAILURE() << "no server on port " << port;
            return;
        }
        for (int i = 0; i < clientCount; ++i) {
            auto client = std::make_unique<NetClient>();
            client->EnumerateHosts("Corvane II", i == 0 ? "" : "127.0.0.1", port);
            NetClient* c = client.get();
            clients.push_back(std::move(client));
            // The host's own client takes the empty session; the others join it once found.
            const bool joined = i == 0 ? Poll([c] { return c->ConnectToFirstOpenHost(); })
                                       : Poll([c] {
                                             c->Lock();
                                             const bool found = !c->hosts.empty();
                                             c->Unlock();
                                             return found;
                                         }) && c->Connect(0);
            if (!joined) {
                ADD_FAILURE() << "client " << i << " did not connect";
                clients.clear();
                return;
            }
            c->SetPlayerInfo(SharedString(("P" + std::to_string(i)).c_str()), nullptr, 0);
        }
        // Everyone knows everyone, and the server has every id: the indices are settled.
        const bool settled = Poll([this, clientCount] {
            for (auto& c : clients) {
                MutexLock lock(c->mutex);
                if (c->players.size() != size_t(clientCount))
                    return false;
            }
            MutexLock lock(server->mutex);
            if (server->players.size() != size_t(clientCount))
                return false;
            for (const NetPlayerInfo& p : server->players)
                if (!p.hasId)
                    return false;
            return true;
        });
        if (!settled)
            ADD_FAILURE() << "the player tables did not settle";
    }
    ~Loopback()
    {
        clients.clear();
        server.reset();
    }

    void Pump()
    {
        server->Update();
        for (auto& c : clients)
            c->Update(0.01f);
    }
    bool Poll(const std::function<bool()>& done) { return nettest::PollUntil(done, [this] { Pump(); }, 8000); }

    std::unique_ptr<NetServer> server;
    std::vector<std::unique_ptr<NetClient>> clients;
};

} // namespace zk::units::testing

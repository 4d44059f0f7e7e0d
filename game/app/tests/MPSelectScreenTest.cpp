// The multiplayer select screen over real loopback sessions: the rows it shows for what the hosts
// answer, how rows close up and hand the focus on, which joins it refuses, hosting on a free and on
// a taken port, and the address edit that searches elsewhere.
#include "game/app/tests/PlayTestSupport.h"

#include "game/app/LobbyRecord.h"
#include "game/app/MultiplayerScreens.h"

#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/NetSession.h"
#include "engine/net/tests/NetTestUtil.h"
#include "engine/platform/EngineKeys.h"
#include "engine/ui/ItemHandler.h"
#include "engine/ui/LinkItem.h"
#include "engine/ui/MenuItem.h"
#include "port/net/Wire.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zk::app {
namespace {

using nettest::PollUntil;
using playtest::PlayRig;
using Bytes = std::vector<uint8_t>;

// Ports of this test binary only: 25500-25539.
constexpr uint32_t kBasePort = 25500;

Bytes Record(LobbyState state) {
    LobbyRecord r;
    r.kind = LobbyRecord::LobbyKind;
    r.mapKind = 1;
    r.timeLimit = 10;
    r.killLimit = 5;
    r.state = state;
    return r.Bytes();
}

// A session hosted on loopback whose search answer (and server data) is the given bytes.
std::unique_ptr<NetServer> HostSession(uint32_t port, const char* name, const Bytes& answer) {
    auto server = std::make_unique<NetServer>(SharedString("Corvane II"), SharedString(name), port, 8);
    EXPECT_TRUE(server->IsRunning());
    server->SetServerInfo(SharedString(name), answer.data(), static_cast<uint32_t>(answer.size()));
    return server;
}

std::string Str(const SharedString& s) { return std::string(s.View()); }

// "<milliseconds>ms" of a loopback round trip.
bool IsLatency(const std::string& text) {
    if (text.size() < 3 || text.substr(text.size() - 2) != "ms") return false;
    const std::string digits = text.substr(0, text.size() - 2);
    return digits.find_first_not_of("0123456789") == std::string::npos && std::stoul(digits) < 1000;
}

class SelectScreen : public ::testing::Test {
protected:
    void SetUp() override {
        savedPort_ = MPSelectScreen::sessionPort;
        savedTries_ = MPSelectScreen::hostTries;
        engine().Switch(&menus().mainMenu);
        // The menus' shared sounds are made once, by the first screen's initialisation thread;
        // the screens entered later find them.
        ASSERT_TRUE(PollUntil([&] { return !menus().mainMenu.IsInitRunning(); }));
    }
    void TearDown() override {
        // The clients go while the lobby's chat box, which may be registered with them, exists.
        lobby().netClient.reset();
        lobby().netServer.reset();
        select().client.reset();
        MPSelectScreen::sessionPort = savedPort_;
        MPSelectScreen::hostTries = savedTries_;
    }

    Engine& engine() { return *play.rig.engine; }
    MenuSystem& menus() { return play.Menus(); }
    MPSelectScreen& select() { return menus().mpSelect; }
    MPStartScreen& lobby() { return menus().mpStart; }
    SharedString Text(int key) { return engine().language.GetText(key); }

    // Opens the select screen searching on the port.
    void Open(uint32_t port) {
        MPSelectScreen::sessionPort = port;
        engine().Push(&select());
        ASSERT_EQ(engine().current, &select());
        ASSERT_NE(select().client, nullptr);
    }

    // One frame of the screen's update; frame numbers that are multiples of 100 leave the rows.
    void Frame(uint32_t frameNumber = 1) {
        engine().frameNumber = frameNumber;
        select().Update();
    }

    bool RowShown(int32_t i) {
        return PollUntil([&] { return select().Item(i)->IsEnabled(); }, [&] { Frame(); }, 8000);
    }

    // Waits for the row's status text (a session's changed answer comes with its next search).
    bool StatusShown(int32_t i, int key) {
        const SharedString text = Text(key);
        return PollUntil([&] { return select().Item(i)->textLines[1].text == text; }, [&] { Frame(); }, 8000);
    }

    // The row's label and its four columns.
    std::vector<std::string> Row(int32_t i) {
        MenuItem* row = select().Item(i);
        std::vector<std::string> texts{Str(row->label)};
        for (const MenuItem::TextLine& line : row->textLines) texts.push_back(Str(line.text));
        return texts;
    }

    // Fills the client's host list as its search would, with sessions that answer an open record.
    void FillHosts(int count) {
        NetClient& client = *select().client;
        client.Lock();
        client.hosts.clear();
        for (int i = 0; i < count; ++i) {
            NetHostInfo h;
            h.sessionName = SharedString(("S" + std::to_string(i)).c_str());
            h.hostName = SharedString(("10.0.0." + std::to_string(i)).c_str());
            h.responseData = Record(LobbyState::Open);
            h.players = i % 8;
            h.maxPlayers = 7;
            h.latency = static_cast<uint32_t>(10 + i);
            client.hosts.push_back(h);
        }
        client.Unlock();
    }

    PlayRig play;

private:
    uint32_t savedPort_ = 0;
    int32_t savedTries_ = 0;
};

// Each kind of answer gives its status text; only an open lobby can be joined, and joining hands
// this client (and no server) to the lobby.
TEST_F(SelectScreen, RowsShowEachAnswersStatusAndOnlyAnOpenLobbyIsJoined) {
    Bytes otherKind = Record(LobbyState::Open);
    otherKind[0] = 2;
    Bytes shortAnswer = Record(LobbyState::Open);
    shortAnswer.pop_back();
    struct Case {
        const char* what;
        Bytes answer;
        int status;
        bool joins;
    };
    const Case cases[] = {
        {"open", Record(LobbyState::Open), 3000, true},
        {"host ready", Record(LobbyState::HostReady), 3004, false},
        {"started", Record(LobbyState::Started), 3005, false},
        {"closed", Record(LobbyState::Closed), 3006, false},
        {"another kind", otherKind, 3007, false},
        {"15 bytes", shortAnswer, 3007, false},
        {"another program's answer", Bytes{'L', 'O', 'B', 'Y'}, 3007, false},
    };
    uint32_t port = kBasePort;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<NetServer> server = HostSession(port, c.what, c.answer);
        Open(port++);
        ASSERT_TRUE(RowShown(0));
        const std::vector<std::string> row = Row(0);
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[0], c.what);
        EXPECT_EQ(row[1], "127.0.0.1");
        EXPECT_EQ(row[2], Str(Text(c.status)));
        EXPECT_EQ(row[3], "0/8");  // nobody joined yet, room for eight
        EXPECT_TRUE(IsLatency(row[4])) << row[4];
        EXPECT_FALSE(select().Item(1)->IsEnabled());

        std::shared_ptr<NetClient> client = select().client;
        ASSERT_TRUE(select().FocusIndex(0));
        select().Item(0)->Activate(ActivateKeyboard);
        if (c.joins) {
            ASSERT_EQ(engine().current, &lobby());
            EXPECT_EQ(lobby().netClient, client);
            EXPECT_EQ(lobby().netServer, nullptr);
            EXPECT_TRUE(client->connected);
            engine().Pop();  // back on the select screen, which makes a new client
            EXPECT_NE(select().client, client);
            lobby().netClient.reset();
            lobby().netServer.reset();
        } else {
            EXPECT_EQ(engine().current, &select());
            EXPECT_EQ(lobby().netClient, nullptr);
            EXPECT_FALSE(client->connected);
        }
        engine().Pop();
        ASSERT_EQ(engine().current, &menus().mainMenu);
    }
}

// More than sixteen sessions: sixteen rows, the header untouched; rows change only on frames whose
// number is not a multiple of 100, and an entry without an answer leaves its row as it was.
TEST_F(SelectScreen, ShowsTheFirstSixteenSessionsAndKeepsTheHeader) {
    Open(kBasePort + 20);  // nobody hosts here: the list is the test's
    FillHosts(20);
    Frame(100);
    EXPECT_FALSE(select().Item(0)->IsEnabled()) << "frame 100 leaves the rows";
    Frame(101);
    for (int32_t i = 0; i < MPSelectScreen::Rows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(select().Item(i)->IsEnabled());
        const std::string n = std::to_string(i);
        EXPECT_EQ(Row(i), (std::vector<std::string>{"S" + n, "10.0.0." + n, Str(Text(3000)),
                                                    std::to_string(i % 8) + "/7", std::to_string(10 + i) + "ms"}));
    }
    MenuItem* header = select().Item(MPSelectScreen::HeaderItem);
    EXPECT_EQ(header->label, Text(200));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(header->textLines[static_cast<size_t>(c)].text, Text(201 + c));
    EXPECT_EQ(select().Item(MPSelectScreen::HostItem)->label, Text(205));

    // Session 3 answers nothing now under a new name: its row stays as it was.
    select().client->Lock();
    select().client->hosts[3].responseData.clear();
    select().client->hosts[3].sessionName = SharedString("renamed");
    select().client->Unlock();
    Frame();
    EXPECT_EQ(Row(3)[0], "S3");
    EXPECT_TRUE(select().Item(3)->IsEnabled());
}

// A session not heard from for 15 s goes: the rows below close up, and the row that empties under
// the focus hands it to the next item that takes it (the host button below the disabled rows).
TEST_F(SelectScreen, AVanishedSessionClosesUpAndAnEmptiedFocusedRowHandsTheFocusOn) {
    Open(kBasePort + 21);
    FillHosts(3);
    Frame();
    ASSERT_TRUE(select().FocusIndex(2));
    select().client->Lock();
    select().client->hosts[1].age = NetClient::kHostTimeout - 0.01f;
    select().client->Unlock();
    Frame();  // the frame time (0.02 s) takes session 1 past the limit
    EXPECT_EQ(Row(0)[0], "S0");
    EXPECT_EQ(Row(1)[0], "S2");
    EXPECT_EQ(Row(1)[1], "10.0.0.2");
    EXPECT_EQ(Row(2), (std::vector<std::string>{"", "", "", "", ""}));
    EXPECT_FALSE(select().Item(2)->IsEnabled());
    EXPECT_FALSE(select().Item(2)->IsFocused());
    EXPECT_EQ(select().focus, MPSelectScreen::HostItem);
    EXPECT_TRUE(select().Item(MPSelectScreen::HostItem)->IsFocused());

    // All gone: every row empty and disabled; the focus stays where it was.
    select().client->Lock();
    select().client->hosts.clear();
    select().client->Unlock();
    Frame();
    for (int32_t i = 0; i < MPSelectScreen::Rows; ++i) EXPECT_FALSE(select().Item(i)->IsEnabled()) << i;
    EXPECT_EQ(select().focus, MPSelectScreen::HostItem);
}

// Left and Right move the focus like Up and Down.
TEST_F(SelectScreen, LeftAndRightMoveTheFocus) {
    Open(kBasePort + 22);
    FillHosts(2);
    Frame();
    ASSERT_TRUE(select().FocusIndex(0));
    select().fade = 0.0f;
    auto press = [&](int key) {
        play.keys.pressed = {key};
        select().HandleInput();
        play.keys.pressed.clear();
    };
    press(Key::Right);
    EXPECT_EQ(select().focus, 1);
    press(Key::Right);
    EXPECT_EQ(select().focus, MPSelectScreen::HostItem);  // past the empty rows and the header
    press(Key::Left);
    EXPECT_EQ(select().focus, 1);
}

// A join goes only to a focused row of a listed session: nothing focused, a row or item past the
// host list, or a session whose answer is not an open lobby are refused, though the session
// itself would take the player.
TEST_F(SelectScreen, JoinIsRefusedWithoutAFocusedListedSession) {
    const uint32_t port = kBasePort + 10;
    std::unique_ptr<NetServer> server = HostSession(port, "Open", Record(LobbyState::Open));
    Open(port);
    ASSERT_TRUE(RowShown(0));
    std::shared_ptr<NetClient> client = select().client;

    select().SetFocus(-1);
    select().Join();
    EXPECT_EQ(engine().current, &select());

    select().focus = 1;  // a row past the list
    select().Join();
    EXPECT_EQ(engine().current, &select());
    select().focus = -1;

    ASSERT_TRUE(select().FocusIndex(MPSelectScreen::HostItem));
    select().Join();
    EXPECT_EQ(engine().current, &select());

    // The session now answers a record that does not parse (a map kind of 3).
    Bytes badMap = Record(LobbyState::Open);
    badMap[8] = 3;
    server->SetServerInfo(SharedString("Open"), badMap.data(), static_cast<uint32_t>(badMap.size()));
    ASSERT_TRUE(StatusShown(0, 3007));
    ASSERT_TRUE(select().FocusIndex(0));
    select().Join();
    EXPECT_EQ(engine().current, &select());
    EXPECT_FALSE(client->connected);
    EXPECT_EQ(lobby().netClient, nullptr);

    // Open again: joined.
    const Bytes open = Record(LobbyState::Open);
    server->SetServerInfo(SharedString("Open"), open.data(), static_cast<uint32_t>(open.size()));
    ASSERT_TRUE(StatusShown(0, 3000));
    select().Join();
    ASSERT_EQ(engine().current, &lobby());
    EXPECT_EQ(lobby().netClient, client);
    EXPECT_TRUE(client->connected);
}

// Hosting on a free port: the lobby gets the new server and this client, joined to it; the resume
// item is disabled.
TEST_F(SelectScreen, HostOnAFreePortOpensTheLobbyWithServerAndClient) {
    menus().resumeItem->SetEnabled(true);
    Open(kBasePort + 30);
    std::shared_ptr<NetClient> client = select().client;
    select().Item(MPSelectScreen::HostItem)->Activate(ActivateKeyboard);
    EXPECT_FALSE(menus().resumeItem->IsEnabled());
    ASSERT_EQ(engine().current, &lobby());
    EXPECT_EQ(lobby().netClient, client);
    EXPECT_EQ(select().client, nullptr) << "the lobby owns the session's client";
    EXPECT_TRUE(select().notice.IsEmpty());
    ASSERT_NE(lobby().netServer, nullptr);
    EXPECT_TRUE(lobby().netServer->IsRunning());
    EXPECT_TRUE(client->connected);
    EXPECT_EQ(client->localId, 0u);  // the first to join the new session
    ASSERT_TRUE(PollUntil(
        [&] {
            MutexLock lock(lobby().netServer->mutex);
            return lobby().netServer->players.size() == 1;
        },
        [&] { lobby().netServer->Update(); }));
}

// Another socket holds the port: no session can be made, the tries run out, and the screen stays
// with nothing handed to the lobby.
TEST_F(SelectScreen, HostGivesUpWhenThePortIsTaken) {
    const uint32_t port = kBasePort + 31;
    const int blocker = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(blocker, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    at.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(blocker, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);

    MPSelectScreen::hostTries = 3;
    Open(port);
    std::shared_ptr<NetClient> client = select().client;
    select().Host();
    EXPECT_EQ(engine().current, &select());
    EXPECT_EQ(lobby().netClient, nullptr);
    EXPECT_EQ(lobby().netServer, nullptr);
    EXPECT_FALSE(client->connected);
    EXPECT_EQ(select().client, client);
    EXPECT_EQ(select().notice, Text(MPSelectScreen::HostFailedText)) << "the player is told";
    ::close(blocker);
}

// Another copy of the game already hosts an open session on the port: hosting fails at once, and
// our client must not end up in that other session with a server that never started.
TEST_F(SelectScreen, HostDoesNotJoinAnotherProgramsSessionOnItsPort) {
    const uint32_t port = kBasePort + 32;
    std::unique_ptr<NetServer> other = HostSession(port, "Other", Record(LobbyState::Open));
    ASSERT_TRUE(other->IsRunning());
    MPSelectScreen::hostTries = 3;
    Open(port);
    std::shared_ptr<NetClient> client = select().client;
    select().Host();
    EXPECT_EQ(engine().current, &select());
    EXPECT_EQ(lobby().netClient, nullptr);
    EXPECT_EQ(lobby().netServer, nullptr);
    EXPECT_FALSE(client->connected);
    EXPECT_EQ(select().notice, Text(MPSelectScreen::HostFailedText)) << "the player is told";
}

// A match left beneath the menus by Escape still holds its session: the host button closes it
// (the match can no longer be resumed), so that the new session gets the port.
TEST_F(SelectScreen, TheHostButtonClosesAMatchLeftBeneathTheMenus) {
    const uint32_t port = kBasePort + 33;
    // This session is meant to open: the program's own patience (ten seconds of tries), which a
    // busy machine may need before the new session answers; it ends at the first answer.
    Open(port);
    auto left = std::make_shared<NetServer>(SharedString("Corvane II"), SharedString("Left"), port, 8);
    ASSERT_TRUE(left->IsRunning());
    const std::weak_ptr<NetServer> weak = left;
    menus().gameScreen->netServer = std::move(left);
    select().Item(MPSelectScreen::HostItem)->Activate(ActivateKeyboard);
    EXPECT_TRUE(weak.expired()) << "the left match's server lives on";
    EXPECT_EQ(menus().gameScreen->netServer, nullptr);
    ASSERT_EQ(engine().current, &lobby()) << "no new session: " << Str(select().notice);
    ASSERT_NE(lobby().netServer, nullptr);
    EXPECT_TRUE(lobby().netServer->IsRunning());
}

// Answers host searches from one address only, as a host on another machine would.
class Responder {
public:
    Responder(const char* address, uint32_t port, std::string name, Bytes answer)
        : name_(std::move(name)), answer_(std::move(answer)) {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &at.sin_addr);
        at.sin_port = htons(static_cast<uint16_t>(port));
        bound = ::bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
        timeval wait{0, 20000};
        ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        thread_ = std::thread([this] { Run(); });
    }
    ~Responder() {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;

    bool bound = false;

private:
    void Run() {
        while (!stop_) {
            uint8_t buffer[1500];
            sockaddr_in from{};
            socklen_t fromSize = sizeof from;
            const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromSize);
            if (n <= 0) continue;
            const auto query = port::net::wire::DecodeQuery(std::span(buffer, static_cast<size_t>(n)));
            if (!query) continue;
            port::net::wire::Reply reply;
            reply.guid = query->guid;
            reply.token = query->token;
            reply.session.name = name_;
            reply.session.maxPlayers = 9;
            reply.session.currentPlayers = 2;
            reply.responseData = answer_;
            const Bytes out = port::net::wire::EncodeReply(reply);
            ::sendto(socket_, out.data(), out.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromSize);
        }
    }

    std::string name_;
    Bytes answer_;
    int socket_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Editing the server address stores it and searches there at once.
TEST_F(SelectScreen, TheAddressEditSearchesAtTheNewAddress) {
    const uint32_t port = kBasePort + 35;
    Responder elsewhere("127.0.0.3", port, "Far", Record(LobbyState::Started));
    ASSERT_TRUE(elsewhere.bound);
    Open(port);
    const ItemValue typed(SharedString("127.0.0.3"));
    ServerAddressSetting::Instance().OnChange(&typed);
    EXPECT_EQ(ServerAddressSetting::Instance().Get(), SharedString("127.0.0.3"));
    ASSERT_TRUE(RowShown(0));
    const std::vector<std::string> row = Row(0);
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.end() - 1),
              (std::vector<std::string>{"Far", "127.0.0.3", Str(Text(3005)), "1/8"}));
    EXPECT_TRUE(IsLatency(row.back())) << row.back();
}

}  // namespace
}  // namespace zk::app

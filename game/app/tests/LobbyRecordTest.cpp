// The host's lobby record and a member's player data: their bytes, and what a peer's bytes must
// hold to be taken.
#include "game/app/LobbyRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zk::app {
namespace {

using Bytes = std::vector<uint8_t>;

// A lobby as the host publishes it on entry: open, map 2, time limit 30, kill limit 50.
LobbyRecord Entered() {
    // The game mode and state are left at their defaults, and the expected bytes below hold 0 for
    // both, so a changed default in the record breaks these tests.
    LobbyRecord r;
    r.kind = LobbyRecord::LobbyKind;
    r.mapKind = 2;
    r.timeLimit = 30;
    r.killLimit = 50;
    return r;
}

// Offsets used by the cases below: kind in bytes 0-3, game mode in 4-7, map in 8-11, each low byte
// first, then single bytes for the time limit (12), kill limit (13) and state (14), and a zero at
// 15.
Bytes EnteredBytes() { return {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 30, 50, 0, 0}; }

// The record that fails to parse must leave the output as it was.
LobbyRecord Marker() {
    LobbyRecord r;
    // Each field differs from what Entered() holds, so a parser that stored even one field before
    // refusing the record would be caught by Same().
    r.kind = 77;
    r.gameMode = 5;
    r.mapKind = 9;
    r.timeLimit = 99;
    r.killLimit = 98;
    r.state = LobbyState::Closed;
    return r;
}

bool Same(const LobbyRecord& a, const LobbyRecord& b) {
    // Fields are compared one by one, so a field added to the record must be added here too, or a
    // partial write to it goes unnoticed.
    return a.kind == b.kind && a.gameMode == b.gameMode && a.mapKind == b.mapKind && a.timeLimit == b.timeLimit &&
           a.killLimit == b.killLimit && a.state == b.state;
}

TEST(LobbyRecord, WritesKindModeMapLimitsStateAndAZeroByteLittleEndian) {
    EXPECT_EQ(Entered().Bytes(), EnteredBytes());

    LobbyRecord started = Entered();
    started.mapKind = 1;
    started.timeLimit = 7;
    started.killLimit = 3;
    started.state = LobbyState::Started;
    EXPECT_EQ(started.Bytes(), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 7, 3, 2, 0}));

    // Every byte of a wide field lands in its place.
    LobbyRecord wide;
    // The eight bytes of kind and mode are all different, so a swapped order shows: 0x04030201
    // must come out as 1, 2, 3, 4.
    wide.kind = 0x04030201u;
    wide.gameMode = 0x08070605;
    // A negative value checks the sign bytes: -2 is 0xFFFFFFFE, written as FE FF FF FF.
    wide.mapKind = -2;
    wide.state = LobbyState::HostReady;
    EXPECT_EQ(wide.Bytes(), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0}));
}

// One field at a time, at and past each end of its range, in the published bytes.
TEST(LobbyRecord, ParseTakesOnlySixteenBytesOfALobbyWithEveryFieldInRange) {
    struct Case {
        std::string what;
        size_t at;      // byte changed (ignored when resize)
        uint8_t value;
        bool takes;
    };
    // The high-byte rows catch a parser that looks only at the low byte: a 1 in byte 3 makes the
    // kind 0x01000001. Setting byte 7 to 0x80 or byte 11 to 0xFF sets the sign bit. The upper
    // ends, map 2, time 30 and kill 50, are in the unchanged bytes, which are parsed at the end of
    // the test.
    const Case cases[] = {
        {"kind 0", 0, 0, false},
        {"kind 2", 0, 2, false},
        {"kind 1 with a high byte", 3, 1, false},
        {"mode 1", 4, 1, false},
        {"mode negative", 7, 0x80, false},
        {"map 0", 8, 0, true},
        {"map 3", 8, 3, false},
        {"map with a high byte", 11, 1, false},
        {"map negative", 11, 0xFF, false},
        {"time 0", 12, 0, true},
        {"time 31", 12, 31, false},
        {"time 255", 12, 255, false},
        {"kill 0", 13, 0, true},
        {"kill 51", 13, 51, false},
        {"kill 255", 13, 255, false},
        {"state host ready", 14, 1, true},
        {"state started", 14, 2, true},
        {"state closed", 14, 3, true},
        {"state 4", 14, 4, false},
        {"state 255", 14, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = EnteredBytes();
        // The rest of the record stays valid, so only the changed field can decide the result.
        bytes[c.at] = c.value;
        LobbyRecord out = Marker();
        ASSERT_EQ(ParseLobbyRecord(bytes, &out), c.takes);
        if (c.takes) {
            // Writing the parsed record back must give the same bytes, which shows that each field
            // was read from its own place.
            EXPECT_EQ(out.Bytes(), bytes);
        } else {
            EXPECT_TRUE(Same(out, Marker()));
        }
    }

    // Lengths: only exactly 16.
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{17}, size_t{32}}) {
        SCOPED_TRACE(size);
        Bytes bytes = EnteredBytes();
        // Longer sizes keep the valid record in front and add zeros, so only the length can be the
        // reason for refusing them.
        bytes.resize(size, 0);
        LobbyRecord out = Marker();
        EXPECT_FALSE(ParseLobbyRecord(bytes, &out));
        EXPECT_TRUE(Same(out, Marker()));
    }

    LobbyRecord out = Marker();
    ASSERT_TRUE(ParseLobbyRecord(EnteredBytes(), &out));
    EXPECT_TRUE(Same(out, Entered()));
    EXPECT_TRUE(ParseLobbyRecord(EnteredBytes(), nullptr));  // a check alone
}

// A search answer's status text and whether the session takes new players.
TEST(LobbyRecord, SessionStatusAndJoinability) {
    struct Case {
        std::string what;
        Bytes data;
        int32_t status;
        bool joinable;
    };
    auto withState = [](uint8_t state) {
        Bytes b = EnteredBytes();
        b[14] = state;
        return b;
    };
    Bytes otherKind = EnteredBytes();
    otherKind[0] = 2;
    Bytes badMap = EnteredBytes();
    badMap[8] = 3;
    Bytes shortAnswer = EnteredBytes();
    shortAnswer.pop_back();
    Bytes longAnswer = EnteredBytes();
    longAnswer.push_back(0);
    // An open lobby answers with its game mode, 0 here; states 1, 2 and 3 give 4, 5 and 6.
    // Whatever the record parser would refuse gives 7, and only the open lobby is joinable.
    const Case cases[] = {
        {"open: the game mode", EnteredBytes(), 0, true},
        {"host ready", withState(1), 4, false},
        {"started", withState(2), 5, false},
        {"closed", withState(3), 6, false},
        {"another kind", otherKind, 7, false},
        {"a field out of range", badMap, 7, false},
        {"state out of range", withState(4), 7, false},
        {"15 bytes", shortAnswer, 7, false},
        {"17 bytes", longAnswer, 7, false},
        {"nothing", Bytes{}, 7, false},
        {"another program's answer", Bytes{'L', 'O', 'B', 'Y'}, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SessionStatus(c.data), c.status);
        EXPECT_EQ(IsJoinable(c.data), c.joinable);
    }
}

TEST(LobbyPlayerData, WritesProfileReadyAndThreeZeroBytes) {
    LobbyPlayerData d;
    d.profile = 2;
    d.ready = 1;
    EXPECT_EQ(d.Bytes(), (Bytes{2, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(LobbyPlayerData{}.Bytes(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(LobbyPlayerData, ParseTakesOnlyEightBytesWithAKnownProfileAndAReadyFlag) {
    struct Case {
        std::string what;
        Bytes data;
        bool takes;
        uint32_t profile;
        uint8_t ready;
    };
    // The last two columns are read only for rows that are taken. The profile is four bytes wide,
    // so {1, 0, 0, 1} is 0x01000001, not profile 1.
    const Case cases[] = {
        {"profile 0, not ready", {0, 0, 0, 0, 0, 0, 0, 0}, true, 0, 0},
        {"profile 1, ready", {1, 0, 0, 0, 1, 0, 0, 0}, true, 1, 1},
        {"profile 2, ready", {2, 0, 0, 0, 1, 0, 0, 0}, true, 2, 1},
        {"profile 3", {3, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0},
        {"profile with a high byte", {1, 0, 0, 1, 0, 0, 0, 0}, false, 0, 0},
        {"profile -1", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, false, 0, 0},
        {"ready 2", {0, 0, 0, 0, 2, 0, 0, 0}, false, 0, 0},
        {"ready 255", {0, 0, 0, 0, 255, 0, 0, 0}, false, 0, 0},
        {"7 bytes", {1, 0, 0, 0, 1, 0, 0}, false, 0, 0},
        {"9 bytes", {1, 0, 0, 0, 1, 0, 0, 0, 0}, false, 0, 0},
        {"4 bytes (an id alone)", {1, 0, 0, 0}, false, 0, 0},
        {"nothing", {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LobbyPlayerData out;
        // Neither 7 nor 9 is a value the parser accepts, so finding them afterwards proves that a
        // refused parse wrote nothing.
        out.profile = 7;
        out.ready = 9;
        ASSERT_EQ(ParseLobbyPlayerData(c.data, &out), c.takes);
        if (c.takes) {
            EXPECT_EQ(out.profile, c.profile);
            EXPECT_EQ(out.ready, c.ready);
            EXPECT_EQ(out.Bytes(), c.data);
        } else {
            EXPECT_EQ(out.profile, 7u);
            EXPECT_EQ(out.ready, 9);
        }
    }
}

}  // namespace
}  // namespace zk::app

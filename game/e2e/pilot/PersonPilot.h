#pragma once

// A test pilot with a person's limits, built apart from the game: it sees the game only through
// the records of what was drawn (ScreenRecord.h), each a fifth of a second old by the time it
// comes, and acts only through the hands (the mouse, its buttons, a few keys). It flies frames
// of 1/30 s, all of them, and answers anything new no sooner than its reaction time, which the
// seed draws between half a second and 0.8 s, so that each seed is another person.
//
// It knows what a player learns before a sortie: the briefing's aims, what the HUD's figures and
// the radar's colours mean, the scope's scale, and how big a fighter, a ship or a building is.
// Everything about where it and the others are it works out from the records: its own place is
// always the centre of the scope, its attitude the arrow's and the horizon's, the others'
// places their blips and what the picture shows of them, ranges from their size on the screen,
// paces from how they moved from one record to the next.
#include "../sight/ScreenRecord.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace zk::pilot {

// A place relative to the aircraft as the last record showed it: x along the scope's right, z
// along its up, y the height in the altitude scale's units.
struct V3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    V3() = default;
    V3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    V3 operator+(const V3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    V3 operator-(const V3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    V3 operator*(float s) const { return {x * s, y * s, z * s}; }
    float Dot(const V3& o) const { return x * o.x + y * o.y + z * o.z; }
};

class PersonPilot {
public:
    explicit PersonPilot(sight::Cockpit& cockpit);

    static constexpr int PerSecond = 30;
    // Frames between something new on the screen and the hands' answer: 0.5 to 0.8 s, by seed.
    int Reaction() const { return reaction_; }

    // The first seconds, hands off the controls.
    void HandsOff(int frames = 10 * PerSecond);
    // The throttle to a figure (the digit key).
    void Throttle(int figure);
    // Level on until the end screen comes (or the frames run out).
    void OnToTheEnd(int frames = 30 * PerSecond);

    // The missions, as their briefings ask. True when the pilot believes it did what was asked.
    bool AirPatrol();
    bool Escort();
    bool HarbourRaid();
    bool CoastalWatch();
    bool Reconnaissance();
    bool VillageStrike();

    int Flares() const { return flares_; }
    int64_t Frames() const { return frame_; }
    bool InPlay() const { return Now().inPlay; }

private:
    // ---- what the screen showed ------------------------------------------------------------
    const sight::Record& Now() const;
    const sight::Record& Back(int frames) const;
    float Altitude() const { return Now().altitude; }
    // How fast the altitude scale runs down, a second, over the last reaction time it showed.
    float Sink() const;
    bool LockShown() const;
    bool MissileWarningShown() const;
    // The highest ground the picture shows ahead; the last seen when it shows none.
    float GroundSeen();
    V3 At() const { return {0.0f, Altitude(), 0.0f}; }
    static float Flat(const V3& a, const V3& b);

    // The aircraft's axes as the last record showed them.
    struct Axes {
        V3 nose, right, up, level;  // level: the heading over the ground
    };
    Axes Attitude(const sight::Record& r) const;
    struct Bearing {
        float right = 0.0f, up = 0.0f, distance = 0.0f;
    };
    Bearing BearingOf(const V3& point) const;

    // A blip's place: on the scope's plane at the aircraft's height.
    V3 BlipAt(const sight::Blip& b) const;
    static float BlipFlat(const sight::Blip& b, const sight::Record& r);
    // A thing in the picture: along its line from the nose, at the range its size gives.
    V3 SeenAt(const sight::Shown& s, const sight::Record& r) const;
    float SizeOf(const sight::Shown& s) const;
    float JudgedRange(const sight::Shown& s, const sight::Record& r) const;
    // Its angles from the nose, as the screen shows them.
    Bearing ScreenBearing(const sight::Shown& s, const sight::Record& r) const;

    // ---- the hands ------------------------------------------------------------------------
    // One frame towards the point, the trigger held when `guns`; a flare a reaction time after
    // the missile-lock warning, and each reaction time while it sounds.
    void Fly(const V3& aim, bool guns = false, float gain = 2.0f);
    // As Fly, with the nose's angles to go given.
    void FlyBearing(Bearing b, bool guns, float gain);
    void Steer(Bearing b, float gain);
    // One frame of a firm pull, the wings levelled: out of a dive.
    void PullUp(bool guns);
    // The selected weapon for one frame, then the panel watched: true when its count went down.
    bool FireAt(const V3& aim);
    void Press(sight::Key key, const V3& aim);
    void Notice();
    V3 Level(float height) const;
    V3 AheadAt(float ahead, float height) const;
    V3 Toward(const V3& point, float height) const;
    void NextFrame();

    // ---- following a thing --------------------------------------------------------------
    // A blip followed from record to record by where it was and how it went: no blip has a name.
    struct Track {
        sight::BlipLook look = sight::BlipLook::Red;
        bool found = false;
        V3 at;           // its blip's place in the last record
        V3 pace;         // its blip's way a frame, as the last records moved it
        // In the picture: the thing that lies along its blip's line.
        bool seen = false;
        int64_t seenSince = -1000;  // the frame it came into sight
        int64_t lastSeen = -1000;
        V3 seenAt;        // where the picture puts it
        V3 seenPace;      // its way a frame, as the picture moved it
        Bearing screen;   // its angles from the nose on the screen
        Bearing screenPace;  // how they changed a frame
        float across = 0.0f;  // the angle it spans on the screen, up and down
        float seenHeight = 0.0f;
        bool everSeen = false;
    };
    // A track begun on a blip of the newest record.
    Track TrackOn(const sight::Blip& b) const;
    // Follows the track into the newest record; false when its blip is gone.
    bool Follow(Track& t, const std::vector<std::string>& shapes, const std::string& notType = "");
    // The place to steer at: seen, led by its pace over the delay; else its blip.
    V3 TrackAt(const Track& t) const;
    bool SeenNow(const Track& t) const { return t.seen && frame_ - t.seenSince >= reaction_; }
    // Its angles from the nose by now: as the screen showed them, on by how they went.
    Bearing ScreenNow(const Track& t) const;
    // The ground's height the picture shows at that distance along the heading; NaN if none.
    float GroundAt(float flat) const;

    std::vector<const sight::Blip*> Blips(sight::BlipLook look) const;
    const sight::Blip* Nearest(sight::BlipLook look, const V3& to) const;

    bool WaitForRed(int frames, Track& out, Track* friendly);
    bool AirFight(Track& prey, int frames, float cruise, float floor, Track* friendly);
    // Gun runs at a target whose blip `t` follows, until its blip is gone, each begun `out` from
    // it on the side `from` (a flat direction from the target; the south by default).
    bool GunRuns(Track& t, const std::vector<std::string>& shapes, float size, int passes,
                 const std::function<void(const Bearing&, const V3&)>& fire, float above = 2500.0f,
                 float out = 9000.0f, float slope = 0.36f, float clear = 400.0f, V3 from = V3(0.0f, 0.0f, -1.0f));
    // One target on the ground by guided rockets, from afar and from the side `from`: in, the nose
    // on it until the lock text shows, the rocket, away; again while it stands. True once a mark
    // has gone from the radar; false with no guided rocket left on the panel.
    bool GuidedRockets(Track& t, const V3& from);
    // The flat direction away from the defences the radar shows round a place.
    V3 AwayFromDefences(const V3& place, float within) const;
    bool GroundTargets(const std::vector<std::string>& types);

    void Say(const char* format, ...) const;

    sight::Cockpit& cockpit_;
    std::deque<sight::Record> records_;
    int reaction_ = 15;
    int64_t frame_ = 0;
    // Where the hand has pushed the stick (it feels its own hand), and the motion pushed last.
    float handX_ = 0.0f, handY_ = 0.0f;
    Bearing lastBearing_;
    float rateRight_ = 0.0f, rateUp_ = 0.0f, sumRight_ = 0.0f, sumUp_ = 0.0f;
    bool haveLast_ = false;
    // Aiming a seeker: the hand takes out the smallest errors too.
    bool fine_ = false;
    bool gunsHeld_ = false;
    int flares_ = 0;
    int64_t lastFlare_ = -1000;
    int64_t lastShot_ = -1000;
    int64_t lockSince_ = -1000;   // the frame the newest lock text came up
    int64_t warningSince_ = -1000;
    // An area's sphere, as big as a player sees the one the mission starts in.
    float areaRadius_ = 1500.0f;
    float groundSeen_ = 0.0f;
    // The altitude scale's reading when the mission began.
    float startAltitude_ = 0.0f;
};

}  // namespace zk::pilot

#pragma once

// What one frame of the game showed its player, and the hands the player answers with. This is
// all a test pilot built against it can know: no game type, no place in the world and no name of
// anything, only what was drawn (pixels on the screen, the HUD's figures and texts, the radar's
// blips) and what was heard. Whoever fills it in reads the game; whoever reads it cannot.
#include <cstdint>
#include <string>
#include <vector>

namespace zk::sight {

// A blip on the radar scope, by the image drawn for it.
enum class BlipLook : uint8_t {
    Red,        // a foe's aircraft inside the scope
    Green,      // a friend's aircraft inside the scope
    RedShip,    // a foe's ship inside the scope
    GreenShip,  // a friend's ship inside the scope
    Defence,    // a ground defence inside the scope (the land map)
    Rim,        // anything beyond the scope's reach: the same grey dot on the rim for all
    // A mission's mark, inside the scope or on its rim: a target on the ground, the place a
    // photograph is to be taken, an area to fly to, a thing to hit. All are drawn with the same
    // image: which is which, the briefing tells.
    Mark,
};

struct Blip {
    BlipLook look = BlipLook::Rim;
    // Where it was drawn, in whole pixels from the scope's centre: right and up. The scope is
    // drawn north up, and `Record::radarPixel` world units to a pixel.
    int32_t right = 0;
    int32_t up = 0;
};

// A thing drawn in the picture, as the rectangle it covers on the screen (pixels, from the top
// left, y down), and the shape it is drawn with, which a player tells apart by sight: "fighter"
// (of its type), "ship", or the building's, defence's or marker's own.
struct Shown {
    std::string shape;
    std::string type;  // a fighter's or ship's type as drawn; a building's kind
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

struct Record {
    // The frame this was drawn in, counted from the first record.
    int64_t frame = 0;
    // The cockpit is drawn: the mission plays, and has not ended.
    bool inPlay = false;

    // The screen.
    int32_t width = 0;
    int32_t height = 0;
    // Pixels a radian spans at the picture's centre.
    float pixelsPerRadian = 1.0f;
    // Where the nose points on the screen: the aim mark.
    float aimX = 0.0f;
    float aimY = 0.0f;

    // The aircraft's attitude as the picture and the HUD show it: the heading the radar's arrow
    // points (radians clockwise from the scope's up), the nose above the picture's horizon
    // (radians), and the turn of the HUD's horizon (radians, the right wing down positive).
    float heading = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;

    // The HUD's figures: the altitude scale's reading in world units, in its steps of 12; the
    // health and throttle bars (0 to 1); the selected weapon (0 to 3), its count on the panel,
    // and the gun's rounds.
    float altitude = 0.0f;
    float health = 0.0f;
    float throttle = 0.0f;
    int32_t weapon = 0;
    int32_t count = 0;
    int32_t rounds = 0;

    // The HUD's texts and warnings: the seeker's "Target locked" (as against "Target lost"), the
    // missile-lock warning (its tone heard), the low-altitude warning.
    bool locked = false;
    bool missileWarning = false;
    bool tooLow = false;

    // The radar as drawn, and the world units a pixel of it spans.
    float radarPixel = 300.0f;
    int32_t radarRadius = 50;
    std::vector<Blip> radar;

    // The things in the picture: in front, in the view's reach, covering a pixel or more, and
    // neither the ground nor a cloud as drawn between.
    std::vector<Shown> seen;

    // The ground as the picture shows it along the heading, every `groundStep` from under the
    // aircraft on: its height in the altitude's units where the picture shows that ground, NaN
    // where it does not (out of the picture, or behind a hill or a cloud). Over the sea, the
    // sea's surface.
    float groundStep = 100.0f;
    std::vector<float> groundAhead;
};

// The hands: the mouse (motion in counts, the two buttons) and the keys a pilot uses.
enum class Key : uint8_t { Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Tab, Space, T };
enum class MouseButton : uint8_t { Left, Right };

// The game as a player meets it: what the hands do goes in, one frame of 1/30 s of play runs,
// and what it drew comes back.
class Cockpit {
public:
    virtual ~Cockpit() = default;
    virtual void Move(int32_t dx, int32_t dy) = 0;
    virtual void Press(MouseButton button, bool down) = 0;
    virtual void Press(Key key, bool down) = 0;
    // One frame with what the hands hold; the record of what it drew.
    virtual const Record& Frame() = 0;
    // The seed the test plays with: which person flies.
    virtual uint32_t Seed() const = 0;
    // A line of the pilot's own account, for the test's log.
    virtual void Say(const std::string& line) = 0;
};

}  // namespace zk::sight

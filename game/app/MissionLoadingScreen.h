#pragma once

#include "game/world/interfaces/MissionLoadingScreenInterface.h"

#include "engine/core/MLP.h"
#include "engine/core/SharedString.h"
#include "engine/render/Camera.h"

#include <memory>
#include <vector>

namespace zk {
class PlayerDriver;
class Sound;
class Sprite;
}

namespace zk::app {

class GameScreen;

// The single-player screen between the front end and play: it drives the in-game screen's load
// steps while its bar eases towards the real progress, plays the loading music and shows the
// briefing, and once the mission has started and the bar is full a continue key pressed while the
// prompt shows makes the in-game screen current, the front end left beneath it. The game
// application owns one.
class MissionLoadingScreen final : public MLP, public zk::MissionLoadingScreen {
public:
    static constexpr int KeySpace = 63;
    static constexpr int KeyReturn = 55;
    static constexpr int KeyPadEnter = 89;
    static constexpr int TextContinue = 65535;

    MissionLoadingScreen();
    ~MissionLoadingScreen() override;

    void SetTarget(GameScreen* screen);
    void SetCaption(PlayerDriver* profile);
    void SetBriefing(const std::vector<SharedString>& lines, const SharedString& picture);
    void AddProgress(float amount) override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    void OnEnter() override;
    bool IsInitialised() override { return true; }

    GameScreen* target = nullptr;
    float progress = 0.0f;
    float shown = 0.0f;
    float speed = 0.0f;
    // The sprite factory hands out copies: the screen owns its sprites.
    std::unique_ptr<Sprite> background;
    std::vector<SharedString> briefing;
    std::unique_ptr<Sprite> picture;
    Camera camera;
    float progressMirror = 0.0f;
    PlayerDriver* player = nullptr;
    SharedString caption;
    // A continue key went down while the prompt showed; play starts once the bar is full.
    bool continuePressed = false;

    std::unique_ptr<Sprite> bar;
    std::unique_ptr<Sprite> dot;
    // The loading music, made by the first OnEnter; the audio device keeps it.
    Sound* music = nullptr;

private:
    // The start stopped: back to the main menu as Escape leaves play, without a game to resume.
    void GiveUp();
};

}  // namespace zk::app

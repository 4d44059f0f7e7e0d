#pragma once

#include "engine/core/MLP.h"
#include "engine/core/SharedString.h"

#include <vector>

namespace zk {

class Sprite;

// Shown while its target gets ready: drives the target's Init one step at a time on the main
// thread (a step only when the smoothed bar has nearly caught up with the progress, at most
// one per frame), and once the target is ready and the bar full hands over to the target while
// Space, Return or numeric-pad Enter is held.
class LoadingScreen : public MLP {
public:
    // overlay empty = none.
    LoadingScreen(MLP* target, const SharedString& overlay);
    ~LoadingScreen() override;

    void HandleInput() override;
    void Update() override;
    void Render() override;
    // Needs no initialisation thread.
    bool IsInitialised() override { return true; }

    virtual void SetCaption(const SharedString& caption);
    virtual void SetFileList(const std::vector<SharedString>& files);
    // Above 1.0 stores 1.0.
    virtual void SetProgress(float p);
    virtual void AddProgress(float d);
    // Runs the engine's task queue once, so loads posted by other threads complete.
    virtual void RunTasks();
    // Replaces the picture drawn over the frame by the sprite of that name (none when empty).
    void SetBackground(const SharedString& name);

    MLP* target = nullptr;
    float progress = 0.05f;
    float shown = 0.0f;
    float speed = 0.0f;
    Sprite* overlay = nullptr;
    SharedString caption;
    std::vector<SharedString> fileList;
};

}  // namespace zk

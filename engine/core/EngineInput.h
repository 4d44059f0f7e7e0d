#pragma once

namespace zk {

class LanguageSet;

// What the engine itself asks of the input facility. The engine runtime sits below the
// platform layer, so the platform's InputFacility implements this interface; the engine never
// deletes it.
class EngineInput {
public:
    virtual ~EngineInput() = default;
    // Takes the events that arrived since the last frame.
    virtual void Update(float frameTime) = 0;
    // A down event of the engine key this frame.
    virtual bool KeyPressed(int key) = 0;
    // Key names come from the loaded language.
    virtual void SetLanguage(LanguageSet* language) = 0;
};

}  // namespace zk

#pragma once

namespace zk {

class NetClient;

// The in-game screen, as the world reads it.
class GameScreen {
public:
    virtual ~GameScreen() = default;
    // Null in single player.
    virtual NetClient* GetNetClient() = 0;
};

} // namespace zk

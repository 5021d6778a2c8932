#pragma once
// The window of a script run and the effect engine's host in one: what the script
// shows is the picture effects paint over.
#include "engine/fake_host.h"
#include "scripting/script_window.h"

#include <QList>

namespace tq::testing {

class FakeScriptWindow : public FakeHost, public ScriptWindow {
public:
    QList<SharedPicture> shown;
    int eraseWrites = 0;

    void ShowWorkingPicture(const SharedPicture& picture) override {
        current = picture;
        shown << picture;
    }
    bool EraseBackground() override { return eraseBackground; }
    void SetEraseBackground(bool on) override {
        eraseBackground = on;
        ++eraseWrites;
    }
};

} // namespace tq::testing

#pragma once
// When the frame and texture panels open. The openers refuse silently: no source
// picture, or another panel open (one panel at a time). The left panel's entries
// first refuse while an effect or frame operation runs and, for the texture, without
// a result picture; the frame's button wants a result picture too.
namespace tq {

struct PanelOpenState {
    bool hasSource = false;
    bool hasResult = false;
    bool panelOpen = false;
    bool effectRunning = false;
};

enum class SidePanelKind { Frame, Texture };

// The opener's own rule.
bool OpenerOpens(SidePanelKind kind, const PanelOpenState& s);
// The left panel's entry (its rule, then the opener's).
bool EntryOpens(SidePanelKind kind, const PanelOpenState& s);

} // namespace tq

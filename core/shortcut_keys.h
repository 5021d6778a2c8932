#pragma once
// The main window's shortcut table: which command a key press asks for.
//
// Keys are reduced to the classic desktop key numbering (letters 65..90, F1 112, "="
// 187, "-" 189 ...), so the table reads the same whatever the toolkit calls a key; a
// key without a number of its own falls back on its typed character. Ctrl and Alt
// (and the Meta key) count as the command modifier. A focused text or number box
// keeps its plain letters, digits and Home.
#include <QString>
#include <Qt>

namespace tq {

// Key numbers of the table.
namespace keycode {
inline constexpr int Tab = 9, Enter = 13, ShiftKey = 16, CtrlKey = 17, AltKey = 18, Esc = 27, Space = 32,
                     Home = 36, Left = 37, Up = 38, Right = 39, Down = 40, Digit0 = 48, Digit6 = 54,
                     LetterA = 65, LetterZ = 90, Keypad0 = 96, KeypadPlus = 107, KeypadMinus = 109,
                     F1 = 112, F2 = 113, F10 = 121, F11 = 122, F12 = 123, EqualsPlus = 187,
                     MinusUnderscore = 189;
}

// The number of a toolkit key (`keypad`: the key is on the numeric keypad); 0 when the
// table has no number for it.
int KeyCodeOf(int qtKey, bool keypad);

// The key the table looks at: `code` when it is set, else the one the typed character
// stands for ("a".."z" and "A".."Z" their letter, "+" and "=" 187, "-" and "_" 189),
// else 0.
int EffectiveKeyCode(int code, const QString& text);

struct KeyModifiers {
    bool shift = false, ctrl = false, alt = false, meta = false;
    bool Command() const { return ctrl || alt || meta; }
};
KeyModifiers ModifiersOf(Qt::KeyboardModifiers modifiers);

enum class Shortcut {
    None,
    Quit,
    Open,
    ScriptEditor,      // Cmd+Shift+S
    Save,
    SplitView,
    Print,
    Copy,
    Coffee,
    Paste,
    Undo,
    Redo,
    Resize,            // consumed even when refused
    RotateRight,
    ExportLanguages,
    LanguagePopup,
    RotateLeft,
    FitToView,
    FineRotate,
    SwitchTheme,
    AdvancedSettings,
    Batch,
    ScriptEditorItem,  // Cmd+E, the menu's item
    AutoEnhance,
    UpdateCheck,
    FullReset,
    ClearCanvas,
    SelectEffect612,
    SelectEffect613,
    Zoom100,
    ZoomIn,
    ZoomOut,
    Help,
    About,
    MainMenu,
    Swap,
    Recenter,
    Enter,             // confirm the open tool (see PlanEnter)
    Escape             // interrupt or cancel (see PlanEscape)
};

// The command of effective key `key` with `mods`; `editFocused`: a text edit, number
// box or memo has the focus. F11 is not in the table: it switches the full-screen mode.
Shortcut ShortcutFor(int key, KeyModifiers mods, bool editFocused);

// The command's name ("Quit", "ZoomIn" ...), for logs and test messages.
const char* ShortcutName(Shortcut s);

// What Esc does, in order. The first rule that applies wins: a running effect (no
// batch, no manual brush open) is paused and asked about and nothing else happens;
// otherwise the cancel flag is set and the manual-brush panel closes (not while it
// applies; the key is taken either way), else the text window cancels, else the crop
// tool is left and the donation box closes.
struct EscapeState {
    bool effectRunning = false, batchRunning = false, manualBrushOpen = false, manualBrushApplying = false,
         textWindowVisible = false, cropVisible = false, donationVisible = false;
};
struct EscapePlan {
    bool askInterrupt = false, setCancel = false, closeManualBrush = false, cancelText = false,
         leaveCrop = false, closeDonation = false, consumed = false;
};
EscapePlan PlanEscape(const EscapeState& s);

// What Enter does: the open text or watermark tool commits; else the crop is applied
// and then the donation page opened when the box shows.
struct EnterState {
    bool textToolOpen = false;  // the text or watermark tool is active and its window shows
    bool cropVisible = false, donationVisible = false;
};
struct EnterPlan {
    bool commitText = false, applyCrop = false, openDonation = false, consumed = false;
};
EnterPlan PlanEnter(const EnterState& s);

} // namespace tq

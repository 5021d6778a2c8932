/*
 * Turns a toolkit key press into a command, then works out what Esc and Enter should do. KeyCodeOf
 * gives the number, EffectiveKeyCode fills in a 0 from the typed character, and ShortcutFor looks
 * the result up together with the flags from ModifiersOf. For Enter and Esc the table gives only a
 * generic command; PlanEnter and PlanEscape break it down from a snapshot of what is open.
 * Everything here is a pure function of its arguments: no state is kept and no command is carried
 * out, the plans only hold flags for the caller.
 */
#include "core/shortcut_keys.h"

namespace tq {

// Maps contiguous ranges by offset and the rest through a switch; F5, for example, becomes 112 + 4
// = 116.
int KeyCodeOf(int qtKey, bool keypad) {
    using namespace keycode;
    // Qt gives keypad digits and signs the same key values as the main keys, so this must run
    // before the general ranges: keypad 6 becomes 96 + 6 = 102, while the main 6 becomes 54.
    // Keypad keys not matched here, such as Home or the arrows, fall through to the general
    // mapping.
    if (keypad) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return Keypad0 + (qtKey - Qt::Key_0);
        if (qtKey == Qt::Key_Plus) return KeypadPlus;
        if (qtKey == Qt::Key_Minus) return KeypadMinus;
        if (qtKey == Qt::Key_Enter) return Enter;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return LetterA + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return Digit0 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Key_Backtab, so both are one key here.
        case Qt::Key_Backtab: return Tab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return Enter;
        case Qt::Key_Shift: return ShiftKey;
        case Qt::Key_Control: return CtrlKey;
        case Qt::Key_Alt: return AltKey;
        case Qt::Key_Escape: return Esc;
        case Qt::Key_Space: return Space;
        case Qt::Key_Home: return Home;
        case Qt::Key_Left: return Left;
        case Qt::Key_Up: return Up;
        case Qt::Key_Right: return Right;
        case Qt::Key_Down: return Down;
        // Both characters of the key share one number, so zooming works whether or not Shift is
        // needed to type the sign.
        case Qt::Key_Equal:
        case Qt::Key_Plus: return EqualsPlus;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: return MinusUnderscore;
        default: return 0;
    }
}

// A number already found wins over the text. Empty text, or text of more than one UTF-16 unit,
// gives 0, which ShortcutFor answers with None.
int EffectiveKeyCode(int code, const QString& text) {
    if (code != 0) return code;
    if (text.size() != 1) return 0;
    const QChar c = text.at(0);
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) return keycode::LetterA + (c.unicode() - 'a');
    if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) return keycode::LetterA + (c.unicode() - 'A');
    if (c == QLatin1Char('+') || c == QLatin1Char('=')) return keycode::EqualsPlus;
    if (c == QLatin1Char('-') || c == QLatin1Char('_')) return keycode::MinusUnderscore;
    return 0;
}

KeyModifiers ModifiersOf(Qt::KeyboardModifiers m) {
    KeyModifiers r;
    r.shift = m.testFlag(Qt::ShiftModifier);
    r.ctrl = m.testFlag(Qt::ControlModifier);
    r.alt = m.testFlag(Qt::AltModifier);
    r.meta = m.testFlag(Qt::MetaModifier);
    return r;
}

Shortcut ShortcutFor(int key, KeyModifiers mods, bool editFocused) {
    using namespace keycode;
    const bool cmd = mods.Command();
    // Shift does not count here, so Shift+R still rotates. With a focused edit and no command
    // modifier, both `cmd` and `free` are false, and the letter yields None.
    const bool free = !cmd && !editFocused;
    auto letter = [](char c) { return LetterA + (c - 'A'); };
    if (key >= LetterA && key <= LetterZ) {
        const char c = char('A' + (key - LetterA));
        switch (c) {
            case 'Q': return cmd ? Shortcut::Quit : Shortcut::None;
            case 'O': return cmd ? Shortcut::Open : Shortcut::None;
            case 'S':
                if (cmd) return mods.shift ? Shortcut::ScriptEditor : Shortcut::Save;
                return free ? Shortcut::SplitView : Shortcut::None;
            case 'P': return cmd ? Shortcut::Print : Shortcut::None;
            case 'C': return cmd ? Shortcut::Copy : free ? Shortcut::Coffee : Shortcut::None;
            case 'V': return cmd ? Shortcut::Paste : Shortcut::None;
            case 'Z':
                if (!cmd) return Shortcut::None;
                return mods.shift ? Shortcut::Redo : Shortcut::Undo;
            case 'R': return cmd ? Shortcut::Resize : free ? Shortcut::RotateRight : Shortcut::None;
            case 'L':
                // Must come before the `cmd` test, which Ctrl also satisfies. Ctrl itself is
                // required: Alt+Shift+L gives LanguagePopup.
                if (mods.ctrl && mods.shift) return Shortcut::ExportLanguages;
                return cmd ? Shortcut::LanguagePopup : free ? Shortcut::RotateLeft : Shortcut::None;
            case 'F': return cmd ? Shortcut::FitToView : free ? Shortcut::FineRotate : Shortcut::None;
            case 'M': return free ? Shortcut::SwitchTheme : Shortcut::None;
            case 'A': return free ? Shortcut::AdvancedSettings : Shortcut::None;
            case 'B': return cmd ? Shortcut::Batch : Shortcut::None;
            case 'E': return cmd ? Shortcut::ScriptEditorItem : free ? Shortcut::AutoEnhance : Shortcut::None;
            case 'U': return free ? Shortcut::UpdateCheck : Shortcut::None;
            case 'N':
                // Tested first for the same reason as in 'L'; without Ctrl, Alt+Shift+N clears the
                // canvas instead of resetting.
                if (mods.ctrl && mods.shift) return Shortcut::FullReset;
                return cmd ? Shortcut::ClearCanvas : Shortcut::None;
            case 'W':
            case 'I': {
                // `free` cannot serve here, since holding Ctrl and Alt makes it false; the focus
                // is therefore checked separately.
                const bool all = mods.ctrl && mods.alt && mods.shift && !editFocused;
                if (!all) return Shortcut::None;
                return key == letter('W') ? Shortcut::SelectEffect612 : Shortcut::SelectEffect613;
            }
            default: return Shortcut::None;
        }
    }
    switch (key) {
        case Digit0:
        case Keypad0: return cmd ? Shortcut::Zoom100 : Shortcut::None;
        case EqualsPlus:
        // Unlike `free`, this accepts the command modifiers too: a plain "+" is left to a focused
        // box, while Ctrl and "+" zooms even there.
        case KeypadPlus: return (cmd || !editFocused) ? Shortcut::ZoomIn : Shortcut::None;
        case MinusUnderscore:
        case KeypadMinus:
        case Digit6: return (cmd || !editFocused) ? Shortcut::ZoomOut : Shortcut::None;
        // The function keys, Enter and Esc ignore both modifiers and focus.
        case F1: return Shortcut::Help;
        case F2: return Shortcut::About;
        case F10: return Shortcut::MainMenu;
        case F12: return Shortcut::Swap;
        case Home: return free ? Shortcut::Recenter : Shortcut::None;
        case Enter: return Shortcut::Enter;
        case Esc: return Shortcut::Escape;
        default: return Shortcut::None;
    }
}

// Returns string literals, valid for the whole run and not to be freed. A new enumerator needs a
// case here, or its name comes out as "?".
const char* ShortcutName(Shortcut s) {
    switch (s) {
        case Shortcut::None: return "None";
        case Shortcut::Quit: return "Quit";
        case Shortcut::Open: return "Open";
        case Shortcut::ScriptEditor: return "ScriptEditor";
        case Shortcut::Save: return "Save";
        case Shortcut::SplitView: return "SplitView";
        case Shortcut::Print: return "Print";
        case Shortcut::Copy: return "Copy";
        case Shortcut::Coffee: return "Coffee";
        case Shortcut::Paste: return "Paste";
        case Shortcut::Undo: return "Undo";
        case Shortcut::Redo: return "Redo";
        case Shortcut::Resize: return "Resize";
        case Shortcut::RotateRight: return "RotateRight";
        case Shortcut::ExportLanguages: return "ExportLanguages";
        case Shortcut::LanguagePopup: return "LanguagePopup";
        case Shortcut::RotateLeft: return "RotateLeft";
        case Shortcut::FitToView: return "FitToView";
        case Shortcut::FineRotate: return "FineRotate";
        case Shortcut::SwitchTheme: return "SwitchTheme";
        case Shortcut::AdvancedSettings: return "AdvancedSettings";
        case Shortcut::Batch: return "Batch";
        case Shortcut::ScriptEditorItem: return "ScriptEditorItem";
        case Shortcut::AutoEnhance: return "AutoEnhance";
        case Shortcut::UpdateCheck: return "UpdateCheck";
        case Shortcut::FullReset: return "FullReset";
        case Shortcut::ClearCanvas: return "ClearCanvas";
        case Shortcut::SelectEffect612: return "SelectEffect612";
        case Shortcut::SelectEffect613: return "SelectEffect613";
        case Shortcut::Zoom100: return "Zoom100";
        case Shortcut::ZoomIn: return "ZoomIn";
        case Shortcut::ZoomOut: return "ZoomOut";
        case Shortcut::Help: return "Help";
        case Shortcut::About: return "About";
        case Shortcut::MainMenu: return "MainMenu";
        case Shortcut::Swap: return "Swap";
        case Shortcut::Recenter: return "Recenter";
        case Shortcut::Enter: return "Enter";
        case Shortcut::Escape: return "Escape";
    }
    return "?";
}

EscapePlan PlanEscape(const EscapeState& s) {
    EscapePlan p;
    // Returns before setCancel is set, so asking does not itself cancel the effect. During a
    // batch, or with the brush panel open, a running effect takes the cancel path below.
    if (s.effectRunning && !s.batchRunning && !s.manualBrushOpen) {
        p.askInterrupt = true;
        p.consumed = true;
        return p;
    }
    // Set even when nothing is open; `consumed` then stays false although the flag is requested.
    p.setCancel = true;
    if (s.manualBrushOpen) {
        p.closeManualBrush = !s.manualBrushApplying;
        p.consumed = true;
    } else if (s.textWindowVisible) {
        p.cancelText = true;
        p.consumed = true;
    } else {
        // These two are independent: with both showing, one Esc leaves the crop and closes the
        // box.
        p.leaveCrop = s.cropVisible;
        p.closeDonation = s.donationVisible;
        p.consumed = s.cropVisible || s.donationVisible;
    }
    return p;
}

// An open text tool returns early, leaving a visible crop or donation box untouched. With nothing
// open, every flag stays false and the key is not consumed.
EnterPlan PlanEnter(const EnterState& s) {
    EnterPlan p;
    if (s.textToolOpen) {
        p.commitText = true;
        p.consumed = true;
        return p;
    }
    p.applyCrop = s.cropVisible;
    p.openDonation = s.donationVisible;
    p.consumed = s.cropVisible || s.donationVisible;
    return p;
}

} // namespace tq

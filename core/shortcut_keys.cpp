#include "core/shortcut_keys.h"

namespace tq {

int KeyCodeOf(int qtKey, bool keypad) {
    using namespace keycode;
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
        case Qt::Key_Equal:
        case Qt::Key_Plus: return EqualsPlus;
        case Qt::Key_Minus:
        case Qt::Key_Underscore: return MinusUnderscore;
        default: return 0;
    }
}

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

TKeyModifiers ModifiersOf(Qt::KeyboardModifiers m) {
    TKeyModifiers r;
    r.shift = m.testFlag(Qt::ShiftModifier);
    r.ctrl = m.testFlag(Qt::ControlModifier);
    r.alt = m.testFlag(Qt::AltModifier);
    r.meta = m.testFlag(Qt::MetaModifier);
    return r;
}

TShortcut ShortcutFor(int key, TKeyModifiers mods, bool editFocused) {
    using namespace keycode;
    const bool cmd = mods.Command();
    const bool free = !cmd && !editFocused;
    auto letter = [](char c) { return LetterA + (c - 'A'); };
    if (key >= LetterA && key <= LetterZ) {
        const char c = char('A' + (key - LetterA));
        switch (c) {
            case 'Q': return cmd ? TShortcut::Quit : TShortcut::None;
            case 'O': return cmd ? TShortcut::Open : TShortcut::None;
            case 'S':
                if (cmd) return mods.shift ? TShortcut::ScriptEditor : TShortcut::Save;
                return free ? TShortcut::SplitView : TShortcut::None;
            case 'P': return cmd ? TShortcut::Print : TShortcut::None;
            case 'C': return cmd ? TShortcut::Copy : free ? TShortcut::Coffee : TShortcut::None;
            case 'V': return cmd ? TShortcut::Paste : TShortcut::None;
            case 'Z':
                if (!cmd) return TShortcut::None;
                return mods.shift ? TShortcut::Redo : TShortcut::Undo;
            case 'R': return cmd ? TShortcut::Resize : free ? TShortcut::RotateRight : TShortcut::None;
            case 'L':
                if (mods.ctrl && mods.shift) return TShortcut::ExportLanguages;
                return cmd ? TShortcut::LanguagePopup : free ? TShortcut::RotateLeft : TShortcut::None;
            case 'F': return cmd ? TShortcut::FitToView : free ? TShortcut::FineRotate : TShortcut::None;
            case 'M': return free ? TShortcut::SwitchTheme : TShortcut::None;
            case 'A': return free ? TShortcut::AdvancedSettings : TShortcut::None;
            case 'B': return cmd ? TShortcut::Batch : TShortcut::None;
            case 'E': return cmd ? TShortcut::ScriptEditorItem : free ? TShortcut::AutoEnhance : TShortcut::None;
            case 'U': return free ? TShortcut::UpdateCheck : TShortcut::None;
            case 'N':
                if (mods.ctrl && mods.shift) return TShortcut::FullReset;
                return cmd ? TShortcut::ClearCanvas : TShortcut::None;
            case 'W':
            case 'I': {
                const bool all = mods.ctrl && mods.alt && mods.shift && !editFocused;
                if (!all) return TShortcut::None;
                return key == letter('W') ? TShortcut::SelectEffect612 : TShortcut::SelectEffect613;
            }
            default: return TShortcut::None;
        }
    }
    switch (key) {
        case Digit0:
        case Keypad0: return cmd ? TShortcut::Zoom100 : TShortcut::None;
        case EqualsPlus:
        case KeypadPlus: return (cmd || !editFocused) ? TShortcut::ZoomIn : TShortcut::None;
        case MinusUnderscore:
        case KeypadMinus:
        case Digit6: return (cmd || !editFocused) ? TShortcut::ZoomOut : TShortcut::None;
        case F1: return TShortcut::Help;
        case F2: return TShortcut::About;
        case F10: return TShortcut::MainMenu;
        case F12: return TShortcut::Swap;
        case Home: return free ? TShortcut::Recenter : TShortcut::None;
        case Enter: return TShortcut::Enter;
        case Esc: return TShortcut::Escape;
        default: return TShortcut::None;
    }
}

const char* ShortcutName(TShortcut s) {
    switch (s) {
        case TShortcut::None: return "None";
        case TShortcut::Quit: return "Quit";
        case TShortcut::Open: return "Open";
        case TShortcut::ScriptEditor: return "ScriptEditor";
        case TShortcut::Save: return "Save";
        case TShortcut::SplitView: return "SplitView";
        case TShortcut::Print: return "Print";
        case TShortcut::Copy: return "Copy";
        case TShortcut::Coffee: return "Coffee";
        case TShortcut::Paste: return "Paste";
        case TShortcut::Undo: return "Undo";
        case TShortcut::Redo: return "Redo";
        case TShortcut::Resize: return "Resize";
        case TShortcut::RotateRight: return "RotateRight";
        case TShortcut::ExportLanguages: return "ExportLanguages";
        case TShortcut::LanguagePopup: return "LanguagePopup";
        case TShortcut::RotateLeft: return "RotateLeft";
        case TShortcut::FitToView: return "FitToView";
        case TShortcut::FineRotate: return "FineRotate";
        case TShortcut::SwitchTheme: return "SwitchTheme";
        case TShortcut::AdvancedSettings: return "AdvancedSettings";
        case TShortcut::Batch: return "Batch";
        case TShortcut::ScriptEditorItem: return "ScriptEditorItem";
        case TShortcut::AutoEnhance: return "AutoEnhance";
        case TShortcut::UpdateCheck: return "UpdateCheck";
        case TShortcut::FullReset: return "FullReset";
        case TShortcut::ClearCanvas: return "ClearCanvas";
        case TShortcut::SelectEffect612: return "SelectEffect612";
        case TShortcut::SelectEffect613: return "SelectEffect613";
        case TShortcut::Zoom100: return "Zoom100";
        case TShortcut::ZoomIn: return "ZoomIn";
        case TShortcut::ZoomOut: return "ZoomOut";
        case TShortcut::Help: return "Help";
        case TShortcut::About: return "About";
        case TShortcut::MainMenu: return "MainMenu";
        case TShortcut::Swap: return "Swap";
        case TShortcut::Recenter: return "Recenter";
        case TShortcut::Enter: return "Enter";
        case TShortcut::Escape: return "Escape";
    }
    return "?";
}

TEscapePlan PlanEscape(const TEscapeState& s) {
    TEscapePlan p;
    if (s.effectRunning && !s.batchRunning && !s.manualBrushOpen) {
        p.askInterrupt = true;
        p.consumed = true;
        return p;
    }
    p.setCancel = true;
    if (s.manualBrushOpen) {
        p.closeManualBrush = !s.manualBrushApplying;
        p.consumed = true;
    } else if (s.textWindowVisible) {
        p.cancelText = true;
        p.consumed = true;
    } else {
        p.leaveCrop = s.cropVisible;
        p.closeDonation = s.donationVisible;
        p.consumed = s.cropVisible || s.donationVisible;
    }
    return p;
}

TEnterPlan PlanEnter(const TEnterState& s) {
    TEnterPlan p;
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

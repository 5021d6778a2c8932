#include "core/shortcut_keys.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

TKeyModifiers Mods(const char* s) {
    TKeyModifiers m;
    for (const char* p = s; *p; ++p) {
        if (*p == 's') m.shift = true;
        if (*p == 'c') m.ctrl = true;
        if (*p == 'a') m.alt = true;
        if (*p == 'm') m.meta = true;
    }
    return m;
}

int Letter(char c) { return 65 + (c - 'A'); }

struct Row {
    int key;
    const char* mods;
    bool edit;
    TShortcut expected;
};

// The table, row by row, with the conditions' edges (a modifier short, an edit focused).
TEST(ShortcutTable, EveryRowAndItsConditions) {
    const Row rows[] = {
        {Letter('Q'), "c", false, TShortcut::Quit},
        {Letter('Q'), "", false, TShortcut::None},
        {Letter('O'), "c", true, TShortcut::Open},
        {Letter('O'), "a", false, TShortcut::Open},  // Alt is a command modifier too
        {Letter('S'), "cs", false, TShortcut::ScriptEditor},
        {Letter('S'), "c", true, TShortcut::Save},
        {Letter('S'), "", false, TShortcut::SplitView},
        {Letter('S'), "", true, TShortcut::None},
        {Letter('S'), "s", false, TShortcut::SplitView},
        {Letter('P'), "c", false, TShortcut::Print},
        {Letter('P'), "", false, TShortcut::None},
        {Letter('C'), "c", true, TShortcut::Copy},
        {Letter('C'), "", false, TShortcut::Coffee},
        {Letter('C'), "", true, TShortcut::None},
        {Letter('V'), "c", true, TShortcut::Paste},
        {Letter('V'), "", false, TShortcut::None},
        {Letter('Z'), "c", true, TShortcut::Undo},
        {Letter('Z'), "cs", false, TShortcut::Redo},
        {Letter('Z'), "", false, TShortcut::None},
        {Letter('R'), "c", false, TShortcut::Resize},
        {Letter('R'), "", false, TShortcut::RotateRight},
        {Letter('R'), "", true, TShortcut::None},
        {Letter('L'), "cs", false, TShortcut::ExportLanguages},
        {Letter('L'), "as", false, TShortcut::LanguagePopup},  // Alt+Shift is not the Ctrl key
        {Letter('L'), "c", false, TShortcut::LanguagePopup},
        {Letter('L'), "", false, TShortcut::RotateLeft},
        {Letter('L'), "", true, TShortcut::None},
        {Letter('F'), "c", false, TShortcut::FitToView},
        {Letter('F'), "", false, TShortcut::FineRotate},
        {Letter('M'), "", false, TShortcut::SwitchTheme},
        {Letter('M'), "c", false, TShortcut::None},
        {Letter('A'), "", false, TShortcut::AdvancedSettings},
        {Letter('A'), "", true, TShortcut::None},
        {Letter('B'), "c", false, TShortcut::Batch},
        {Letter('B'), "", false, TShortcut::None},
        {Letter('E'), "c", false, TShortcut::ScriptEditorItem},
        {Letter('E'), "", false, TShortcut::AutoEnhance},
        {Letter('E'), "", true, TShortcut::None},
        {Letter('U'), "", false, TShortcut::UpdateCheck},
        {Letter('U'), "c", false, TShortcut::None},
        {Letter('N'), "cs", false, TShortcut::FullReset},
        {Letter('N'), "as", false, TShortcut::ClearCanvas},
        {Letter('N'), "c", false, TShortcut::ClearCanvas},
        {Letter('N'), "", false, TShortcut::None},
        {Letter('W'), "cas", false, TShortcut::SelectEffect612},
        {Letter('W'), "cas", true, TShortcut::None},
        {Letter('W'), "ca", false, TShortcut::None},
        {Letter('I'), "cas", false, TShortcut::SelectEffect613},
        {Letter('I'), "cs", false, TShortcut::None},
        {48, "c", false, TShortcut::Zoom100},
        {96, "a", true, TShortcut::Zoom100},
        {48, "", false, TShortcut::None},
        {187, "", false, TShortcut::ZoomIn},
        {187, "", true, TShortcut::None},
        {187, "c", true, TShortcut::ZoomIn},
        {107, "", false, TShortcut::ZoomIn},
        {189, "", false, TShortcut::ZoomOut},
        {109, "c", true, TShortcut::ZoomOut},
        {54, "", false, TShortcut::ZoomOut},
        {54, "", true, TShortcut::None},
        {112, "", true, TShortcut::Help},
        {113, "c", false, TShortcut::About},
        {121, "", true, TShortcut::MainMenu},
        {122, "", false, TShortcut::None},  // F11 stays the full-screen switch
        {123, "s", false, TShortcut::Swap},
        {36, "", false, TShortcut::Recenter},
        {36, "", true, TShortcut::None},
        {36, "c", false, TShortcut::None},
        {13, "", true, TShortcut::Enter},
        {27, "", true, TShortcut::Escape},
        {Letter('G'), "", false, TShortcut::None},
        {0, "", false, TShortcut::None},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ShortcutFor(r.key, Mods(r.mods), r.edit), r.expected)
            << "key " << r.key << " mods '" << r.mods << "' edit " << r.edit << ": got "
            << ShortcutName(ShortcutFor(r.key, Mods(r.mods), r.edit));
}

TEST(ShortcutTable, ToolkitKeysGetTheirNumbers) {
    const struct {
        int qt;
        bool keypad;
        int code;
    } keys[] = {
        {Qt::Key_A, false, 65},       {Qt::Key_Z, false, 90},       {Qt::Key_0, false, 48},
        {Qt::Key_6, false, 54},       {Qt::Key_0, true, 96},        {Qt::Key_Plus, true, 107},
        {Qt::Key_Minus, true, 109},   {Qt::Key_Equal, false, 187},  {Qt::Key_Plus, false, 187},
        {Qt::Key_Minus, false, 189},  {Qt::Key_Underscore, false, 189}, {Qt::Key_F1, false, 112},
        {Qt::Key_F2, false, 113},     {Qt::Key_F10, false, 121},    {Qt::Key_F12, false, 123},
        {Qt::Key_Return, false, 13},  {Qt::Key_Enter, true, 13},    {Qt::Key_Escape, false, 27},
        {Qt::Key_Home, false, 36},    {Qt::Key_Left, false, 37},    {Qt::Key_Down, false, 40},
        {Qt::Key_Tab, false, 9},      {Qt::Key_Backtab, false, 9},  {Qt::Key_Space, false, 32},
        {Qt::Key_Shift, false, 16},   {Qt::Key_Control, false, 17}, {Qt::Key_Alt, false, 18},
        {Qt::Key_Eacute, false, 0},
    };
    for (const auto& k : keys) EXPECT_EQ(KeyCodeOf(k.qt, k.keypad), k.code) << std::hex << k.qt;
}

TEST(ShortcutTable, CharacterFallbackOnlyWithoutAKeyNumber) {
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("s")), 83);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("S")), 83);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("+")), 187);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("=")), 187);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("_")), 189);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("-")), 189);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("5")), 0);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("\u00e9")), 0);
    EXPECT_EQ(EffectiveKeyCode(0, QString()), 0);
    // A key number wins over the character.
    EXPECT_EQ(EffectiveKeyCode(112, QStringLiteral("s")), 112);
    // "+" typed with no key number zooms in; "=" without modifier zooms unless an
    // edit has the focus.
    EXPECT_EQ(ShortcutFor(EffectiveKeyCode(0, QStringLiteral("+")), {}, false), TShortcut::ZoomIn);
    EXPECT_EQ(ShortcutFor(EffectiveKeyCode(0, QStringLiteral("_")), {}, false), TShortcut::ZoomOut);
    EXPECT_EQ(ShortcutFor(EffectiveKeyCode(0, QStringLiteral("=")), {}, true), TShortcut::None);
}

TEST(ShortcutTable, ModifiersFromTheToolkit) {
    const TKeyModifiers m = ModifiersOf(Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(m.shift);
    EXPECT_TRUE(m.alt);
    EXPECT_FALSE(m.ctrl);
    EXPECT_TRUE(m.Command());
    EXPECT_FALSE(ModifiersOf(Qt::ShiftModifier | Qt::KeypadModifier).Command());
    EXPECT_TRUE(ModifiersOf(Qt::ControlModifier).Command());
}

TEST(EscapeKey, RulesInTheirOrder) {
    // A running effect is paused and asked about; nothing else.
    TEscapeState s;
    s.effectRunning = true;
    s.cropVisible = s.donationVisible = s.textWindowVisible = true;
    TEscapePlan p = PlanEscape(s);
    EXPECT_TRUE(p.askInterrupt && p.consumed);
    EXPECT_FALSE(p.setCancel || p.cancelText || p.leaveCrop || p.closeDonation);
    // During a batch the flag is set instead.
    s = {};
    s.effectRunning = s.batchRunning = true;
    p = PlanEscape(s);
    EXPECT_FALSE(p.askInterrupt);
    EXPECT_TRUE(p.setCancel);
    EXPECT_FALSE(p.consumed);
    // The manual brush panel comes first and takes the key even while it applies.
    s = {};
    s.effectRunning = s.manualBrushOpen = s.manualBrushApplying = true;
    s.textWindowVisible = true;
    p = PlanEscape(s);
    EXPECT_TRUE(p.setCancel && p.consumed);
    EXPECT_FALSE(p.askInterrupt || p.closeManualBrush || p.cancelText);
    s.manualBrushApplying = false;
    EXPECT_TRUE(PlanEscape(s).closeManualBrush);
    // The text window before the crop.
    s = {};
    s.textWindowVisible = s.cropVisible = true;
    p = PlanEscape(s);
    EXPECT_TRUE(p.cancelText && p.consumed);
    EXPECT_FALSE(p.leaveCrop);
    // Crop and donation box both.
    s = {};
    s.cropVisible = s.donationVisible = true;
    p = PlanEscape(s);
    EXPECT_TRUE(p.leaveCrop && p.closeDonation && p.consumed && p.setCancel);
    // Nothing open: only the flag, the key goes on.
    p = PlanEscape({});
    EXPECT_TRUE(p.setCancel);
    EXPECT_FALSE(p.consumed || p.leaveCrop || p.closeDonation);
}

TEST(EnterKey, RulesInTheirOrder) {
    TEnterState s;
    s.textToolOpen = s.cropVisible = s.donationVisible = true;
    TEnterPlan p = PlanEnter(s);
    EXPECT_TRUE(p.commitText && p.consumed);
    EXPECT_FALSE(p.applyCrop || p.openDonation);
    s.textToolOpen = false;
    p = PlanEnter(s);
    EXPECT_TRUE(p.applyCrop && p.openDonation && p.consumed);
    s.cropVisible = false;
    p = PlanEnter(s);
    EXPECT_TRUE(p.openDonation && p.consumed);
    EXPECT_FALSE(p.applyCrop);
    EXPECT_FALSE(PlanEnter({}).consumed);
}

} // namespace
} // namespace tq

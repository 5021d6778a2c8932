/*
 * Checks the path from a key press to its action: a toolkit key becomes a key number, the typed
 * character stands in when that number is 0, and number, modifiers and edit focus together select
 * a Shortcut. Escape and Enter get a second stage, where a snapshot of what is open or running is
 * turned into a plan of flags for the caller to carry out. These steps are called as plain
 * functions on values, so no window or event loop is set up here and the tests can run in any
 * order. Several flags of one plan may be set together, so the tests also assert the flags that
 * must stay false.
 */
#include "core/shortcut_keys.h"

#include <gtest/gtest.h>

namespace tq {
namespace {

// Reads each letter as one modifier, in any order: "cas" sets ctrl, alt and shift, and "" leaves
// all as KeyModifiers starts them. An unknown letter is skipped silently, so a typo in a row tests
// a different combination without failing here. The string must not be null, since the loop
// dereferences it at once.
KeyModifiers Mods(const char* s) {
    KeyModifiers m;
    for (const char* p = s; *p; ++p) {
        if (*p == 's') m.shift = true;
        if (*p == 'c') m.ctrl = true;
        if (*p == 'a') m.alt = true;
        if (*p == 'm') m.meta = true;
    }
    return m;
}

// Holds for capitals 'A' to 'Z' only: 'S' gives 65 + 18 = 83. A lower-case letter would land above
// 90, outside the letter range.
int Letter(char c) { return 65 + (c - 'A'); }

struct Row {
    // A key number of the kind KeyCodeOf returns, not a Qt::Key value. The two agree for letters,
    // but the plus key on the main block is 187 here.
    int key;
    const char* mods;
    // True while an edit has the focus. This is why S alone gives SplitView with false but None
    // with true, while Ctrl+S still saves with true.
    bool edit;
    // None is a real expectation: the combination must stay unassigned.
    Shortcut expected;
};

// The table, row by row, with the conditions' edges (a modifier short, an edit focused).
TEST(ShortcutTable, EveryRowAndItsConditions) {
    const Row rows[] = {
        {Letter('Q'), "c", false, Shortcut::Quit},
        {Letter('Q'), "", false, Shortcut::None},
        {Letter('O'), "c", true, Shortcut::Open},
        {Letter('O'), "a", false, Shortcut::Open},  // Alt is a command modifier too
        {Letter('S'), "cs", false, Shortcut::ScriptEditor},
        {Letter('S'), "c", true, Shortcut::Save},
        {Letter('S'), "", false, Shortcut::SplitView},
        {Letter('S'), "", true, Shortcut::None},
        {Letter('S'), "s", false, Shortcut::SplitView},
        {Letter('P'), "c", false, Shortcut::Print},
        {Letter('P'), "", false, Shortcut::None},
        {Letter('C'), "c", true, Shortcut::Copy},
        {Letter('C'), "", false, Shortcut::Coffee},
        {Letter('C'), "", true, Shortcut::None},
        {Letter('V'), "c", true, Shortcut::Paste},
        {Letter('V'), "", false, Shortcut::None},
        {Letter('Z'), "c", true, Shortcut::Undo},
        {Letter('Z'), "cs", false, Shortcut::Redo},
        {Letter('Z'), "", false, Shortcut::None},
        {Letter('R'), "c", false, Shortcut::Resize},
        {Letter('R'), "", false, Shortcut::RotateRight},
        {Letter('R'), "", true, Shortcut::None},
        {Letter('L'), "cs", false, Shortcut::ExportLanguages},
        {Letter('L'), "as", false, Shortcut::LanguagePopup},  // Alt+Shift is not the Ctrl key
        {Letter('L'), "c", false, Shortcut::LanguagePopup},
        {Letter('L'), "", false, Shortcut::RotateLeft},
        {Letter('L'), "", true, Shortcut::None},
        {Letter('F'), "c", false, Shortcut::FitToView},
        {Letter('F'), "", false, Shortcut::FineRotate},
        {Letter('M'), "", false, Shortcut::SwitchTheme},
        {Letter('M'), "c", false, Shortcut::None},
        {Letter('A'), "", false, Shortcut::AdvancedSettings},
        {Letter('A'), "", true, Shortcut::None},
        {Letter('B'), "c", false, Shortcut::Batch},
        {Letter('B'), "", false, Shortcut::None},
        {Letter('E'), "c", false, Shortcut::ScriptEditorItem},
        {Letter('E'), "", false, Shortcut::AutoEnhance},
        {Letter('E'), "", true, Shortcut::None},
        {Letter('U'), "", false, Shortcut::UpdateCheck},
        {Letter('U'), "c", false, Shortcut::None},
        {Letter('N'), "cs", false, Shortcut::FullReset},
        {Letter('N'), "as", false, Shortcut::ClearCanvas},
        {Letter('N'), "c", false, Shortcut::ClearCanvas},
        {Letter('N'), "", false, Shortcut::None},
        {Letter('W'), "cas", false, Shortcut::SelectEffect612},
        {Letter('W'), "cas", true, Shortcut::None},
        {Letter('W'), "ca", false, Shortcut::None},
        {Letter('I'), "cas", false, Shortcut::SelectEffect613},
        {Letter('I'), "cs", false, Shortcut::None},
        {48, "c", false, Shortcut::Zoom100},
        {96, "a", true, Shortcut::Zoom100},
        {48, "", false, Shortcut::None},
        {187, "", false, Shortcut::ZoomIn},
        {187, "", true, Shortcut::None},
        {187, "c", true, Shortcut::ZoomIn},
        {107, "", false, Shortcut::ZoomIn},
        {189, "", false, Shortcut::ZoomOut},
        {109, "c", true, Shortcut::ZoomOut},
        {54, "", false, Shortcut::ZoomOut},
        {54, "", true, Shortcut::None},
        {112, "", true, Shortcut::Help},
        {113, "c", false, Shortcut::About},
        {121, "", true, Shortcut::MainMenu},
        {122, "", false, Shortcut::None},  // F11 stays the full-screen switch
        {123, "s", false, Shortcut::Swap},
        {36, "", false, Shortcut::Recenter},
        {36, "", true, Shortcut::None},
        {36, "c", false, Shortcut::None},
        {13, "", true, Shortcut::Enter},
        {27, "", true, Shortcut::Escape},
        {Letter('G'), "", false, Shortcut::None},
        {0, "", false, Shortcut::None},
    };
    // Rows are independent and a mismatch does not stop the loop, so one run reports every wrong
    // row. The lookup is repeated in the message to show the name of what came back.
    for (const Row& r : rows)
        EXPECT_EQ(ShortcutFor(r.key, Mods(r.mods), r.edit), r.expected)
            << "key " << r.key << " mods '" << r.mods << "' edit " << r.edit << ": got "
            << ShortcutName(ShortcutFor(r.key, Mods(r.mods), r.edit));
}

TEST(ShortcutTable, ToolkitKeysGetTheirNumbers) {
    // The keypad flag matters because Qt uses one key value for both places: Key_0 gives 48 or 96,
    // Key_Plus 187 or 107. A key without a number, such as Key_Eacute, must give 0.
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
    // Hex output because Qt's non-character keys start at 0x01000000 and are hard to recognise in
    // decimal.
    for (const auto& k : keys) EXPECT_EQ(KeyCodeOf(k.qt, k.keypad), k.code) << std::hex << k.qt;
}

TEST(ShortcutTable, CharacterFallbackOnlyWithoutAKeyNumber) {
    // Both cases of a letter must give the capital's number, 83, because the shortcut table knows
    // letters only by that one.
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("s")), 83);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("S")), 83);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("+")), 187);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("=")), 187);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("_")), 189);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("-")), 189);
    // The fallback covers neither digits nor accented letters. They stay 0, which the table maps
    // to None.
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("5")), 0);
    EXPECT_EQ(EffectiveKeyCode(0, QStringLiteral("\u00e9")), 0);
    EXPECT_EQ(EffectiveKeyCode(0, QString()), 0);
    // A key number wins over the character.
    EXPECT_EQ(EffectiveKeyCode(112, QStringLiteral("s")), 112);
    // "+" typed with no key number zooms in; "=" without modifier zooms unless an
    // edit has the focus.
    EXPECT_EQ(ShortcutFor(EffectiveKeyCode(0, QStringLiteral("+")), {}, false), Shortcut::ZoomIn);
    EXPECT_EQ(ShortcutFor(EffectiveKeyCode(0, QStringLiteral("_")), {}, false), Shortcut::ZoomOut);
    // "=" and "+" both become 187, so only the edit focus makes this None where the "+" above
    // zoomed in.
    EXPECT_EQ(ShortcutFor(EffectiveKeyCode(0, QStringLiteral("=")), {}, true), Shortcut::None);
}

TEST(ShortcutTable, ModifiersFromTheToolkit) {
    // Alt alone is enough for Command() to be true. Shift and the keypad flag must not count, or a
    // capital letter or keypad digit would pass as a command.
    const KeyModifiers m = ModifiersOf(Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_TRUE(m.shift);
    EXPECT_TRUE(m.alt);
    EXPECT_FALSE(m.ctrl);
    EXPECT_TRUE(m.Command());
    EXPECT_FALSE(ModifiersOf(Qt::ShiftModifier | Qt::KeypadModifier).Command());
    EXPECT_TRUE(ModifiersOf(Qt::ControlModifier).Command());
}

TEST(EscapeKey, RulesInTheirOrder) {
    // A running effect is paused and asked about; nothing else.
    EscapeState s;
    s.effectRunning = true;
    // These are set to prove that the running effect outranks them.
    s.cropVisible = s.donationVisible = s.textWindowVisible = true;
    EscapePlan p = PlanEscape(s);
    EXPECT_TRUE(p.askInterrupt && p.consumed);
    // The cancel flag must stay clear here, since the user has yet to answer the question.
    EXPECT_FALSE(p.setCancel || p.cancelText || p.leaveCrop || p.closeDonation);
    // During a batch the flag is set instead.
    s = {};
    s.effectRunning = s.batchRunning = true;
    p = PlanEscape(s);
    EXPECT_FALSE(p.askInterrupt);
    EXPECT_TRUE(p.setCancel);
    // Setting the flag does not use up the key.
    EXPECT_FALSE(p.consumed);
    // The manual brush panel comes first and takes the key even while it applies.
    s = {};
    s.effectRunning = s.manualBrushOpen = s.manualBrushApplying = true;
    s.textWindowVisible = true;
    p = PlanEscape(s);
    EXPECT_TRUE(p.setCancel && p.consumed);
    EXPECT_FALSE(p.askInterrupt || p.closeManualBrush || p.cancelText);
    // The effect still counts as running in this state, so this also shows that the open panel
    // outranks the interrupt question.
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
    // Unlike text window and crop, these two do not exclude each other: one key press closes both.
    EXPECT_TRUE(p.leaveCrop && p.closeDonation && p.consumed && p.setCancel);
    // Nothing open: only the flag, the key goes on.
    p = PlanEscape({});
    EXPECT_TRUE(p.setCancel);
    EXPECT_FALSE(p.consumed || p.leaveCrop || p.closeDonation);
}

TEST(EnterKey, RulesInTheirOrder) {
    EnterState s;
    // Starts with everything open, then clears one condition at a time, so each step shows what
    // the cleared one was holding back.
    s.textToolOpen = s.cropVisible = s.donationVisible = true;
    EnterPlan p = PlanEnter(s);
    EXPECT_TRUE(p.commitText && p.consumed);
    EXPECT_FALSE(p.applyCrop || p.openDonation);
    s.textToolOpen = false;
    p = PlanEnter(s);
    // Crop and donation act on the same key press, while an open text tool blocks both.
    EXPECT_TRUE(p.applyCrop && p.openDonation && p.consumed);
    s.cropVisible = false;
    p = PlanEnter(s);
    EXPECT_TRUE(p.openDonation && p.consumed);
    EXPECT_FALSE(p.applyCrop);
    // With nothing open the key must be left for others.
    EXPECT_FALSE(PlanEnter({}).consumed);
}

} // namespace
} // namespace tq

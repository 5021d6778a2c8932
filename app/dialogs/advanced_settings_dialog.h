#pragma once
// The "Advanced settings" dialog: one row per setting in three sections (saving, SVG
// vector images, program), built in code on the common dialog card. OK validates the
// fields, stores them in the settings file and applies them at once; Cancel, Esc and
// the close cross change nothing.
#include "app/shell/dialog_card.h"
#include "core/advanced_settings.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace tq {

class HsbColorPanel;
class PipetteButton;

class AdvancedSettingsDialog : public DialogCard {
    Q_OBJECT
public:
    explicit AdvancedSettingsDialog(QWidget* owner) : DialogCard(owner) {}
    // Builds the dialog from the current settings.
    void Build();
    // What the fields say now (the dialog's answer, before validation).
    AdvParamsFields Fields() const;
    // Validates, updates the settings, writes and applies them. True when the seed or
    // the contour colour or width changed (the live preview should be redone).
    bool Store();

    double FTop = 0;
    QLabel* FRowLabel = nullptr;
    double FDlgW = 0;
    double FFieldW = 0;
    QLineEdit *QualityEdit = nullptr, *DpiEdit = nullptr, *SuffixEdit = nullptr, *SizeEdit = nullptr,
              *ColorEdit = nullptr, *WidthEdit = nullptr, *SeedEdit = nullptr;
    QComboBox *FormatCombo = nullptr, *SizeCombo = nullptr, *CoresCombo = nullptr;
    QCheckBox *AACheck = nullptr, *UpdateCheck = nullptr;
    RoundedRect* Swatch = nullptr;
    RoundedRect* FPicker = nullptr;
    HsbColorPanel* FColorPanel = nullptr;
    PipetteButton* FPipette = nullptr;
    QPushButton *CancelButton = nullptr, *OkButton = nullptr;

    void SizeComboChange();
    void ColorEditChanged();
    void SwatchClick();

protected:
    // A left press on the card hides the colour pop-up, then drags as usual.
    void TitleMouseDown(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* AddSection(const QString& text);
    QLabel* AddRowLabel(const QString& text);
    QLineEdit* AddEditRow(const QString& caption, double width = 0);
    QComboBox* AddComboRow(const QString& caption);
    QCheckBox* AddCheckRow(const QString& caption);
    void AddHint(QWidget* control, const QString& hint);
    void ColorPanelChange(const QColor& c);
    bool FSyncing = false;
};

// Creates the dialog owned by `owner`, shows it through `runModal` (exec when empty)
// and stores the fields on OK. `requestPreview` runs when the stored change calls for
// a new live preview. True for OK.
bool ShowAdvancedSettings(QWidget* owner, const std::function<int(QDialog&)>& runModal,
                          const std::function<void()>& requestPreview);

} // namespace tq

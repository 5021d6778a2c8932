#pragma once
// The LUT selector: the built-in looks, .cube files and ZIP packs of looks from disk,
// and a preview of the source picture's thumbnail graded by the highlighted look,
// 300 ms after the last change, made on a pool task (an overtaken preview is dropped,
// and one that finishes after the panel went touches nothing). A held right button
// shows the thumbnail ungraded. "Select" hands name, text and path on; a look without
// a usable table is refused with its problem and the window's LUT stays.
#include "app/panels/panel_keys.h"
#include "gfx/image.h"
#include "workflow/lut_list.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace tq {

class Prompts;

class LutPanel : public QWidget, public PanelKeys {
    Q_OBJECT
public:
    LutPanel(QWidget* parent, Prompts& prompts, const SharedPicture& source);

    // The window's LUT: fills the list, selects it and starts the preview timer.
    void Initialize(const QString& name, const QByteArray& data, const QString& filePath);

    std::function<void(const QString& name, const QByteArray& data, const QString& filePath)> OnLutApplied;
    std::function<void()> OnClose;

    void Apply();
    void Cancel();
    void LoadFromDisk();
    void NavigateGallery(int, bool) override {}
    bool PanelKeyDown(int qtKey) override;

    const LutList& List() const { return list_; }
    const SharedPicture& Thumbnail() const { return thumb_; }
    const QImage& PreviewImage() const { return preview_; }
    // The timer's work: the table (the effect's cache) and a pool task for the preview.
    void StartPreview();
    int PendingPreviews() const { return pending_; }
    bool ShowingSource() const { return showingSource_; }

    QListWidget* list = nullptr;
    QWidget* previewBox = nullptr;
    QLabel* currentLabel = nullptr;
    QPushButton *loadButton = nullptr, *applyButton = nullptr, *cancelButton = nullptr, *closeButton = nullptr;
    QTimer* previewTimer = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    void RowChanged(int row);
    void Finished(int generation, QImage image);

    Prompts& prompts_;
    LutList list_;
    SharedPicture thumb_;
    QImage preview_;
    int generation_ = 0;
    int pending_ = 0;
    bool filling_ = false, showingSource_ = false, stopped_ = false;
};

} // namespace tq

#pragma once
// The brush import in the window: "Load custom brushes" takes tip pictures from PNG
// files and ZIP archives straight in, and sends brush files of other programs (and
// archives of them) through the brush picker first; the tips are packed into a brush
// sheet and kept for the selected brush effect, the palette knife's (309) after the
// optimizer has prepared them.
#include "core/brush_file_readers.h"
#include "effects/oldpaint/op_brush.h"

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace tq {

class Prompts;
struct CustomBrushes;
struct EffectSelection;

class BrushImport : public QObject {
public:
    struct Parts {
        CustomBrushes& brushes;
        const EffectSelection& selection;
        Prompts& prompts;
    };
    BrushImport(QObject* parent, const Parts& parts);

    // The load button: the chosen files to the picker or straight in.
    void LoadClicked();
    // Chosen tips: packed into the sheet and stored for the selected effect.
    void ApplyLoaded(const BrushList& tips);
    // The optimizer's end: its brushes for 309.
    void OptimizerDone(const OPBrushList& brushes);

    // Several files from an open dialog (title, filter as "description|*.a;*.b|...");
    // empty when cancelled.
    std::function<QStringList(const QString& title, const QString& filter)> chooseFiles;
    // The brush picker with the chosen files; its choice comes back to ApplyLoaded.
    std::function<void(const QStringList& files)> showPicker;
    // The optimizer with the tips' alpha planes; its end comes back to OptimizerDone.
    std::function<void(std::vector<std::vector<uint8_t>> tips)> showOptimizer;
    // The brushes changed: the brush box's buttons and the preview follow.
    std::function<void()> brushesChanged;

private:
    Parts p_;
};

} // namespace tq

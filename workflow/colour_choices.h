#pragma once
// The colour choices of the LUT and palette-transfer effects: the chosen LUT (a .cube
// file, .cube text or a built-in look), the palette reference picture and the palette
// the effect extracted from it. Written on the main thread; the effects read the LUT
// and the reference on workers, under the lock.
#include "engine/effect_host.h"
#include "gfx/image.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tq {

class ColourChoices {
public:
    // Told after a change of the LUT that the live preview should follow.
    std::function<void()> changed;
    // Told (main thread) after the reference picture or the swatches changed, so that
    // the palette box follows.
    std::function<void()> paletteChanged;

    // Any thread.
    LutChoice CurrentLut() const;
    SharedPicture PaletteReference() const;

    // A chosen LUT: a file (the text is forgotten) or a text with its name.
    void SetLutChoice(const QString& name, const QByteArray& data, const QString& filePath);
    // The first built-in look becomes the LUT choice.
    void InitEmbeddedLUTs();
    // The built-in look `name` (ASCII case ignored) becomes the LUT choice; false and
    // nothing changes when there is none.
    bool LoadEmbeddedLUT(const QString& name);
    // The reference picture of the palette transfer from `path` (empty: the built-in
    // one), its longer side at most 512; false and nothing changes when it cannot be read.
    bool LoadPaletteReference(const QString& path);
    // Picking 404 with no LUT chosen loads the first built-in look; picking 406 with
    // no reference loads the built-in reference.
    void LoadDefaultsFor(int effect);
    // No LUT, no reference picture, no swatches.
    void Clear();

    // The palette the palette transfer extracted (0x00RRGGBB, darkest first).
    void SetSwatches(const std::vector<uint32_t>& swatches) {
        swatches_ = swatches;
        PaletteChanged();
    }
    const std::vector<uint32_t>& Swatches() const { return swatches_; }
    QString LutName() const;
    QString PaletteReferencePath() const;

private:
    void Changed() {
        if (changed) changed();
    }
    void PaletteChanged() {
        if (paletteChanged) paletteChanged();
    }

    mutable std::mutex lock_;
    QByteArray lutData_;
    QString lutName_, lutFilePath_;
    uint64_t lutSerial_ = 0;  // raised at every load or clear
    SharedPicture paletteReference_;
    QString paletteReferencePath_;
    std::vector<uint32_t> swatches_;  // main thread
};

} // namespace tq

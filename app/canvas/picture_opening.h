#pragma once
// Opening pictures: the open dialog (the open button waits for a running effect, the
// shortcut and the drop zone's link do not), files dropped on the workspace, the
// built-in "Default Image", the file named on the command line, and pasting a picture
// or SVG text. Files decode on a pool thread under the busy cursor and only the latest
// of several quick opens lands.
#include "gfx/image.h"

#include <QObject>
#include <QString>

#include <cstdint>

class QWidget;

namespace tq {

class PictureStage;
class Prompts;
struct DecodedPicture;
struct RunState;
struct VectorResultHooks;

class PictureOpening : public QObject {
    Q_OBJECT
public:
    PictureOpening(QWidget* window, PictureStage& stage, const RunState& run, Prompts& prompts,
                   const VectorResultHooks& vector);

    // The open button: nothing while an effect runs, else the open dialog.
    void OpenButton();
    // The open dialog; the chosen file is opened. Errors are shown, never raised.
    void OpenDialog();
    // Opens one picture file: decoded on a pool thread, installed when it comes back to
    // the main thread. On failure the message is shown and nothing changes (pictures,
    // file name, view, last effect). `landed` tells the end of the latest load.
    void Load(const QString& fileName);
    // True from a load's start until the latest load has landed.
    bool Pending() const { return pending_; }
    // Another picture replaces the shown one: a load still decoding will not land.
    void DropPending();
    // "Default Image": nothing while an effect runs, else the built-in picture, fitted.
    void OpenDefaultPicture();
    // A picture from elsewhere (a gallery thumbnail dropped on an empty canvas) becomes
    // the source and result, fitted.
    void OpenPicture(const SharedPicture& picture);
    // Pastes a picture or SVG text as the new source and result (nothing while an
    // effect runs); a pasted picture counts as unsaved.
    void Paste();

signals:
    // The latest load ended: installed, or failed with its message shown.
    void landed(const QString& fileName, bool installed);

private:
    void Finish(uint64_t load, const QString& fileName, const DecodedPicture& decoded);
    // Reads the clipboard into a picture; false when it holds none.
    bool PastedPicture(SharedPicture& image);

    QWidget* window_;
    PictureStage& stage_;
    const RunState& run_;
    Prompts& prompts_;
    const VectorResultHooks& vector_;
    uint64_t generation_ = 0;  // number of the latest load
    bool pending_ = false;
};

} // namespace tq

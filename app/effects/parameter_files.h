#pragma once
// The parameter panel's load and save icons: every effect's parameters read from or
// written to a ".tqk" file (3.x parameter files are converted on load and select the
// effect they name). The load icon asks for a file; the save icon asks for a name
// (".tqk" added when it has no extension), for leave to replace an existing file, saves
// and says so. Errors are shown, never raised.
#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace tq {

class EffectChooser;
class ParameterPanel;
class Prompts;
struct EffectSelection;

class ParameterFiles : public QObject {
public:
    ParameterFiles(QWidget* window, EffectSelection& selection, ParameterPanel& panel, EffectChooser& chooser,
                   Prompts& prompts);

    void LoadClick();
    void SaveClick();
    // Loads every effect's values from the file and shows the selected effect's anew.
    void Load(const QString& fileName);
    // Stores the sliders into the selected effect's record, then writes the whole table;
    // throws when the file cannot be written (an existing file stays as it was).
    void Save(const QString& fileName);

    // Told after a load: the live preview follows.
    std::function<void()> loaded;

private:
    EffectSelection& selection_;
    ParameterPanel& panel_;
    EffectChooser& chooser_;
    Prompts& prompts_;
};

} // namespace tq

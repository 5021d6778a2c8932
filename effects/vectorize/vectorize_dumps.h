#pragma once
// Developer dumps of Vectorize: region maps as PNG files, CSV logs of the merging, the
// sliver decisions, the tracing, the fitting and the area safety, and the phase times.
// They exist only while a dump folder is set (the command-line vectorize mode sets it)
// and never change a result.
#include <QElapsedTimer>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tq {

struct VectorizeRunState;

// The folder the next runs dump into; empty (the default) turns the dumps off.
void SetVectorizeDumpFolder(const QString& folder);
QString VectorizeDumpFolder();

// Saves `lines` as text with CR LF line ends; false when the file could not be written.
using DumpTextWriter = std::function<bool(const QString& path, const QByteArray& text)>;
// Tests replace the writer to see a failed write (nullptr: the real file writer).
void SetVectorizeDumpWriterForTesting(DumpTextWriter writer);

// The dumps of one run, made at its start when a folder is set.
class VectorizeDumps {
public:
    explicit VectorizeDumps(QString folder);

    // The file `name` inside the folder.
    QString PathOf(const QString& name) const;
    // A text dump; a file that cannot be written ends the run with an error.
    void SaveLines(const QString& name, const QStringList& lines) const;
    // A picture dump as "<name>.png"; one that cannot be written is skipped.
    void SavePicture(const QString& name, const QImage& picture) const;

    // "phase;milliseconds since the run started" (cumulative).
    void MarkPhase(const char* phase);
    // The phase times as "00_timing.csv".
    void SavePhaseTimes() const;

private:
    QString folder_;
    QElapsedTimer started_;
    QStringList phaseTimes_;
};

// Makes the run's dumps when a folder is set (nothing otherwise).
std::shared_ptr<VectorizeDumps> StartVectorizeDumps();

// The colour of every pixel's region (magenta where it has none), opaque.
QImage VectorizeRegionColourPicture(const VectorizeRunState& s);
// Every pixel's region number as a 24-bit colour, opaque.
QImage VectorizeLabelPicture(const VectorizeRunState& s);
// The region colour map as "<name>.png" when the run dumps.
void DumpVectorizeMapPNG(const VectorizeRunState& s, const char* name);
// Marks a phase when the run dumps.
void VectPhaseMark(const VectorizeRunState& s, const char* phase);

} // namespace tq

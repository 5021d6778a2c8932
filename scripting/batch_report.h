#pragma once
// What a batch run tells the user: the count of the list while it is assembled, the
// progress while it runs, and the closing message, which counts the results written
// and names each file left without one, with the reason.
#include <QString>
#include <QStringList>

#include <vector>

namespace tq {

// "No images selected yet", "1 image selected" or "%d images selected", translated.
QString BatchCountText(int count);

// "Processing image %d of %d...", translated.
QString BatchProgressText(int index, int count);

// Why a file of the list got no result.
enum class BatchMiss {
    LoadFailed,    // the file could not be opened
    TreatmentFailed,  // the effect run failed or was cancelled
    ScriptFailed,  // the script stopped with an error (its text is kept)
    SaveFailed,    // writing the result failed
};

// The outcome of each file a run reached.
class BatchTally {
public:
    void Written() { ++written_; }
    // `detail`: the script's error text for ScriptFailed, the writer's for SaveFailed.
    void Missed(const QString& sourcePath, BatchMiss reason, const QString& detail = {});
    void Clear();

    int WrittenCount() const { return written_; }
    int MissedCount() const { return int(misses_.size()); }

    // "Batch complete: %d of %d images processed." with the results written and
    // `listCount`, then, when files got no result, an empty line, "No result was
    // written for:" and one line per file: its name, " (", the reason, ")".
    QString ClosingMessage(int listCount) const;

private:
    struct Miss {
        QString name;
        BatchMiss reason;
        QString detail;
    };
    int written_ = 0;
    std::vector<Miss> misses_;
};

} // namespace tq

#pragma once
// The names of a batch's result files: one result path per source (folder, base name,
// the effect's suffix, extension) and the counter that keeps every result a new file.
#include <QSet>
#include <QString>

#include <functional>

namespace tq {

// The extensions a result keeps from its source; any other source gives ".png".
bool IsKeptResultExtension(const QString& extension);

// The result path of `sourcePath`: `destDir` (empty: the source's own folder) + the
// source's base name + `suffix` + the extension. The extension is ".svg" for a vector
// result; else `batchFormat` when it is ".jpg", ".png" or ".webp" (any case); else
// the source's extension in lower case when it is ".jpg", ".jpeg", ".png" or ".webp";
// else ".png".
QString BatchOutputPath(const QString& sourcePath, const QString& destDir, const QString& suffix,
                        const QString& batchFormat, bool vectorResult);

// The result names one batch run hands out. A name is taken when the run handed it
// out before (letter case ignored) or a file or folder of that name exists: the
// counter then goes on, " (2)", " (3)", ... before the extension, so that no result
// replaces a file, neither a source nor an earlier batch's result.
class BatchResultNames {
public:
    using ExistsFunc = std::function<bool(const QString& path)>;
    // `exists` (tests) answers whether a path is on disk; by default the file system.
    explicit BatchResultNames(ExistsFunc exists = {});

    // The first free form of `path`, registered as handed out.
    QString Unique(const QString& path);
    // Forgets every name handed out (a new run).
    void Clear() { handedOut_.clear(); }

private:
    bool Taken(const QString& path) const;

    ExistsFunc exists_;
    QSet<QString> handedOut_;  // case-folded
};

} // namespace tq

#pragma once
// A benchmark report: one record per line, each line appended and flushed as soon as
// it is made, so a run that dies midway keeps every finished line.
#include <QFile>
#include <QString>

namespace tq {

class BenchReport {
public:
    // Starts the file empty. Writes that fail are dropped; the run goes on.
    explicit BenchReport(const QString& path);
    void AddLine(const QString& line);
    bool Ok() const { return ok_; }

private:
    QFile file_;
    bool ok_ = false;
};

} // namespace tq

/*
 * Once opening, writing or flushing has failed, ok_ stays false and each later line is dropped
 * without another try.
 */
#include "brushes/bench_report.h"

namespace tq {

BenchReport::BenchReport(const QString& path) : file_(path) {
    ok_ = file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void BenchReport::AddLine(const QString& line) {
    if (!ok_) return;
    const QByteArray bytes = line.toUtf8() + '\n';
    ok_ = file_.write(bytes) == bytes.size() && file_.flush();
}

} // namespace tq

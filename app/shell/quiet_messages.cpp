/*
 * Sorts Qt's messages by severity in one process-wide handler.
 */
#include "app/shell/quiet_messages.h"

#include "core/debug_log.h"

#include <QtGlobal>

#include <cstdio>

namespace tq {

namespace {

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        // Flushed here because Qt aborts the process once the handler returns from a fatal
        // message.
        std::fflush(stderr);
        return;
    }
    if (DebugLogEnabled()) DebugLog(QStringLiteral("Qt: ") + text);
}

} // namespace

void RouteQtNotesToDebugLog() { qInstallMessageHandler(Handler); }

} // namespace tq

#pragma once
// Headless test mode: "--wctest <input> <output> [P1..P5] [effect]" runs one effect on
// one picture file with no window, writes the result and "wctest_status.txt" beside it.
#include "engine/picture_decoding.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>

namespace tq {

struct WcTestOutcome {
    bool ran = false;   // the switch was present
    bool ok = false;    // the status line is "ok ..."
    QString status;     // the status line
};

// Looks for "--wctest" (ASCII case-insensitive) in args[1..]; when present runs the
// test. An application object must exist (the caller makes an offscreen one).
// Every failure, whatever was thrown, ends in an "ERROR ..." status line. The status
// goes to stderr instead of the status file when no output was given or the file
// cannot be written (the outcome is then not ok either). `beforeEffect` (optional)
// runs after the picture was decoded, just before the effect: the caller finishes
// there what it started meanwhile (the built-in pictures); what it throws fails the run.
WcTestOutcome RunWcTest(const QStringList& args, const std::function<void()>& beforeEffect = {});

// Reports `status` where the test mode of `args` reports: the status file beside the
// output, or stderr when there is no output or the file cannot be written (or would
// replace the input picture). True when it went to the status file. For failures
// around the run (the application object, the built-in pictures).
bool WriteWcTestStatus(const QStringList& args, const QString& status);

// The "ERROR <class>: <message>" line for `error` (std::current_exception() in a
// catch block). Anything that is not a std::exception is an unknown exception.
QString WcTestErrorLine(std::exception_ptr error);

// The output folder of the running test mode (with a trailing "/"), empty otherwise.
QString WcTestDumpDir();

} // namespace tq

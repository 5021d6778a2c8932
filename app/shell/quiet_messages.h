#pragma once
// Headless runs answer through their status file and exit code; Qt's own notes
// (a decoder's warning about a colour profile, a font fallback) are not part of
// that answer. They go to the debug log when it is on, and nowhere otherwise.
namespace tq {

// Installs the message handler for the rest of the process: debug, info and
// warning messages to the debug log; critical and fatal ones still to stderr.
void RouteQtNotesToDebugLog();

} // namespace tq

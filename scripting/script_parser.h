#pragma once
// Reads a .tqs script: one command per line; blank lines and lines opening with "#"
// are skipped. Parsing never stops at an error: every faulty line adds one message
// ("Line %d: ...") and parsing goes on.
#include "scripting/script_command.h"

#include <QStringList>

#include <vector>

namespace tq {

// Fills `commands` in line order and `errors` with the messages; true exactly when
// there is no message. Touches no shared state.
bool ParseScript(const QStringList& lines, std::vector<ScriptCommand>& commands, QStringList& errors);

} // namespace tq

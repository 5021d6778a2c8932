#pragma once
// The label a script run shows for a command while it runs ("Save → before").
#include "scripting/script_command.h"

#include <QString>

namespace tq {

QString ScriptStepLabel(const ScriptCommand& command);

} // namespace tq

#pragma once
// The script language's built-in reference text, before the quick index is added
// (ScriptReferenceBuilder): the title, its "=" line, then the sections in order.
#include <QString>

namespace tq {

QString ScriptReferenceSourceText();

} // namespace tq

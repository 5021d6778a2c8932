#pragma once
// The help: the program's own help pages unpacked beside the settings, in the
// Documents folder, and opened in the browser; the online help when that folder
// cannot be written.
namespace tq {

class Prompts;

void OpenHelp(Prompts& prompts);

} // namespace tq

#pragma once
// The user's settings: "settings.txt" in the product folder of the Documents folder,
// one key=value per line, read once on first use and rewritten whole on every change.
#include <QString>

namespace tq {

// The value stored under `key` (matched without regard to case), or `defaultValue`.
QString GetSetting(const QString& key, const QString& defaultValue = QString());
// Stores `value` under `key`; an empty value removes the key. Written to disk at once.
// A key that is empty or holds "=", CR or LF, and a value holding CR or LF, would break
// the one-line-per-entry layout: such a call changes nothing (it is logged).
void SetSetting(const QString& key, const QString& value);

// Folder that holds "settings.txt" (the product folder "Tintoramique" inside the
// Documents folder). Tests point it elsewhere with SetSettingsBaseFolderForTesting,
// which also forgets what was loaded.
QString SettingsFolder();
void SetSettingsBaseFolderForTesting(const QString& documentsFolder);

// Full path of "settings.txt", computed anew on each call.
QString SettingsFileName();

// Loads the file on the first call of the run (later calls do nothing). Only a regular
// file (links followed) of less than 1 MB is read. A file that exists but is anything
// else (a device, a FIFO, a folder, a huge file), or cannot be read or decoded, counts
// as empty for this run, and is renamed aside (never overwritten) before the next write.
void EnsureSettingsLoaded();

// Rewrites "settings.txt" from the list in memory (UTF-8 with byte-order mark, LF line
// ends), through a temporary file renamed over the old one. Returns false when the
// file could not be written; the list in memory is kept either way.
bool SaveSettings();

} // namespace tq

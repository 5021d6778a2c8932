#pragma once
// The user's settings: "settings.txt" in the product folder of the Documents folder,
// one key=value per line, read once on first use and rewritten whole on every change.
#include <QString>

namespace tq {

// The value stored under `key` (matched without regard to case), or `defaultValue`.
QString GetSetting(const QString& key, const QString& defaultValue = QString());
// Stores `value` under `key`; an empty value removes the key. Written to disk at once.
void SetSetting(const QString& key, const QString& value);

// Folder that holds "settings.txt" (the product folder "Tintoramique" inside the
// Documents folder). Tests point it elsewhere with SetSettingsBaseFolderForTesting,
// which also forgets what was loaded.
QString SettingsFolder();
void SetSettingsBaseFolderForTesting(const QString& documentsFolder);

} // namespace tq

#pragma once
// File dialog filters. The program writes them as "description|patterns" pairs joined
// by "|", the patterns of one pair separated by ";" ("Image files|*.jpg;*.png|All
// files|*.*"); Qt's file dialogs take "description (pattern pattern);;..." instead.
#include <QString>

namespace tq {

// The Qt form of a "description|patterns|..." filter: each pair becomes
// "description (patterns)" with the patterns separated by blanks, and the pairs are
// joined by ";;". "*.*" becomes "*", so that names without a dot are listed too. A
// description that already ends in its own "(*...)" loses it (the patterns follow
// anyway); a pair without patterns gives "description (*)".
QString QtFileDialogFilter(const QString& filter);

} // namespace tq

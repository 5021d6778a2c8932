#pragma once
// The maker's web site. Its host name appears in the update check (version file and
// home page) and in two interface texts ("Error connecting to <host>" and "Would you
// like to visit <host> to download it?"). The language lists are written with the
// neutral placeholder host below; loading a list puts the configured host in its place,
// so the lists keep working as dictionary keys when the host changes.
#include <QString>

namespace tq {

// Host name written in the language lists.
inline constexpr char kLanguageListHost[] = "tintoramique.example";

// Host name of the maker's web site used by the program.
inline constexpr char kMakerHost[] = "tintoramique.example";

inline QString MakerHostName() { return QString::fromLatin1(kMakerHost); }

} // namespace tq

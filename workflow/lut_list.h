#pragma once
// The LUT selector's list without widgets: the built-in looks, .cube files chosen on
// disk and looks read from ZIP archives (kept for the program's run, under a byte
// budget, listed again by every new panel), the current choice (name, .cube text and
// file path, exactly one of text and path in use for the effect) and the preview of a
// thumbnail graded by the effect's own reader and lookup at full intensity.
//
// Files and archives come from anywhere: a file above the reader's size cap, an
// archive member above kLutMemberMaxBytes (as declared or as read), junk members and
// members that are not .cube are never read whole; a file or member whose text holds
// no usable 3D table is named in the problems and not listed. Main thread, except
// LutPreview (any thread).
#include "effects/photolab/cube_lut.h"
#include "gfx/image.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace tq {

// The largest archive member read, and the budget of all looks kept from archives.
constexpr qint64 kLutMemberMaxBytes = 64LL << 20;
constexpr qint64 kZipLutBudgetBytes = 256LL << 20;
// The preview's thumbnail: at most this many pixels on its longer side.
constexpr int kLutThumbnailSide = 540;

enum class LutItemKind { BuiltIn, File, Zip };

struct LutItem {
    QString name;
    LutItemKind kind = LutItemKind::BuiltIn;
    QString path;     // File: the .cube file
    QByteArray data;  // Zip: the member's text
};

// What Select hands to the window.
struct LutSelection {
    QString name;
    QByteArray data;  // empty for a file
    QString path;     // empty unless a file
};

class LutList {
public:
    // Built-ins, then the looks kept from archives.
    LutList();

    const std::vector<LutItem>& Items() const { return items_; }
    int Selected() const { return selected_; }
    const LutSelection& Current() const { return current_; }

    // The window's LUT: the first item of that name is selected (item 0 when none);
    // without text and file, the selected built-in's text is taken.
    void Initialize(const QString& name, const QByteArray& data, const QString& filePath);
    // The item becomes the choice (nothing for an index outside the list or the item
    // already chosen): a file keeps its path and no text, the others their text and
    // no path. True when the choice changed.
    bool Select(int index);
    // Chosen files in order: .zip archives add their .cube members, other files are
    // .cube files. The last item added is selected. Problems (English, one per file
    // or member: its name and what is wrong) go to `problems`. Returns the number of
    // items added.
    int AddFiles(const QStringList& paths, QStringList& problems);

    // The current choice's table (through the effect's content-keyed cache); size 0
    // and the problem when it has none.
    CubeLut CurrentTable() const;

private:
    int AddZip(const QString& path, QStringList& problems);

    std::vector<LutItem> items_;
    int selected_ = -1;
    LutSelection current_;
};

// The preview's thumbnail of a picture (itself when small enough).
SharedPicture LutThumbnail(const SharedPicture& picture);
// `thumb` graded by `lut` at intensity 1 (the effect's row lookup); nil without a table.
QImage LutPreview(const SharedPicture& thumb, const CubeLut& lut);

// The looks read from archives so far, and the bytes they hold (tests).
std::vector<LutItem> ZipLuts();
qint64 ZipLutBytes();
void ClearZipLutsForTesting();
// Tests: another budget (a negative value restores kZipLutBudgetBytes).
void SetZipLutBudgetForTesting(qint64 bytes);

} // namespace tq

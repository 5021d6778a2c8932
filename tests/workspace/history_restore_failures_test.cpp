// Restoring a history state, or an older gallery item, never fails silently: a state
// larger than Qt's reader allows by default is restored all the same, and a state
// that cannot be decoded leaves the history where it was and says so.
#include "workspace/gallery_store.h"
#include "workspace/image_history.h"

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace tq {
namespace {

// Qt's reader refuses pictures over a process-wide limit (128 MB by default, which the
// decoder of opened files raises). A session that never opened a file keeps the
// default; here the limit is brought down to 1 MB instead, so that a picture of
// 2.4 MB stands for one of over 33.5 megapixels.
class LowReaderLimit {
public:
    LowReaderLimit() : previous_(QImageReader::allocationLimit()) { QImageReader::setAllocationLimit(1); }
    ~LowReaderLimit() { QImageReader::setAllocationLimit(previous_); }

private:
    int previous_;
};

constexpr int kWide = 1000, kHigh = 600;  // 2.4 MB decoded

SharedPicture Filled(int w, int h, QRgb colour) {
    QImage img(w, h, kPixelFormat);
    img.fill(colour);
    return MakeImage(img);
}

int RedOf(const SharedPicture& p) { return p ? qRed(p->pixel(p->width() / 2, p->height() / 2)) : -1; }

TEST(HistoryRestore, AStateOverTheReadersDefaultLimitIsRestored) {
    LowReaderLimit low;
    ImageHistory h;
    const SharedPicture source = Filled(kWide, kHigh, qRgb(40, 90, 200));
    h.Save(Filled(kWide, kHigh, qRgb(200, 20, 20)), source);
    h.Save(Filled(kWide, kHigh, qRgb(20, 200, 20)), source);
    h.Flush();
    ASSERT_EQ(h.Count(), 2);
    SharedPicture display, restoredSource;
    ASSERT_TRUE(h.Undo(display, restoredSource));
    EXPECT_FALSE(h.LastStepFailed());
    ASSERT_TRUE(display);
    EXPECT_EQ(display->size(), QSize(kWide, kHigh));
    EXPECT_NEAR(RedOf(display), 200, 3);
    EXPECT_TRUE(restoredSource);
}

TEST(HistoryRestore, AnOlderGalleryItemOverTheReadersDefaultLimitIsRestored) {
    LowReaderLimit low;
    GalleryStore gallery;
    gallery.Add(Filled(kWide, kHigh, qRgb(200, 20, 20)), true);
    gallery.Add(Filled(64, 48, qRgb(0, 0, 0)), false);
    gallery.Add(Filled(64, 48, qRgb(0, 0, 0)), false);
    ASSERT_FALSE(gallery.Item(2).picture);  // held encoded
    ASSERT_FALSE(gallery.Item(2).encoded.isEmpty());
    const SharedPicture back = gallery.Picture(2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), QSize(kWide, kHigh));
    EXPECT_NEAR(RedOf(back), 200, 3);
}

// States 1 and 3 are stored as pictures; state 2 is stored as bytes no reader takes
// (damaged memory, a reader refusing it).
TEST(HistoryRestore, AStateThatCannotBeDecodedLeavesTheCursorAndSaysSo) {
    ImageHistory h;
    const SharedPicture source = Filled(16, 16, qRgb(40, 90, 200));
    const SharedPicture damaged = Filled(16, 16, qRgb(128, 0, 0));
    h.SetEncoder([damaged](const SharedPicture& img, int quality) {
        if (img == damaged) return QByteArray("not a picture at all");
        return EncodeHistoryImage(img, quality);
    });
    h.Save(Filled(16, 16, qRgb(16, 0, 0)), source);
    h.Save(damaged, source);
    h.Save(Filled(16, 16, qRgb(48, 0, 0)), source);
    h.Flush();
    ASSERT_EQ(h.Count(), 3);

    SharedPicture display = Filled(1, 1, 0), restoredSource = Filled(1, 1, 0);
    EXPECT_FALSE(h.Undo(display, restoredSource));
    EXPECT_TRUE(h.LastStepFailed());
    EXPECT_FALSE(display);
    // The cursor stayed on the newest state: nothing to redo, and a redo restores it.
    EXPECT_FALSE(h.CanRedo());
    EXPECT_TRUE(h.CanUndo());
    ASSERT_TRUE(h.Redo(display, restoredSource));
    EXPECT_FALSE(h.LastStepFailed());
    EXPECT_NEAR(RedOf(display), 48, 3);

    // Nothing to step to is no failure.
    ImageHistory single;
    single.Save(Filled(16, 16, qRgb(16, 0, 0)), source);
    single.Flush();
    EXPECT_FALSE(single.Undo(display, restoredSource));
    EXPECT_FALSE(single.LastStepFailed());
}

} // namespace
} // namespace tq

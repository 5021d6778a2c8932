#include "workspace/image_history.h"

#include "engine/effect_run.h"
#include "engine/kept_pictures.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tq;

namespace {

constexpr int kSide = 16;

// An opaque picture that carries a state number in its colour: red holds the number
// mod 16 and green the number div 16, in steps of 16, far apart enough to read back
// after JPEG.
SharedPicture StatePicture(int state, int w = kSide, int h = kSide) {
    QImage img(w, h, kPixelFormat);
    img.fill(QColor((state % 16) * 16, (state / 16) * 16, 128));
    return MakeImage(img);
}

int StateOf(const QImage& img) {
    const QRgb p = img.pixel(img.width() / 2, img.height() / 2);
    return static_cast<int>(std::lround(qRed(p) / 16.0)) + 16 * static_cast<int>(std::lround(qGreen(p) / 16.0));
}
int StateOf(const SharedPicture& img) { return img ? StateOf(*img) : -1; }

std::vector<int> EntryStates(const ImageHistory& h) {
    std::vector<int> states;
    for (const HistorySnapshot& s : h.Entries()) states.push_back(StateOf(DecodeHistoryImage(s.DisplayData)));
    return states;
}

// Polls a condition that other threads make true; gives up after 120 s.
template <class Pred>
bool WaitFor(Pred pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds back the encoding of chosen pictures until opened.
class EncodeGate {
public:
    ~EncodeGate() { Open(); }
    void Hold(const SharedPicture& img) {
        std::lock_guard<std::mutex> lock(m_);
        held_.push_back(img.get());
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    HistoryEncoder Encoder() {
        return [this](const SharedPicture& img, int quality) {
            std::unique_lock<std::mutex> lock(m_);
            if (std::find(held_.begin(), held_.end(), img.get()) != held_.end())
                cv_.wait_for(lock, std::chrono::seconds(120), [this] { return open_; });
            lock.unlock();
            return EncodeHistoryImage(img, quality);
        };
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    std::vector<const QImage*> held_;
};

bool IsPng(const QByteArray& data) { return data.startsWith("\x89PNG\r\n\x1a\n"); }
bool IsJpeg(const QByteArray& data) { return data.startsWith("\xFF\xD8"); }

} // namespace

// ---- the ring: saving, stepping, truncating ------------------------------------------

TEST(ImageHistory, OneSaveCannotBeUndone) {
    ImageHistory h;
    h.Save(StatePicture(1), StatePicture(1));
    h.Flush();
    EXPECT_EQ(h.Count(), 1);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());
    SharedPicture d = StatePicture(9), s = StatePicture(9);
    EXPECT_FALSE(h.Undo(d, s));
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(s, nullptr);
}

TEST(ImageHistory, TwoSavesUndoStopsOnTheFirstAndRedoOnTheNewest) {
    ImageHistory h;
    SharedPicture src = StatePicture(7);
    h.Save(StatePicture(1), src);
    h.Save(StatePicture(2), src);
    h.Flush();
    EXPECT_EQ(h.Count(), 2);
    EXPECT_TRUE(h.CanUndo());
    EXPECT_FALSE(h.CanRedo());

    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(d), 1);
    EXPECT_EQ(StateOf(s), 7);
    EXPECT_FALSE(h.CanUndo());
    EXPECT_TRUE(h.CanRedo());
    ASSERT_TRUE(h.Undo(d, s));  // stays on the oldest and restores it again
    EXPECT_EQ(StateOf(d), 1);

    ASSERT_TRUE(h.Redo(d, s));
    EXPECT_EQ(StateOf(d), 2);
    EXPECT_FALSE(h.CanRedo());
    ASSERT_TRUE(h.Redo(d, s));  // the newest again
    EXPECT_EQ(StateOf(d), 2);
    EXPECT_EQ(StateOf(s), 7);
}

TEST(ImageHistory, HundredAndOneSavesKeepTheNewestHundred) {
    ImageHistory h;
    SharedPicture src = StatePicture(200);
    for (int i = 0; i < 101; ++i) h.Save(StatePicture(i), src);
    h.Flush();
    EXPECT_EQ(h.Count(), 100);
    std::vector<int> expected;
    for (int i = 1; i <= 100; ++i) expected.push_back(i);
    EXPECT_EQ(EntryStates(h), expected);

    SharedPicture d, s;
    for (int i = 99; i >= 1; --i) {
        ASSERT_TRUE(h.Undo(d, s));
        ASSERT_EQ(StateOf(d), i);
    }
    EXPECT_FALSE(h.CanUndo());
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(d), 1);  // the first state (0) is gone
}

TEST(ImageHistory, SaveAfterUndoDropsTheStatesAfterTheCursor) {
    ImageHistory h;
    SharedPicture src = StatePicture(50);
    for (int i = 1; i <= 3; ++i) h.Save(StatePicture(i), src);
    h.Flush();
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    ASSERT_TRUE(h.Undo(d, s));
    h.Save(StatePicture(4), src);
    h.Flush();
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(EntryStates(h), (std::vector<int>{1, 4}));
    EXPECT_FALSE(h.CanRedo());
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(d), 1);
    EXPECT_EQ(StateOf(s), 50);
}

TEST(ImageHistory, TruncationAcrossTheRingEndKeepsTheRightStates) {
    ImageHistory h;
    SharedPicture src = StatePicture(250);
    for (int i = 0; i < 105; ++i) h.Save(StatePicture(i), src);  // newest slot wrapped to 4
    h.Flush();
    SharedPicture d, s;
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(h.Undo(d, s));  // cursor before the ring end
    ASSERT_EQ(StateOf(d), 97);
    h.Save(StatePicture(150), src);
    h.Flush();
    std::vector<int> expected;
    for (int i = 5; i <= 97; ++i) expected.push_back(i);
    expected.push_back(150);
    EXPECT_EQ(EntryStates(h), expected);
    EXPECT_FALSE(h.CanRedo());
}

// ---- ordering of the background encoding ---------------------------------------------

TEST(ImageHistory, AJobThatFinishesFirstStillEntersAfterTheEarlierSave) {
    EncodeGate gate;
    ImageHistory h;
    h.SetEncoder(gate.Encoder());
    SharedPicture first = StatePicture(1), second = StatePicture(2), src = StatePicture(60);
    gate.Hold(first);
    h.Save(first, src);
    h.Save(second, src);
    ASSERT_TRUE(WaitFor([&] { return h.ReadySaves() == 1; }));  // the second is done
    EXPECT_EQ(h.Count(), 0);  // and waits for the first
    EXPECT_EQ(h.PendingSaves(), 2);
    gate.Open();
    h.Flush();
    EXPECT_EQ(h.PendingSaves(), 0);
    EXPECT_EQ(EntryStates(h), (std::vector<int>{1, 2}));
}

TEST(ImageHistory, PendingSavesCountForUndoAndBlockRedo) {
    EncodeGate gate;
    ImageHistory h;
    h.SetEncoder(gate.Encoder());
    SharedPicture src = StatePicture(61);
    h.Save(StatePicture(1), src);
    h.Flush();
    SharedPicture held = StatePicture(2);
    gate.Hold(held);
    h.Save(held, src);
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(h.PendingSaves(), 1);
    EXPECT_TRUE(h.CanUndo());  // one entry and one on its way
    gate.Open();
    h.Flush();

    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    ASSERT_TRUE(h.CanRedo());
    EncodeGate gate2;
    h.SetEncoder(gate2.Encoder());
    SharedPicture held2 = StatePicture(3);
    gate2.Hold(held2);
    h.Save(held2, src);
    EXPECT_FALSE(h.CanRedo());  // the cursor is behind, but a save is pending
    EXPECT_TRUE(h.CanUndo());
    gate2.Open();
    h.Flush();
    EXPECT_EQ(EntryStates(h), (std::vector<int>{1, 3}));
}

TEST(ImageHistory, QueuedCommitLandsThroughTheEventLoopAndDoesNothingAfterFlush) {
    ImageHistory h;
    SharedPicture src = StatePicture(62);
    h.Save(StatePicture(1), src);
    ASSERT_TRUE(WaitFor([&] {
        QCoreApplication::processEvents();
        return h.Count() == 1;
    }));
    EXPECT_EQ(h.PendingSaves(), 0);

    h.Save(StatePicture(2), src);
    h.Flush();  // commits it; its queued call is still waiting in the event queue
    ASSERT_EQ(h.Count(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(h.Count(), 2);
    EXPECT_EQ(EntryStates(h), (std::vector<int>{1, 2}));
}

TEST(ImageHistory, WithoutTheEventLoopFinishedSavesLandAtTheNextSave) {
    // A batch run saves state after state and never returns to the event loop.
    ImageHistory h;
    SharedPicture src = StatePicture(63);
    h.Save(StatePicture(1), src);
    ASSERT_TRUE(WaitFor([&] { return h.ReadySaves() == 1; }));
    h.Save(StatePicture(2), src);
    EXPECT_EQ(h.Count(), 1);
    h.Flush();
    EXPECT_EQ(EntryStates(h), (std::vector<int>{1, 2}));
}

TEST(ImageHistory, QueuedCommitAfterTheHistoryIsGoneIsHarmless) {
    QCoreApplication::processEvents();  // nothing of earlier tests is left waiting
    // Counts the queued calls the event loop delivers to the application object,
    // where a finished save queues its commit.
    struct QueuedCalls : QObject {
        int count = 0;
        bool eventFilter(QObject* target, QEvent* event) override {
            if (target == QCoreApplication::instance() && event->type() == QEvent::MetaCall) ++count;
            return false;
        }
    } queued;
    QCoreApplication::instance()->installEventFilter(&queued);

    auto encoderToken = std::make_shared<int>(0);
    const std::weak_ptr<int> encoderAlive = encoderToken;
    std::weak_ptr<const QImage> pictureAlive;
    {
        ImageHistory h;
        h.SetEncoder([encoderToken](const SharedPicture& img, int q) { return EncodeHistoryImage(img, q); });
        encoderToken.reset();
        const SharedPicture picture = StatePicture(1);
        pictureAlive = picture;
        h.Save(picture, picture);
        EXPECT_EQ(queued.count, 0);
    }  // its save has finished and queued its commit, which outlives the history
    // Everything the history held went with it, although the commit is still queued.
    EXPECT_TRUE(encoderAlive.expired());
    EXPECT_TRUE(pictureAlive.expired());
    QCoreApplication::processEvents();
    // The commit did arrive (and found nothing to commit to).
    EXPECT_GE(queued.count, 1);
    QCoreApplication::instance()->removeEventFilter(&queued);
}

TEST(ImageHistory, AStateThatEncodesToNothingIsSkippedAndLaterSavesCommit) {
    ImageHistory h;
    SharedPicture bad = StatePicture(2);
    h.SetEncoder([bad](const SharedPicture& img, int q) {
        return img == bad ? QByteArray() : EncodeHistoryImage(img, q);
    });
    SharedPicture src = StatePicture(63);
    h.Save(StatePicture(1), src);
    h.Save(bad, src);
    h.Save(StatePicture(3), src);
    h.Flush();
    EXPECT_EQ(h.PendingSaves(), 0);
    EXPECT_EQ(EntryStates(h), (std::vector<int>{1, 3}));
}

TEST(ImageHistory, NilResultUsesNoSequenceNumberAndFiresNothing) {
    ImageHistory h;
    int fired = 0;
    h.SetOnImageSaved([&](const SharedPicture&, const SharedPicture&, bool) { ++fired; });
    h.Save(nullptr, StatePicture(1));
    EXPECT_EQ(h.PendingSaves(), 0);
    EXPECT_EQ(fired, 0);
    h.Flush();
    EXPECT_EQ(h.Count(), 0);
}

TEST(ImageHistory, ClearEmptiesTheRingAndLaterSavesGoOn) {
    ImageHistory h;
    SharedPicture src = StatePicture(64);
    h.Save(StatePicture(1), src);
    h.Save(StatePicture(2), src);
    h.Clear();
    EXPECT_EQ(h.Count(), 0);
    EXPECT_EQ(h.MemoryUsedBytes(), 0);
    EXPECT_FALSE(h.CanUndo());
    h.Save(StatePicture(3), src);
    h.Save(StatePicture(4), src);
    h.Flush();
    EXPECT_EQ(EntryStates(h), (std::vector<int>{3, 4}));
    // The first entry after the reset stores the source again, although it is the same.
    ASSERT_EQ(h.Entries().size(), 2u);
    EXPECT_EQ(h.Entries()[0].SnapshotType, SnapshotKind::stSourceChange);
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(s), 64);
}

TEST(ImageHistory, MemoryUsedIsTheSumOfTheStoredBytes) {
    ImageHistory h;
    SharedPicture mask = StatePicture(3);
    h.Save(StatePicture(1), StatePicture(65), mask);
    h.Save(StatePicture(2), StatePicture(66));
    h.Flush();
    int64_t sum = 0;
    for (const HistorySnapshot& s : h.Entries()) sum += s.DisplayData.size() + s.SourceData.size() + s.EraserData.size();
    EXPECT_GT(h.Entries()[0].EraserData.size(), 0);
    EXPECT_EQ(h.MemoryUsedBytes(), sum);
}

// ---- sources -------------------------------------------------------------------------

TEST(ImageHistory, TheSourceIsStoredOnlyWhenItChanges) {
    ImageHistory h;
    std::vector<bool> changes;
    h.SetOnImageSaved([&](const SharedPicture&, const SharedPicture&, bool isSourceChange) {
        changes.push_back(isSourceChange);
    });
    SharedPicture a = StatePicture(70), b = StatePicture(71);
    h.Save(StatePicture(1), a);
    h.Save(StatePicture(2), a);
    h.Save(StatePicture(3), b);
    h.Save(StatePicture(4), b);
    h.Flush();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true, false}));
    std::vector<SnapshotKind> types;
    std::vector<bool> hasSource;
    for (const HistorySnapshot& s : h.Entries()) {
        types.push_back(s.SnapshotType);
        hasSource.push_back(!s.SourceData.isEmpty());
    }
    using T = SnapshotKind;
    EXPECT_EQ(types, (std::vector<T>{T::stSourceChange, T::stEffectChange, T::stSourceChange, T::stEffectChange}));
    EXPECT_EQ(hasSource, (std::vector<bool>{true, false, true, false}));

    // Each state comes back with the source that was in force.
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(s), 71);
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(s), 70);
    SharedPicture firstDecoded = s;
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(s), 70);
    EXPECT_EQ(s, firstDecoded);  // one source, decoded once
}

TEST(ImageHistory, UndoingToTheLiveSourceGivesThatPictureBackNotACopy) {
    // A source with fine detail that a lossy copy would not keep.
    QImage detailed(kSide, kSide, kPixelFormat);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) detailed.setPixel(x, y, (x + y) % 2 ? qRgb(250, 10, 10) : qRgb(10, 10, 250));
    {
        ImageHistory h;
        const SharedPicture a = MakeImage(detailed);
        h.Save(StatePicture(1), a);
        h.Save(StatePicture(2), a);
        h.Save(StatePicture(3), a);
        h.Flush();
        SharedPicture d, s;
        for (int state : {2, 1}) {
            ASSERT_TRUE(h.Undo(d, s));
            EXPECT_EQ(StateOf(d), state);
            EXPECT_EQ(s, a) << state;
        }
    }
    {
        // An opened picture is result and source at once: undoing back to it gives it
        // back as both.
        ImageHistory h;
        const SharedPicture opened = MakeImage(detailed);
        h.Save(opened, opened);
        h.Save(StatePicture(2), opened);
        h.Flush();
        SharedPicture d, s;
        ASSERT_TRUE(h.Undo(d, s));
        EXPECT_EQ(d, opened);
        EXPECT_EQ(s, opened);
    }
}

TEST(ImageHistory, ReselectingASourceAfterUndoStoresItAgain) {
    ImageHistory h;
    std::vector<bool> changes;
    h.SetOnImageSaved([&](const SharedPicture&, const SharedPicture&, bool isSourceChange) {
        changes.push_back(isSourceChange);
    });
    SharedPicture b = StatePicture(80), a = StatePicture(81);
    h.Save(StatePicture(1), b);  // open B
    h.Save(StatePicture(2), a);  // open A
    h.Save(StatePicture(3), b);  // B set as source
    h.Flush();
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));  // back to A: the window's source is now the restored A
    ASSERT_EQ(StateOf(s), 81);
    h.Save(StatePicture(4), b);  // B set as source again
    h.Save(StatePicture(5), b);  // an effect on B
    h.Flush();
    ASSERT_EQ(EntryStates(h), (std::vector<int>{1, 2, 4, 5}));
    // The gallery is told that B became the source again.
    EXPECT_EQ(changes, (std::vector<bool>{true, true, true, true, false}));
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(d), 4);
    EXPECT_EQ(StateOf(s), 80);  // B, not the older A
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(s), 81);
}

TEST(ImageHistory, SavingTheRestoredSourceStoresNothingNew) {
    ImageHistory h;
    std::vector<bool> changes;
    h.SetOnImageSaved([&](const SharedPicture&, const SharedPicture&, bool isSourceChange) {
        changes.push_back(isSourceChange);
    });
    SharedPicture a = StatePicture(82), b = StatePicture(83);
    h.Save(StatePicture(1), a);
    h.Save(StatePicture(2), b);
    h.Flush();
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    ASSERT_EQ(StateOf(s), 82);
    h.Save(StatePicture(3), s);  // an effect run on the restored source
    h.Flush();
    EXPECT_EQ(changes, (std::vector<bool>{true, true, false}));
    ASSERT_EQ(h.Entries().size(), 2u);
    EXPECT_EQ(h.Entries()[1].SnapshotType, SnapshotKind::stEffectChange);
    ASSERT_TRUE(h.Undo(d, s));
    ASSERT_TRUE(h.Redo(d, s));
    EXPECT_EQ(StateOf(d), 3);
    EXPECT_EQ(StateOf(s), 82);
}

TEST(ImageHistory, SourcePushedOutOfTheRingComesBackAsACopyOfTheResult) {
    ImageHistory h;
    SharedPicture src = StatePicture(90);
    for (int i = 0; i < 101; ++i) h.Save(StatePicture(i), src);  // only the first stored the source
    h.Flush();
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(d), 99);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s, d);
    EXPECT_EQ(StateOf(s), 99);

    // That copy, used as the source of the next state, is stored with it: undoing to
    // the new state later gives the copy back, not a copy of the new result.
    SharedPicture copy = s;
    h.Save(StatePicture(150), copy);
    h.Save(StatePicture(151), copy);
    h.Flush();
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(d), 150);
    EXPECT_EQ(StateOf(s), 99);
}

TEST(ImageHistory, AResultThatIsAlsoTheSourceComesBackAsOnePicture) {
    ImageHistory h;
    SharedPicture both = StatePicture(1);
    h.Save(both, both);
    h.Save(StatePicture(2), both);
    h.Flush();
    EXPECT_TRUE(h.Entries()[0].SourceIsDisplay);
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, s);
    EXPECT_EQ(StateOf(d), 1);
}

TEST(ImageHistory, OverwritingTheOldestSlotDropsItsDecodedSource) {
    ImageHistory h;
    SharedPicture a = StatePicture(100), b = StatePicture(101);
    for (int i = 0; i < 100; ++i) h.Save(StatePicture(i), a);  // slot 0 holds source A
    h.Flush();
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));  // decodes A from slot 0 and keeps it
    ASSERT_EQ(StateOf(s), 100);
    ASSERT_TRUE(h.Redo(d, s));
    h.Save(StatePicture(200), b);  // overwrites slot 0, now with source B
    h.Save(StatePicture(201), b);
    h.Flush();
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(StateOf(d), 200);
    EXPECT_EQ(StateOf(s), 101);
}

// ---- what travels with a state -------------------------------------------------------

TEST(ImageHistory, EffectMaskAreaAndVectorStampComeBackWithTheirState) {
    ImageHistory h;
    SharedPicture first = StatePicture(1, 40, 30), second = StatePicture(2, 40, 30);
    h.SetVectStampSource([first](const SharedPicture& img) { return img == first ? 17 : 0; });
    KeepPicture(first, QRect(5, 4, 20, 10));
    QImage maskImg(40, 30, kPixelFormat);
    maskImg.fill(Qt::transparent);
    maskImg.setPixel(3, 2, qRgba(255, 255, 255, 255));
    SharedPicture mask = MakeImage(maskImg);

    SetLastEffect(103, 1, 2, 3, 4, 5);
    h.Save(first, first, mask);
    SetLastEffect(200, 9, 9, 9, 9, 9);
    h.Save(second, first);
    h.Flush();

    SetLastEffect(-1, 0, 0, 0, 0, 0);
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(LastEffectNumber(), 103);
    EXPECT_EQ(LastEffectParams(), (EffectParams{1, 2, 3, 4, 5}));
    EXPECT_EQ(h.LastRestoredVectStamp(), 17);
    EXPECT_EQ(KeptRectFor(d), QRect(5, 4, 20, 10));
    ASSERT_NE(h.LastRestoredEraserMask(), nullptr);
    EXPECT_EQ(h.LastRestoredEraserMask()->pixel(3, 2), qRgba(255, 255, 255, 255));
    EXPECT_EQ(qAlpha(h.LastRestoredEraserMask()->pixel(4, 2)), 0);

    ASSERT_TRUE(h.Redo(d, s));
    EXPECT_EQ(LastEffectNumber(), 200);
    EXPECT_EQ(h.LastRestoredVectStamp(), 0);
    EXPECT_EQ(h.LastRestoredEraserMask(), nullptr);
    EXPECT_EQ(KeptRectFor(d), QRect(0, 0, 40, 30));
    SetLastEffect(-1, 0, 0, 0, 0, 0);
}

// The vector stamp is the one in force when Save is called: the result may belong to
// another picture by the time the encoded state is committed.
TEST(ImageHistory, VectorStampIsTakenWhenTheStateIsSaved) {
    ImageHistory h;
    SharedPicture first = StatePicture(1, 40, 30), second = StatePicture(2, 40, 30);
    std::atomic<int> owned{17};
    h.SetVectStampSource([&owned, first](const SharedPicture& img) { return img == first ? owned.load() : 0; });
    // Commits wait until the test has moved the stamp on.
    std::promise<void> go;
    std::shared_future<void> gate = go.get_future().share();
    h.SetEncoder([gate](const SharedPicture& image, int quality) {
        gate.wait();
        return EncodeHistoryImage(image, quality);
    });
    h.Save(first, first);
    owned = 0;  // the next effect run empties the pending result
    h.Save(second, first);
    go.set_value();
    h.Flush();
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    EXPECT_EQ(h.LastRestoredVectStamp(), 17);
}

// ---- encoding ------------------------------------------------------------------------

TEST(HistoryEncoding, AnyNonOpaquePixelIsStoredLosslessly) {
    struct Case {
        const char* name;
        int alpha;   // of the one odd pixel; 255 = all opaque
        bool png;
    };
    const Case cases[] = {
        {"one transparent pixel in 2,000", 0, true},
        {"one almost opaque pixel in 2,000", 254, true},
        {"one half transparent pixel in 2,000", 128, true},
        {"all opaque", 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage img(50, 40, kPixelFormat);  // 2,000 pixels
        img.fill(QColor(200, 100, 50));
        img.setPixel(17, 23, qPremultiply(qRgba(200, 100, 50, c.alpha)));
        SharedPicture pic = MakeImage(img);
        EXPECT_EQ(HasTransparency(pic), c.alpha != 255);
        const QByteArray data = EncodeHistoryImage(pic, 92);
        EXPECT_EQ(IsPng(data), c.png);
        EXPECT_EQ(IsJpeg(data), !c.png);
    }
}

TEST(HistoryEncoding, TransparencySurvivesUndoExactly) {
    QImage img(50, 40, kPixelFormat);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) img.setPixel(x, y, qRgb(x * 5, y * 6, 77));
    img.setPixel(17, 23, qRgba(0, 0, 0, 0));
    img.setPixel(18, 23, qPremultiply(qRgba(240, 120, 60, 128)));
    SharedPicture pic = MakeImage(img);

    ImageHistory h;
    h.Save(pic, pic);
    h.Save(StatePicture(5, 50, 40), pic);
    h.Flush();
    EXPECT_TRUE(IsPng(h.Entries()[0].DisplayData));
    EXPECT_TRUE(IsJpeg(h.Entries()[1].DisplayData));
    SharedPicture d, s;
    ASSERT_TRUE(h.Undo(d, s));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->format(), kPixelFormat);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_EQ(d->pixel(x, y), img.pixel(x, y)) << x << "," << y;
}

TEST(HistoryEncoding, NothingForNoPictureOrBadData) {
    EXPECT_TRUE(EncodeHistoryImage(nullptr, 92).isEmpty());
    EXPECT_TRUE(EncodeHistoryImage(MakeImage(QImage()), 92).isEmpty());
    EXPECT_FALSE(HasTransparency(nullptr));
    EXPECT_EQ(DecodeHistoryImage(QByteArray()), nullptr);
    EXPECT_EQ(DecodeHistoryImage(QByteArray("not a picture")), nullptr);
    EXPECT_EQ(RasterCopyOfImage(nullptr), nullptr);
    EXPECT_EQ(DecodeEraserMask(QByteArray()), nullptr);
}

namespace {

// The luminance quantisation table (table 0) of a baseline JPEG in natural order, read
// from its DQT segments; empty when there is none.
std::vector<int> LuminanceTable(const QByteArray& jpeg) {
    // Position in natural order of the n-th coefficient in zigzag order.
    static constexpr int kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const auto byte = [&](qsizetype i) { return i < jpeg.size() ? int(uint8_t(jpeg[i])) : -1; };
    qsizetype at = 2;  // after the start-of-image marker
    while (byte(at) == 0xFF && byte(at + 1) != 0xDA && byte(at + 1) >= 0) {
        const int marker = byte(at + 1);
        const qsizetype length = (byte(at + 2) << 8) | byte(at + 3);
        if (marker == 0xDB) {
            for (qsizetype p = at + 4; p < at + 2 + length;) {
                const int precision = byte(p) >> 4, id = byte(p) & 15;
                if (id == 0 && precision == 0) {
                    std::vector<int> table(64);
                    for (int n = 0; n < 64; ++n) table[size_t(kNatural[n])] = byte(p + 1 + n);
                    return table;
                }
                p += 1 + (precision ? 128 : 64);
            }
        }
        at += 2 + length;
    }
    return {};
}

// The standard luminance table (ITU-T T.81, Annex K) scaled for `quality` as the IJG
// library does for baseline files.
std::vector<int> StandardLuminanceTable(int quality) {
    static constexpr int kBase[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                      14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                      18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                      49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::vector<int> table(64);
    for (int i = 0; i < 64; ++i) table[size_t(i)] = std::clamp((kBase[i] * scale + 50) / 100, 1, 255);
    return table;
}

} // namespace

// Opaque states, result and source, are kept as JPEG of quality 92: a lower quality
// would still decode close enough for the tests above, but not with these tables.
TEST(HistoryEncoding, OpaqueStatesAreStoredAsJpegOfQuality92) {
    ASSERT_NE(StandardLuminanceTable(92), StandardLuminanceTable(91));
    ImageHistory h;
    const SharedPicture source = StatePicture(3, 40, 30), result = StatePicture(4, 40, 30);
    h.Save(result, source);
    h.Flush();
    ASSERT_EQ(h.Count(), 1);
    const HistorySnapshot s = h.Entries()[0];
    ASSERT_TRUE(IsJpeg(s.DisplayData));
    ASSERT_TRUE(IsJpeg(s.SourceData));
    EXPECT_EQ(LuminanceTable(s.DisplayData), StandardLuminanceTable(92));
    EXPECT_EQ(LuminanceTable(s.SourceData), StandardLuminanceTable(92));
}

TEST(HistoryEncoding, OpaqueStateComesBackCloseToTheOriginal) {
    QImage img(64, 48, kPixelFormat);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(100 + x, 50 + y, 180));
    SharedPicture back = DecodeHistoryImage(EncodeHistoryImage(MakeImage(img), 92));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->size(), img.size());
    int worst = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = img.pixel(x, y), b = back->pixel(x, y);
            EXPECT_EQ(qAlpha(b), 255);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 6);  // quality 92 on a smooth ramp
}

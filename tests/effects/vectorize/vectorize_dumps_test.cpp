// Developer dumps of Vectorize: the files a run writes into the dump folder, that they
// change nothing in the result, and that a dump that cannot be written ends the run.
#include "effects/vectorize/vectorize_dumps.h"
#include "effects/vectorize/vectorize_effect.h"
#include "vector/pending_vector_result.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace tq;

namespace {

// Two colours split by a soft diagonal, with scattered specks: merges, slivers and
// several arcs, so every dump has lines.
SharedPicture Scene() {
    QImage img(96, 72, kPixelFormat);
    std::mt19937 random(5);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double t = std::clamp((x - y * 0.8 - 20) / 4.0, 0.0, 1.0);
            int r = static_cast<int>(200 * (1 - t) + 30 * t), g = static_cast<int>(60 * (1 - t) + 90 * t),
                b = static_cast<int>(40 * (1 - t) + 210 * t);
            if (random() % 97 == 0) r = g = b = 250;
            img.setPixel(x, y, qRgb(r, g, b));
        }
    return MakeImage(img);
}

struct DumpFolder {
    DumpFolder() { SetVectorizeDumpFolder(dir.path()); }
    ~DumpFolder() {
        SetVectorizeDumpFolder(QString());
        SetVectorizeDumpWriterForTesting(nullptr);
    }
    QByteArray Read(const QString& name) const {
        QFile f(QDir(dir.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

std::vector<VectorRegion> RunAndKeepRegions(const SharedPicture& src) {
    TheVectorResult().Reset();
    QImage dest(src->size(), kPixelFormat);
    dest.fill(0);
    Vectorize(src, dest, 30, 15, 60, 35, 35, false);
    std::vector<VectorRegion> regions(TheVectorResult().State().VectRegions.begin(),
                                      TheVectorResult().State().VectRegions.end());
    TheVectorResult().Reset();
    return regions;
}

bool SameLoop(const VectorLoop& a, const VectorLoop& b) {
    if (!(a.Start == b.Start) || a.Segments.size() != b.Segments.size()) return false;
    for (int k = 0; k < a.Segments.size(); ++k) {
        const VectorSegment &p = a.Segments[k], &q = b.Segments[k];
        if (p.IsCurve != q.IsCurve || !(p.C1 == q.C1) || !(p.C2 == q.C2) || !(p.P == q.P)) return false;
    }
    return true;
}

bool SameRegions(const std::vector<VectorRegion>& a, const std::vector<VectorRegion>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].Color != b[i].Color || a[i].Area != b[i].Area || a[i].Loops.size() != b[i].Loops.size()) return false;
        for (int l = 0; l < a[i].Loops.size(); ++l)
            if (!SameLoop(a[i].Loops[l], b[i].Loops[l])) return false;
    }
    return true;
}

} // namespace

TEST(VectorizeDumps, AFullRunWritesEveryDumpIntoTheFolderAndKeepsItsResult) {
    const SharedPicture src = Scene();
    const std::vector<VectorRegion> plain = RunAndKeepRegions(src);
    ASSERT_FALSE(plain.empty());

    DumpFolder folder;
    const std::vector<VectorRegion> dumped = RunAndKeepRegions(src);
    EXPECT_TRUE(SameRegions(plain, dumped));

    // The phase times: one line per phase in the order of the run, cumulative, CR LF.
    const QList<QByteArray> times = folder.Read("00_timing.csv").split('\n');
    const char* phases[] = {"prefilter", "quantize",         "hysteresis", "label", "merge",
                            "sliver+merge2", "chatter+vibrance", "trace",      "fit",   "render"};
    ASSERT_EQ(times.size(), 11);  // ten lines and the empty rest after the last line end
    int last = -1;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(phases[i]);
        ASSERT_TRUE(times[i].endsWith('\r'));
        const QList<QByteArray> fields = times[i].chopped(1).split(';');
        ASSERT_EQ(fields.size(), 2);
        EXPECT_EQ(fields[0], phases[i]);
        const int ms = fields[1].toInt();
        EXPECT_GE(ms, last);
        last = ms;
    }

    const struct {
        const char* file;
        const char* header;  // its first line with a table header, or nullptr for a picture
    } files[] = {
        {"10_label.png", nullptr},
        {"20_merge.png", nullptr},
        {"30_sliver.png", nullptr},
        {"40_chatter.png", nullptr},
        {"22_ids_0.png", nullptr},
        {"22_ids_1.png", nullptr},
        {"21_merges_0.csv", "round;region;area;rgb;target;tarea;trgb;sharecnt;border;over"},
        {"21_merges_1.csv", "round;region;area;rgb;target;tarea;trgb;sharecnt;border;over"},
        {"35_sliver_decisions.csv", "round;ribbon;area;perim;N1;len1;N2;len2;dAC;dCB;dAB;chose"},
        {"25_region_loops.csv", "region;area;pal;loops;seedcand;seedskipped"},
        {"26_arc_chain.csv", "loop;region;narcs;k;arcA;revA;endA;arcB;revB;startB;gap"},
        {"28_arcs.csv", "arc;closed;rawpts;lines;curves;first;last"},
        {"27_arc_fit.csv", "arc;closed;rawpts;fitsegs;rawlen;fitlen;first;last"},
        {"29_safety.csv", "region;rgb;area;loops;rawpts;polyarea;perloop"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.file);
        const QByteArray bytes = folder.Read(f.file);
        ASSERT_FALSE(bytes.isEmpty());
        if (!f.header) {
            const QImage picture = QImage::fromData(bytes, "PNG");
            EXPECT_EQ(picture.size(), src->size());
            continue;
        }
        EXPECT_TRUE(bytes.contains(QByteArray(f.header) + "\r\n"));
    }
    // The first merge logs the specks it takes away; the region map after the labelling
    // still shows them in their own colour, after the merge no more.
    EXPECT_GT(folder.Read("21_merges_0.csv").count('\n'), 1);
    const QImage labelled = QImage::fromData(folder.Read("10_label.png"), "PNG");
    const QImage merged = QImage::fromData(folder.Read("20_merge.png"), "PNG");
    EXPECT_NE(labelled, merged);
    // Two large regions, each listed with its one loop.
    EXPECT_EQ(folder.Read("25_region_loops.csv").count('\n'), 3);
}

TEST(VectorizeDumps, WithoutAFolderNothingIsWritten) {
    SetVectorizeDumpFolder(QString());
    int writes = 0;
    SetVectorizeDumpWriterForTesting([&writes](const QString&, const QByteArray&) { return ++writes, true; });
    RunAndKeepRegions(Scene());
    SetVectorizeDumpWriterForTesting(nullptr);
    EXPECT_EQ(writes, 0);
}

TEST(VectorizeDumps, ALogThatCannotBeWrittenEndsTheRunWithNothingStored) {
    DumpFolder folder;
    SetVectorizeDumpWriterForTesting([](const QString& path, const QByteArray&) {
        return !path.endsWith(QStringLiteral("25_region_loops.csv"));
    });
    TheVectorResult().Reset();
    const int before = TheVectorResult().StampCounter();
    const SharedPicture src = Scene();
    QImage dest(src->size(), kPixelFormat);
    EXPECT_THROW(Vectorize(src, dest, 30, 15, 60, 35, 35, false), std::runtime_error);
    EXPECT_EQ(TheVectorResult().StampCounter(), before);
    EXPECT_TRUE(TheVectorResult().State().VectRegions.empty());
}

TEST(VectorizeDumps, FilesGoIntoTheFolderWhateverItsTextEndsWith) {
    QTemporaryDir dir;
    for (const QString& text : {dir.path(), dir.path() + QLatin1Char('/')}) {
        VectorizeDumps dumps(text);
        EXPECT_EQ(dumps.PathOf(QStringLiteral("00_timing.csv")), dir.path() + QStringLiteral("/00_timing.csv"));
    }
}

// With the manual brush's patch mode on, a full run fills only the patch being made: the
// pending result and its stamps stay as they were.
TEST(VectorizeEffect, PatchModeFillsThePatchAndLeavesThePendingResult) {
    TheVectorResult().Reset();
    const SharedPicture src = Scene();
    QImage dest(src->size(), kPixelFormat);
    Vectorize(src, dest, 30, 15, 60, 35, 35, false);
    const std::vector<VectorRegion> base(TheVectorResult().State().VectRegions.begin(),
                                         TheVectorResult().State().VectRegions.end());
    ASSERT_FALSE(base.empty());
    const int stamps = TheVectorResult().StampCounter();

    TheVectorResult().SetPatchMode(true);
    QImage crop = src->copy(0, 0, 40, 30);
    QImage patchDest(crop.size(), kPixelFormat);
    Vectorize(MakeImage(crop), patchDest, 30, 15, 60, 35, 35, false);
    const VectorResultState st = TheVectorResult().State();
    TheVectorResult().SetPatchMode(false);
    EXPECT_EQ(TheVectorResult().StampCounter(), stamps);
    EXPECT_TRUE(SameRegions(base, std::vector<VectorRegion>(st.VectRegions.begin(), st.VectRegions.end())));
    EXPECT_FALSE(st.VectNewPatch.Regions.empty());
    EXPECT_EQ(st.VectNewPatch.Width, 40);
    EXPECT_EQ(st.VectNewPatch.Height, 30);
    EXPECT_FLOAT_EQ(st.VectNewPatch.Stroke, 1.25f);
    TheVectorResult().Reset();
}

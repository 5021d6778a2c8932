/*
 * Checks the reach and the cache key that BrushEffectCacheKey derives from an effect number and
 * its parameters. The call takes no host, yet the key carries the host's source picture and, for
 * effect 404, its lookup table. So a FakeHost has to be alive and filled in before the key is
 * asked for.
 */
#include "brushes/brush_effect_key.h"

#include "engine/fake_host.h"
#include "gfx/picture_id.h"

#include <gtest/gtest.h>

using namespace tq;

TEST(BrushEffectCacheKey, ReachAndKeyFollowTheEffectAndItsParameters) {
    tq::testing::FakeHost host;
    host.source = MakeImage(MakeSurface(8, 8));
    const QString id = QString::number(PictureId(host.source));
    struct Case {
        int effect;
        EffectParams params;
        int reach;
        QString key;
    } cases[] = {
        {401, {1, 2, 3, 4, 49}, 0, QString()},
        {401, {1, 2, 3, 4, 50}, 48, "401|1,2,3,4,50|" + id},
        {300, {10, 20, 30, 40, 90}, 0, QString()},
        {405, {1, 2, 3, 4, 99}, 0, QString()},
    };
    // The last parameter alone decides between the two 401 rows: 49 gives reach 0 and an empty
    // key, 50 gives 48 and a full one.
    for (const Case& c : cases) {
        const BrushEffectKey k = BrushEffectCacheKey(c.effect, c.params);
        EXPECT_EQ(k.reach, c.reach) << c.effect << " " << c.params[4];
        EXPECT_EQ(k.key, c.key) << c.effect << " " << c.params[4];
    }
}

TEST(BrushEffectCacheKey, LookupTablesAddTheTableAndItsLoad) {
    tq::testing::FakeHost host;
    host.source = MakeImage(MakeSurface(8, 8));
    const QString id = QString::number(PictureId(host.source));
    host.lut = LutChoice{"/tmp/film.cube", QByteArray("x"), "Film", 7};
    const BrushEffectKey k = BrushEffectCacheKey(404, {1, 2, 3, 4, 5});
    EXPECT_EQ(k.reach, 48);
    EXPECT_EQ(k.key, "404|1,2,3,4,5|" + id + "|Film|/tmp/film.cube|7");
    // The same table loaded again (new data at perhaps the same address) is another key.
    host.lut.serial = 8;
    EXPECT_NE(BrushEffectCacheKey(404, {1, 2, 3, 4, 5}).key, k.key);
    // Another source picture is another key, even at a reused address.
    host.source = MakeImage(MakeSurface(8, 8));
    // Back to the serial k was built with, so that the source picture is the only difference left.
    host.lut.serial = 7;
    EXPECT_NE(BrushEffectCacheKey(404, {1, 2, 3, 4, 5}).key, k.key);
}

// A named pipe given as a tile-set file is refused without being opened: the reader
// would wait for a writer without end. The pipe hands a valid tile set to any reader,
// so one that opens it anyway is caught by what it loads.
#include "effects/stylize/truchet_file.h"
#include "effects/stylize/truchet_kinds.h"

#include "fifo_feeder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tq {
namespace {

TEST(TruchetFilePipe, ANamedPipeIsNotOpened) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("tiles.tqt");
    testing::FifoFeeder feeder(pipe, "A|1|1|0|0|0|0|0");
    ASSERT_TRUE(feeder.Made());
    std::vector<TruchetTileSet> tiles = DefaultTruchetTiles();
    EXPECT_FALSE(LoadTruchetTileSet(pipe, tiles));
    EXPECT_TRUE(tiles.empty());
    EXPECT_EQ(feeder.Readers(), 0);
}

} // namespace
} // namespace tq

#include "workflow/colour_choices.h"

#include <gtest/gtest.h>

using namespace tq;

// Caches keyed by the chosen table must see every load, even of the same table name
// and file again (its data may come back at the address of the old data).
TEST(ColourChoices, EveryLoadOrClearGivesTheTableANewSerial) {
    ColourChoices choices;
    std::vector<uint64_t> serials{choices.CurrentLut().serial};
    choices.SetLutChoice("Film", QByteArray("a"), QString());
    serials.push_back(choices.CurrentLut().serial);
    choices.SetLutChoice("Film", QByteArray("a"), QString());
    serials.push_back(choices.CurrentLut().serial);
    choices.SetLutChoice("Film", QByteArray(), "/tmp/film.cube");
    serials.push_back(choices.CurrentLut().serial);
    choices.Clear();
    serials.push_back(choices.CurrentLut().serial);
    for (size_t i = 1; i < serials.size(); ++i)
        for (size_t j = 0; j < i; ++j) EXPECT_NE(serials[i], serials[j]) << i << " " << j;
}

#pragma once
// Decoder of Zstandard data (frames of raw, RLE and compressed blocks, skippable
// frames), as the entries of Affinity brush files are packed. No dictionaries; frame
// checksums are read over, not verified; no window size is enforced.
#include "gfx/exceptions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tq {

// Decodes every frame of the range and returns their outputs joined. Raises EZstdError
// "Corrupt Zstandard data" on bad input, and also once the output would pass
// outputLimit bytes (a guard against decompression bombs); a frame naming a dictionary
// raises EZstdError "Zstandard dictionaries are not supported". `readPastStreamStart`,
// when given, tells whether a literal or sequence bitstream was read past its start
// (its missing bits read as 0): data other decoders may read their own way.
std::vector<uint8_t> ZstdDecompress(const uint8_t* data, size_t length, size_t outputLimit = 0x7FFFFFFF,
                                    bool* readPastStreamStart = nullptr);

} // namespace tq

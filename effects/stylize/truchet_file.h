#pragma once
// The tile-set file (.tqt): UTF-8 text, a header line and one description per line,
// nine fields joined by "|" (name, kind, bands, weight, curvature, fill, jitter, seed,
// edge weight). Files come from anywhere: the reader checks every row and never
// raises. No state; any thread.
#include "engine/truchet_tile.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace tq {

inline constexpr char kTruchetFileHeader[] = "Tintoramique Truchet tile set 1";
// Files larger than this are refused unread.
inline constexpr qint64 kTruchetFileMaxBytes = 1024 * 1024;

// The file text of `tiles` (byte-order mark, header, one row per description, every
// line ended by a line feed).
QByteArray TruchetTileSetText(const std::vector<TruchetTileSet>& tiles);

// Writes the list through a temporary file that replaces `fileName` only when
// complete. False for an empty list (nothing is touched) or a failed write.
bool SaveTruchetTileSet(const QString& fileName, const std::vector<TruchetTileSet>& tiles);

// The descriptions in a file's bytes; rows that fail the checks are skipped.
std::vector<TruchetTileSet> ParseTruchetTileSet(const QByteArray& bytes);

// Reads a file. True when at least one description was read; `tiles` is emptied
// first and holds nothing useful on false. A missing, unreadable or oversized file
// gives false.
bool LoadTruchetTileSet(const QString& fileName, std::vector<TruchetTileSet>& tiles);

} // namespace tq

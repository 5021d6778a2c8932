#pragma once
// The SVG file of a vector result: plain SVG that common viewers draw with the
// program's look, plus a marker comment and a few data attributes from which the
// program's own reader rebuilds the result exactly. Numbers are written "0.##"
// (two decimals at most, halves away from zero, never "-0"), colours "#RRGGBB".
#include "vector/vector_records.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <string>

namespace tq {

class PendingVectorResult;
struct VectorResultState;

// The text between "<!-- " and " -->" of the comment every written file carries.
inline constexpr char kVectorSvgMarker[] = "Created with Tintoramique Maquetta - Vectorize effect";

// "0.##" under invariant formatting: 3 gives 3, 2.5 gives 2.5, 1.004 gives 1, -0.5
// gives -0.5, -0.004 gives 0. Non-finite values are written 0.
std::string FormatSvgNumber(float value);
// "#" and the red, green and blue bytes as upper-case hexadecimal; alpha is dropped.
std::string FormatSvgColour(uint32_t argb);

// The colour a viewer sees where the overlay of `mode` was drawn its passes over a
// region of colour `under` (opaque).
uint32_t ComposeOutlineColour(const VectorDrawMode& mode, uint32_t under);

// The whole file text of `state` (its top stamp decides which patches are live).
// Each gradient written takes the next number of the process-wide gradient counter.
std::string VectorResultSvgText(const VectorResultState& state, bool antiAlias);

// The number of gradients written so far by this process (ids continue after it).
int SvgGradientCount();

// Writes all bytes into the open device; false when a write fails.
using SvgFileWriter = std::function<bool(QIODevice& device, const QByteArray& bytes)>;

// Writes the pending result (one consistent copy) to `fileName`, created or replaced
// through a temporary file that replaces it only once complete. Throws Exception with
// the file name when it cannot be written; an existing file then stays as it was.
// `writer` replaces the plain write (tests simulate a full disk with it).
void SaveVectorResultSVG(PendingVectorResult& result, const QString& fileName, bool antiAlias,
                         const SvgFileWriter& writer = {});
// The same for a copy taken earlier (State()): safe on any thread.
void SaveVectorStateSVG(const VectorResultState& state, const QString& fileName, bool antiAlias,
                        const SvgFileWriter& writer = {});

} // namespace tq

#pragma once
// Tools drawn over the canvas that take pointer input before the canvas's own
// handling (divider, pan, right-button view): the fine-rotation dial, the text overlay
// and the watermark. The canvas asks them in a fixed order (CanvasToolSlot); the
// first one that takes an event ends its handling. Points are in paint-box units.
#include <QPointF>
#include <Qt>

#include <optional>

namespace tq {

// The order in which the canvas asks its tools.
enum class CanvasToolSlot { FineRotationDial = 0, TextOverlay = 1, Watermark = 2 };
inline constexpr int kCanvasToolSlotCount = 3;

class ICanvasPointerTool {
public:
    virtual ~ICanvasPointerTool() = default;

    // A press of `button` at `p`: true when the tool took it (it hit a handle or its
    // box and started its drag or ran its command).
    virtual bool Press(Qt::MouseButton button, QPointF p) = 0;
    // A move while one of the tool's drags runs: true when a drag took it (a drag
    // ends here when the button it needs is no longer held).
    virtual bool Drag(QPointF p, Qt::MouseButtons held) = 0;
    // Hover: the cursor to show when `p` is over the tool's box or handles, else none.
    // A move over the tool only changes the cursor.
    virtual std::optional<Qt::CursorShape> HoverCursor(QPointF p, Qt::MouseButtons held) = 0;
    // A release: ends the tool's drags. True when the release belongs to the tool
    // alone and the canvas is to do nothing more with it.
    virtual bool Release(Qt::MouseButton button, QPointF p) = 0;
    // A double click at `p`: true when the tool keeps it from opening the
    // full-screen view (its window is open).
    virtual bool DoubleClick(QPointF) { return false; }
};

} // namespace tq

#pragma once
// A floating tool window (the manual brush, the script editor) that steps aside while
// a side panel is open and comes back when it closes.
namespace tq {

class FloatingTool {
public:
    virtual ~FloatingTool() = default;
    virtual bool IsShown() const = 0;
    virtual void StepAside() = 0;
    virtual void ComeBack() = 0;
};

} // namespace tq

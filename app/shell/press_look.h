#pragma once
// The pressed look of the window's big buttons: while the left button holds one it sits
// 2 units right and down and its shadow comes closer and fainter.
class QWidget;

namespace tq {

void UsePressLook(QWidget* button);

} // namespace tq

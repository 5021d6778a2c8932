/*
 * Wraps Qt's event delivery in two layers: DeliverGuarded outside, DeliverWithPaintRoom around the
 * base class's notify inside, so an exception from either reaches the guard.
 */
#include "app/shell/application.h"
#include "app/shell/paint_room_delivery.h"

#include "core/debug_log.h"
#include "core/translation.h"

#include <QMessageBox>

namespace tq {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    ShowError = [](const QString& className, const QString& message) {
        // Without a message the box shows the class name, so it is not blank.
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tintoramique"), message.isEmpty() ? className : message,
                        QMessageBox::Ok);
        box.exec();
    };
}

bool Application::notify(QObject* receiver, QEvent* event) {
    return DeliverGuarded(
        [&] { return DeliverWithPaintRoom(event, [&] { return QApplication::notify(receiver, event); }); },
        ShowError);
}

} // namespace tq

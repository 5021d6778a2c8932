/*
 * Lets the user pick a picture file and returns it decoded with its name, or nothing after a
 * cancelled dialog or a failed read, the latter after a message.
 */
#include "app/panels/custom_panel_picture.h"

#include "app/shell/prompts.h"
#include "core/translation.h"
#include "workspace/picture_files.h"

#include <QFileInfo>

namespace tq {

std::optional<CustomPanelPicture> ChooseCustomPanelPicture(Prompts& prompts, const QString& title) {
    // Label and patterns alternate, separated by bars.
    const QString filter = Translate(QStringLiteral("Image files")) +
                           QStringLiteral("|*.png;*.jpg;*.jpeg;*.bmp;*.gif;*.tiff;*.webp|") +
                           Translate(QStringLiteral("All files")) + QStringLiteral("|*.*");
    const QString chosen = prompts.OpenFile(title, filter);
    if (chosen.isEmpty()) return std::nullopt;
    const DecodedPicture decoded = DecodeImageFileChecked(chosen);
    if (!decoded.image) {
        prompts.ShowPlainMessage(OpenFailureMessage(chosen, decoded.failure));
        return std::nullopt;
    }
    // Only the last extension goes: "oak.dark.png" is listed as "oak.dark".
    return CustomPanelPicture{QFileInfo(chosen).completeBaseName(), decoded.image};
}

} // namespace tq

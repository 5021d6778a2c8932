/*
 * Reads the help archive from the program's resources, lets PrepareHelpPage turn it into a page
 * address, and passes that to Prompts.
 */
#include "app/dialogs/help_pages.h"

#include "app/shell/prompts.h"
#include "core/help_archive.h"
#include "core/maker_site.h"
#include "core/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace tq {

void OpenHelp(Prompts& prompts) {
    const QString documents = QFileInfo(SettingsFolder()).absolutePath();
    QByteArray archive;
    QFile resource(QStringLiteral(":/help/TINTORAMIQUE_HELP"));
    if (resource.open(QIODevice::ReadOnly)) archive = resource.readAll();
    const QString page =
        PrepareHelpPage(archive, documents, QStringLiteral("https://") + MakerHostName() + QStringLiteral("/help"));
    // PrepareHelpPage answers with an https: address or a file path; a path needs fromLocalFile to
    // become a URL.
    if (page.startsWith(QLatin1String("https:"))) prompts.OpenAddress(QUrl(page));
    else prompts.OpenAddress(QUrl::fromLocalFile(page));
}

} // namespace tq

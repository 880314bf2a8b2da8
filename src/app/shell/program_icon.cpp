#include "program_icon.h"

#include "app/core/tray_manager_wrapper.h"

#include <QDir>
#include <QFileInfo>

QIcon programicon::load(const QString &assetDirectory)
{
    const QDir bundle(assetDirectory);
    const QString ico = bundle.filePath(TrayManagerWrapper::kIconAsset);
    QIcon icon = QFileInfo::exists(ico) ? QIcon(ico) : QIcon();
    // The PNG set adds the sizes the .ico has not; a size both have comes from the .ico alone,
    // so that a desktop asking for it is handed a single image.
    const QList<QSize> fromIco = icon.availableSizes();
    for (const int size : kPngSizes) {
        const QString file = bundle.filePath(kPngPattern.arg(size));
        if (!fromIco.contains(QSize(size, size)) && QFileInfo::exists(file)) {
            icon.addFile(file, QSize(size, size));
        }
    }
    return icon;
}

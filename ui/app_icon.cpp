#include "ui/app_icon.h"

// The icon pictures live in this library's resources, which a static library must register.
static void register_icon_resources() {
    Q_INIT_RESOURCE(icons);
}

namespace morvick {

QIcon application_icon() {
    register_icon_resources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/morvick/icon-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/morvick/icon-16.png"), QSize(16, 16));
    return icon;
}

}  // namespace morvick

#include "ui/app_context.h"

#include <QCoreApplication>
#include <QDir>

namespace morvick {

AppContext make_app_context() {
    AppContext context;
    context.program_path = QCoreApplication::applicationFilePath().toStdString();
    context.home_folder = QDir::homePath().toStdString();
    context.cpu = probe_cpu_features();
    return context;
}

}  // namespace morvick

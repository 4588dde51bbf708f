/*
 * Fills the start-up context from Qt and the processor probe; the QCoreApplication must exist
 * first, since applicationFilePath() depends on it.
 */
#include "ui/app_context.h"

#include <QCoreApplication>
#include <QDir>

namespace morvick {

PathRules toolkit_path_rules() {
    return native_path_rules(&has_no_lead_bytes);
}

AppContext make_app_context() {
    AppContext context;
    context.program_path = QCoreApplication::applicationFilePath().toStdString();
    context.home_folder = QDir::homePath().toStdString();
    context.cpu = probe_cpu_features();
    return context;
}

}  // namespace morvick

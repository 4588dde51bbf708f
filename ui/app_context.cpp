/*
 * Gathers the program's path, the home folder, the processor features and the built-in home page
 * address into one AppContext; the QCoreApplication must exist first, as applicationFilePath needs
 * it.
 */
#include "ui/app_context.h"

#include <QCoreApplication>
#include <QDir>

#ifndef MORVICK_HOME_PAGE
#error "MORVICK_HOME_PAGE must name the home page address, or be empty"
#endif

namespace morvick {

PathRules toolkit_path_rules() {
    return native_path_rules(&has_no_lead_bytes);
}

AppContext make_app_context() {
    AppContext context;
    context.program_path = QCoreApplication::applicationFilePath().toStdString();
    context.home_folder = QDir::homePath().toStdString();
    context.cpu = probe_cpu_features();
    context.home_page_address = MORVICK_HOME_PAGE;
    return context;
}

}  // namespace morvick

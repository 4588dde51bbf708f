#include "ui_win32/about_box.h"

#include <span>

#include "frontend/about_controls.h"
#include "frontend/window_resources.h"
#include "platform/wide_text_win32.h"
#include "ui_win32/version_record.h"

namespace morvick {

// The build writes the version record as the system's own version resource.
static_assert(kVersionRecordResource == VS_VERSION_INFO);

// The bytes of this program's version record; empty when it has none.
static std::span<const uint8_t> version_record(HINSTANCE instance) {
    const HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(kVersionRecordResource),
                                      MAKEINTRESOURCEW(16) /* RT_VERSION */);
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(instance, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return {};
    return {static_cast<const uint8_t*>(bytes), SizeofResource(instance, found)};
}

// Without a version record the template's text stays.
static void show_version_text(HWND box, HINSTANCE instance) {
    const std::optional<VersionNumbers> version = file_version_of(version_record(instance));
    if (!version) return;
    SetDlgItemTextW(box, about_id(AboutRole::version_text),
                    wide_from_utf8(format_version_text(*version)).c_str());
}

static void show_cpu_features(HWND box, const CpuFeatures& cpu) {
    CheckDlgButton(box, about_id(AboutRole::mmx_box), cpu.has_mmx ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(box, about_id(AboutRole::three_d_now_box),
                   cpu.has_3dnow ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(box, about_id(AboutRole::sse_box), cpu.has_sse ? BST_CHECKED : BST_UNCHECKED);
}

static INT_PTR CALLBACK about_dialog_proc(HWND box, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        const auto* app = reinterpret_cast<const AppContext*>(lparam);
        show_version_text(box, app->instance);
        show_cpu_features(box, app->cpu);
        // TRUE lets the system give the keyboard focus to the default control.
        return TRUE;
    }
    // The check boxes are not automatic, so their clicks change nothing.
    if (message == WM_COMMAND && (wparam == IDOK || wparam == IDCANCEL)) {
        // The whole wparam is compared, so the notification code in its high word must be zero, as
        // it is for a button click, Enter or Escape.
        EndDialog(box, static_cast<INT_PTR>(wparam));
    }
    return FALSE;
}

void show_about_box(const AppContext& app) {
    DialogBoxParamW(app.instance, MAKEINTRESOURCEW(kAboutBoxResource), app.main_window,
                    about_dialog_proc, reinterpret_cast<LPARAM>(&app));
}

}  // namespace morvick

#include "ui_win32/accessible_names.h"

#include <oleacc.h>

#include <array>

#include "frontend/panel_controls.h"
#include "platform/wide_text_win32.h"

namespace morvick {

namespace {

// The system's accessibility property service, for as long as it lives; empty where the
// system has none, and then the controls keep the names the system gives them.
class PropertyService {
  public:
    PropertyService() {
        if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IAccPropServices, reinterpret_cast<void**>(&service_)))) {
            service_ = nullptr;
        }
    }
    ~PropertyService() {
        if (service_) service_->Release();
    }
    PropertyService(const PropertyService&) = delete;
    PropertyService& operator=(const PropertyService&) = delete;

    void set(HWND control, const MSAAPROPID& property, std::string_view text) const {
        if (!service_ || !control) return;
        std::wstring wide = wide_from_utf8(text);
        service_->SetHwndPropStr(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, property,
                                 wide.data());
    }

    void clear(HWND control) const {
        if (!service_ || !control) return;
        std::array<MSAAPROPID, 2> properties{PROPID_ACC_NAME, PROPID_ACC_DESCRIPTION};
        service_->ClearHwndProps(control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF,
                                 properties.data(), static_cast<int>(properties.size()));
    }

  private:
    IAccPropServices* service_ = nullptr;
};

}  // namespace

// Every control a label describes has an identifier; the labels need none.
void name_dialog_controls(HWND dialog) {
    const PropertyService service;
    for (const PanelLabelling& labelling : kPanelLabelling) {
        // The status line starts empty, as the layout has it.
        service.set(GetDlgItem(dialog, panel_id(labelling.control)),
                    labelling.use == LabelUse::name ? PROPID_ACC_NAME : PROPID_ACC_DESCRIPTION,
                    panel_control(labelling.label).text);
    }
}

void name_progress_bar(HWND dialog, std::string_view status) {
    const HWND bar = GetDlgItem(dialog, panel_id(PanelRole::progress_bar));
    PropertyService().set(bar, PROPID_ACC_NAME, status);
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, bar, OBJID_CLIENT, CHILDID_SELF);
}

void clear_dialog_control_names(HWND dialog) {
    const PropertyService service;
    for (const PanelLabelling& labelling : kPanelLabelling) {
        service.clear(GetDlgItem(dialog, panel_id(labelling.control)));
    }
}

}  // namespace morvick

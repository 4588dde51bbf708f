// Identifiers of the window's resources and controls, shared by the resource script and the
// code; plain macros, so that the resource compiler reads them too.
#pragma once

#define MORVICK_IDD_CONVERSION 101
#define MORVICK_IDI_APP 102
#define MORVICK_IDM_ABOUT 103
#define MORVICK_IDR_MENU 104
#define MORVICK_IDD_ABOUT 105
#define MORVICK_VERSION_RECORD 1

// Menu commands.
#define MORVICK_CMD_EXIT 40002
#define MORVICK_CMD_HOME_PAGE 40023

// Conversion dialog controls (the start/stop button is IDOK, 1).
#define MORVICK_IDC_GAME_FOLDER 1001
#define MORVICK_IDC_OUTPUT_FOLDER 1002
#define MORVICK_IDC_PROGRESS 1003
#define MORVICK_IDC_BROWSE_GAME 1004
#define MORVICK_IDC_BROWSE_OUTPUT 1005
#define MORVICK_IDC_RESOLUTION 1006
#define MORVICK_IDC_FILES 1007
#define MORVICK_IDC_PERCENT 1008
#define MORVICK_IDC_STATUS 1010

// About box controls.
#define MORVICK_IDC_VERSION 1000
#define MORVICK_IDC_MMX 1001
#define MORVICK_IDC_3DNOW 1002
#define MORVICK_IDC_SSE 1003

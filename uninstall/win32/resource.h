// Resource identifiers of uninstall.exe.
#pragma once

#define IDD_UNINSTALL_DIALOG 102
#define IDR_MAINFRAME 128

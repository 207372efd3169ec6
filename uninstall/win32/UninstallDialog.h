// The confirmation dialog of uninstall.exe (dialog resource 102) on plain
// Win32: YES ends it with 1, NO, Escape and the close box with 2, Enter
// presses the default button YES. It shows the program icon (resource 128)
// as the window's icons, draws it centred while minimised and hands it out
// for dragging the minimised window.
#pragma once

#include <windows.h>

class UninstallDialog
{
public:
    // Loads the program icon.
    explicit UninstallDialog(HINSTANCE instance);

    // Runs the dialog modally; returns its result, or -1 when it could not be
    // created.
    INT_PTR DoModal(HWND parent);

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    INT_PTR OnMessage(HWND window, UINT message, WPARAM wParam);
    void OnInitDialog(HWND window);
    bool OnPaint(HWND window);

    HINSTANCE instance_;
    HICON icon_;
};

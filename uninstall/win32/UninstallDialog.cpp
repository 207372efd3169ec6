// Message handling of the uninstall confirmation dialog.
#include "UninstallDialog.h"

#include "resource.h"

UninstallDialog::UninstallDialog(HINSTANCE instance)
    : instance_(instance), icon_(LoadIconA(instance, MAKEINTRESOURCEA(IDR_MAINFRAME)))
{
}

INT_PTR UninstallDialog::DoModal(HWND parent)
{
    return DialogBoxParamA(instance_, MAKEINTRESOURCEA(IDD_UNINSTALL_DIALOG), parent, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK UninstallDialog::DialogProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam)
{
    if (message == WM_INITDIALOG)
    {
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        reinterpret_cast<UninstallDialog*>(lParam)->OnInitDialog(window);
        // Lets the system put the focus on the first control.
        return TRUE;
    }
    auto* dialog = reinterpret_cast<UninstallDialog*>(GetWindowLongPtrA(window, DWLP_USER));
    return dialog ? dialog->OnMessage(window, message, wParam) : FALSE;
}

INT_PTR UninstallDialog::OnMessage(HWND window, UINT message, WPARAM wParam)
{
    switch (message)
    {
    case WM_PAINT:
        return OnPaint(window) ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
        // One of the messages whose answer a dialog procedure returns directly.
        return reinterpret_cast<INT_PTR>(icon_);
    case WM_COMMAND:
        // Escape and the close box arrive as IDCANCEL, Enter as the default
        // button IDOK.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
        {
            EndDialog(window, LOWORD(wParam) == IDOK ? 1 : 2);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

void UninstallDialog::OnInitDialog(HWND window)
{
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
}

// Draws the icon while minimised; otherwise the dialog paints as usual.
bool UninstallDialog::OnPaint(HWND window)
{
    if (!IsIconic(window))
        return false;

    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    SendMessageA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);

    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(window, &client);
    const int x = (client.right - client.left - iconWidth + 1) / 2;
    const int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, icon_);

    EndPaint(window, &paint);
    return true;
}

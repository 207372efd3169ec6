// Host manager registration, error reports and the default load hooks.
#include "core/PLManager.h"

#include <cstdarg>
#include <cstdio>

#include "core/PLMessages.h"

PLManager* PLManager::PallasManager = nullptr;

namespace {

enum { kMessageBufferSize = 1000 };

void ShowReport(const char* caption, const char* format, va_list args)
{
    char text[kMessageBufferSize];
    // vsnprintf cuts at 999 characters and always terminates.
    if (std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args) < 0)
        text[0] = '\0';
    PLMessageBox(text, caption, PL_MB_TASKMODAL | PL_MB_ICONSTOP | PL_MB_OK);
}

}  // namespace

PLManager::PLManager()
{
    PallasManager = this;
}

// A copy is a separate object that the game did not construct as its
// manager, so it is not registered.
PLManager::PLManager(const PLManager&) {}

PLManager& PLManager::operator=(const PLManager&)
{
    return *this;
}

PLManager::~PLManager()
{
    if (PallasManager == this)
        PallasManager = nullptr;
}

void PLManager::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowReport("Error", format, args);
    va_end(args);
}

void PLManager::FatalError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ShowReport("Fatal Error", format, args);
    va_end(args);
    PLPostThreadMessage(nullptr, PL_WM_DESTROY, 0, 0);
}

PLImage* PLManager::LoadImage(CFile*)
{
    return nullptr;
}

PLImage* PLManager::LoadImage(const char*)
{
    return nullptr;
}

PLAnimation* PLManager::LoadAnimation(CFile*, PLImageManager*)
{
    return nullptr;
}

PLAnimation* PLManager::LoadAnimation(const char*, PLImageManager*)
{
    return nullptr;
}

PLManager* PLManager::GetInstance()
{
    return PallasManager;
}

void PLManager::DestroyInstance()
{
    PLManager* manager = PallasManager;
    if (manager == nullptr)
        return;
    PallasManager = nullptr;
    delete manager;
}

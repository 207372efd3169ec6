/// \file
/// PallasCore: everything a game or a tool needs, in one include.
#pragma once

// Library frame and platform layer
#include "core/CFile.h"
#include "core/CMapStringToPtr.h"
#include "core/CMemFile.h"
#include "core/CObject.h"
#include "core/CRect.h"
#include "core/CString.h"
#include "core/PLArray.h"
#include "core/PLDebug.h"
#include "core/PLExport.h"
#include "core/PLLibraryFrame.h"
#include "core/PLManager.h"
#include "core/PLMessages.h"
#include "core/PLResult.h"
#include "core/PLStringUtil.h"

// Data drives
#include "datadrive/DataChain.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataDriveFormat.h"
#include "datadrive/PLDataDriveManager.h"
#include "datadrive/PLDataFile.h"
#include "datadrive/PLPathFinder.h"

// Images
#include "image/PLBlitFlags.h"
#include "image/PLBlitterPlugin.h"
#include "image/PLImage.h"
#include "image/PLPixelColor.h"

// Animations
#include "anim/PLAnimation.h"
#include "anim/PLAnimationPlayer.h"
#include "anim/PLAssetManager.h"
#include "anim/PLDrawFrame.h"
#include "anim/PLGrowableArray.h"
#include "anim/PLImageManager.h"

// Fonts
#include "font/PLBitmapFont.h"
#include "font/PLFont.h"
#include "font/PLGlyphMap.h"
#include "font/PLTextLayout.h"
#include "font/PLUnicodeFont.h"

// Text utilities
#include "text/tokenFile.h"
#include "text/PLStringTable.h"

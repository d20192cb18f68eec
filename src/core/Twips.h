#pragma once

#include "core/MainView.h"
#include "core/Settings.h"

#include <QtGlobal>

// Twips, 1440 to the inch: the unit the store keeps the window's size in, as every version's
// settings files hold it, and the one the grid's least widths were drawn in. The window speaks
// pixels at the screen's logical resolution.
namespace Twips {

inline int toPixels(int twips, double dotsPerInch) { return qRound(twips * dotsPerInch / 1440.0); }
inline int fromPixels(int pixels, double dotsPerInch) { return qRound(pixels * 1440.0 / dotsPerInch); }

// The window as the store keeps it.
inline WindowGeometry storedWindow(const Settings &s, double dotsPerInch)
{
    return {QSize(toPixels(s.WinWidth, dotsPerInch), toPixels(s.WinHeight, dotsPerInch)), s.WinState};
}

inline void storeWindowSize(Settings &s, QSize outerSize, double dotsPerInch)
{
    s.WinWidth = fromPixels(outerSize.width(), dotsPerInch);
    s.WinHeight = fromPixels(outerSize.height(), dotsPerInch);
}

} // namespace Twips

/*
 * Passes on Qt's application-wide double-click interval, read afresh on each call.
 */
#include "platform/ui/DoubleClick.h"

#include <QApplication>

UINT GetDoubleClickTime() { return static_cast<UINT>(QApplication::doubleClickInterval()); }

/*
 * Registers "frmHall" so the window registry can build a top-level frmHall from its own copy of
 * the sources.
 */
#include "hall/gui/HallView.h"

#include "core/gui/WindowRegistry.h"
#include "hall/gui/frmHall.h"

void registerHallView(WindowRegistry& windows, HallViewSources sources)
{
    windows.add(QStringLiteral("frmHall"), [sources](QWidget* parent) -> QWidget* {
        auto* w = new frmHall(sources, parent);
        w->setWindowFlag(Qt::Window, true);
        return w;
    });
}

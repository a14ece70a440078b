/*
 * Registers frmHall. The factory keeps a copy of the sources and flags each window Qt::Window, so
 * it opens top-level despite its parent.
 */
#include "windows/hall/HallView.h"

#include "windows/common/WindowRegistry.h"
#include "windows/hall/frmHall.h"

void registerHallView(WindowRegistry& windows, HallViewSources sources)
{
    windows.add(QStringLiteral("frmHall"), [sources](QWidget* parent) -> QWidget* {
        auto* w = new frmHall(sources, parent);
        w->setWindowFlag(Qt::Window, true);
        return w;
    });
}

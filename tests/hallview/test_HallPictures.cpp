// Pictures of the hall view with a busy hall at the two screen sizes it is made for. Set
// QC_HALL_PICTURES to a directory to keep them (hall-1366x768.png, hall-1920x1080.png).
#include "FakeHall.h"
#include "core/TextCodec.h"
#include "windows/hall/TicketSlip.h"
#include "windows/hall/frmHall.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

namespace {

TEST(HallPictures, BusyHallAtBothScreenSizes)
{
    FakeHall h;
    // Vietnamese title lines, as an operator types them.
    h.config->title().txtTitle = {TextCodec::fromDisplay(QStringLiteral("NGÂN HÀNG QUVEL")),
                                  TextCodec::fromDisplay(QStringLiteral("Chi nhánh Trung tâm")),
                                  TextCodec::fromDisplay(QStringLiteral("Xin cảm ơn quý khách")),
                                  QByteArray("THANK YOU")};
    ASSERT_TRUE(h.start());
    frmHall view(HallViewSources{&h.clock, h.events.get(), h.link.get(), &h.hall, &h.vni,
                                 [&h] { return h.config->title(); }});
    view.show();

    BusyHall busy(h, 11, 2500ms);
    h.clock.advance(240s);
    h.sim.silence(4, 1 << 30);
    h.clock.advance(6s);

    EXPECT_GE(view.watch().slips().size(), 4u);
    EXPECT_TRUE(
        view.findChild<QLabel*>(QStringLiteral("lblAnswer_4"))->text().startsWith(QStringLiteral("SILENT")));
    EXPECT_EQ(view.findChild<TicketSlip*>(QStringLiteral("picSlip_0"))->content().top.value(0),
              QStringLiteral("NGÂN HÀNG QUVEL"));

    const QString keep = qEnvironmentVariable("QC_HALL_PICTURES");
    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        // Everything fits a maximised window on that screen (a panel and the title bar take ~60 pixels).
        const QSize window = screen - QSize(0, 60);
        EXPECT_LE(view.minimumSizeHint().width(), window.width());
        EXPECT_LE(view.minimumSizeHint().height(), window.height());
        view.resize(window);
        view.refresh();
        // The event loop would lay the window out again before it is painted; here it is done by hand.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            view.layout()->activate();
        }
        const QImage picture = view.grab().toImage();
        EXPECT_EQ(picture.size(), window);
        // At both sizes at least two whole slips are in sight.
        int whole = 0;
        for (auto* slip : view.findChildren<TicketSlip*>())
            if (slip->isVisible() && slip->visibleRegion().boundingRect().size() == slip->size())
                ++whole;
        EXPECT_GE(whole, 2) << screen.width();
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            picture.save(QDir(keep).filePath(
                QStringLiteral("hall-%1x%2.png").arg(screen.width()).arg(screen.height())));
        }
    }
}

} // namespace

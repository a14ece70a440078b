// The events about a ticket name it in the web API by its id, "ticket"; the others carry none.
#include "web/EventJson.h"

#include <gtest/gtest.h>

TEST(EventJson, EveryEventAboutATicketCarriesItsId)
{
    const std::vector<std::pair<HallEvent, const char*>> kinds{
        {HallEvent::ticketIssued(255, 1, "0003", 2, 71), "ticket_issued"},
        {HallEvent::ticketPrinted(254, "0003", true, 71), "ticket_printed"},
        {HallEvent::ticketPrinted(254, "0003", false, 71), "ticket_cut_short"},
        {HallEvent::numberCalled(2, "0003", 1, 3, 71), "call"},
        {HallEvent::callRepeated(2, "0003", 71), "call_repeated"},
        {HallEvent::numberTransferred(2, 3, "0003", 71), "number_transferred"},
        {HallEvent::numberFinished(3, "0003", 40, 71), "number_finished"},
    };
    for (const auto& [event, name] : kinds) {
        const QJsonObject o = EventJson::toJson(event);
        EXPECT_EQ(o.value("type").toString(), name);
        EXPECT_EQ(o.value("ticket").toInteger(), 71) << name;
    }
    // No ticket known (a test call), or an event about no ticket: no member at all.
    EXPECT_FALSE(EventJson::toJson(HallEvent::numberCalled(2, "0099", 0, 1)).contains("ticket"));
    EXPECT_FALSE(EventJson::toJson(HallEvent::counterAsked(2)).contains("ticket"));
}

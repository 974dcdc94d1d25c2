/*
 * Builds a list's rows by calling the row template for each record. A picture's bytes go to the
 * session's publishPicture, and the row carries its result, or null when the row has no picture.
 */
#include "ui/data_list.h"

#include "db/query.h"
#include "ui/screen.h"
#include "ui/session.h"

namespace ui {

nlohmann::json DataList::buildRows() {
    const db::Query& q = data();
    nlohmann::json rows = nlohmann::json::array();
    for (int r = 0; q.active() && r < q.recordCount(); ++r) {
        ListRow row = template_(q, r);
        nlohmann::json picture = nullptr;
        if (!row.picture.empty())
            picture = screen().session().publishPicture(std::move(row.picture));
        rows.push_back({{"title", row.title}, {"lines", row.lines}, {"picture", picture}});
    }
    return rows;
}

}  // namespace ui

#include "ui/data_list.h"

#include "db/query.h"
#include "ui/screen.h"
#include "ui/session.h"

namespace ui {

DataList::DataList(Container& parent, std::string name, db::Query& data, RowTemplate rowTemplate)
    : Control(parent, std::move(name), "list"), data_(data), template_(std::move(rowTemplate)) {
    on("row", [] {});  // a touched row moves the dataset even where no handler listens
    set("rows", nlohmann::json::array());
    set("current", -1);
    set("rowsVersion", "0");
}

bool DataList::touch(int row, const std::string& rowsVersion) {
    refresh();
    if (rowsVersion != props_.value("rowsVersion", "") || row < 0 || row >= data_.recordCount())
        return false;
    data_.moveTo(row);
    refresh();
    return true;
}

void DataList::refresh() {
    if (data_.version() == seen_) return;
    seen_ = data_.version();
    nlohmann::json rows = nlohmann::json::array();
    for (int r = 0; data_.active() && r < data_.recordCount(); ++r) {
        ListRow row = template_(data_, r);
        nlohmann::json picture = nullptr;
        if (!row.picture.empty()) picture = screen().session().publishPicture(std::move(row.picture));
        rows.push_back({{"title", row.title}, {"lines", row.lines}, {"picture", picture}});
    }
    if (props_["rows"] != rows) {
        set("rows", std::move(rows));
        set("rowsVersion", std::to_string(++rowsVersion_));
    }
    set("current", data_.active() ? data_.recNo() : -1);
}

}  // namespace ui

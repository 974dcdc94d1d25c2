/*
 * Keeps a view's rows, rowsVersion and current row in step with its dataset. refresh rebuilds the
 * rows only when the dataset's version has moved, and touch moves the dataset only to rows the
 * browser still shows.
 */
#include "ui/dataset_view.h"

#include "db/query.h"

namespace ui {

DatasetView::DatasetView(Container& parent, std::string name, std::string kind, db::Query& data)
    : Control(parent, std::move(name), std::move(kind)), data_(data) {
    set("rows", nlohmann::json::array());
    set("current", -1);
    set("rowsVersion", "0");
    on("row", [] {});  // a touched row moves the dataset even where no handler listens
}

bool DatasetView::touch(int row, const std::string& rowsVersion) {
    refresh();
    // Refreshing first means a tap on rows that have since been replaced fails the rowsVersion
    // check.
    if (rowsVersion != props_.value("rowsVersion", "") || row < 0 || row >= data_.recordCount())
        return false;
    data_.moveTo(row);
    refresh();
    return true;
}

void DatasetView::refresh() {
    if (data_.version() == seen_) return;
    seen_ = data_.version();
    nlohmann::json rows = buildRows();
    // rowsVersion grows only when the rebuilt rows really differ, so a version change that leaves
    // the rows as they were does not make pending taps stale.
    if (props_["rows"] != rows) {
        set("rows", std::move(rows));
        set("rowsVersion", std::to_string(++rowsVersion_));
    }
    set("current", data_.active() ? data_.recNo() : -1);
}

}  // namespace ui

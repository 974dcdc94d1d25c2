#include "ui/data_grid.h"

#include "db/query.h"
#include "numbers/format.h"

namespace ui {

namespace {
bool isNumber(db::Kind k) {
    return k == db::Kind::Integer || k == db::Kind::Float || k == db::Kind::Decimal;
}
}  // namespace

std::string cellText(const db::Query& q, int row, int field) {
    const db::Value& v = q.valueAt(row, field);
    const db::FieldDef& f = q.fields()[field];
    if (v.isNull()) return {};
    if (!f.displayFormat.empty() && isNumber(v.kind())) {
        if (v.kind() == db::Kind::Float) return numbers::formatAmount(v.asFloat(), f.displayFormat);
        db::Decimal d = v.asDecimal();
        return numbers::formatDecimal(d.scaled, d.scale, f.displayFormat);
    }
    if (v.kind() == db::Kind::Bytes) return {};
    return v.asString();
}

DataGrid::DataGrid(Container& parent, std::string name, db::Query& data)
    : Control(parent, std::move(name), "grid"), data_(data) {
    on("row", [] {});  // a touched row moves the dataset even where no handler listens
    set("rows", nlohmann::json::array());
    set("current", -1);
    set("rowsVersion", "0");
}

void DataGrid::setColumns(std::vector<Column> columns) {
    columns_ = std::move(columns);
    seen_ = ~std::uint64_t{0};
}

bool DataGrid::touch(int row, const std::string& rowsVersion) {
    refresh();
    if (rowsVersion != props_.value("rowsVersion", "") || row < 0 || row >= data_.recordCount())
        return false;
    data_.moveTo(row);
    refresh();
    return true;
}

void DataGrid::refresh() {
    if (data_.version() == seen_) return;
    seen_ = data_.version();
    nlohmann::json cols = nlohmann::json::array();
    nlohmann::json rows = nlohmann::json::array();
    std::vector<int> index;
    for (const auto& c : columns_) {
        int f = data_.active() ? data_.fieldIndex(c.field) : -1;
        index.push_back(f);
        std::string title = c.title;
        std::string align = c.align;
        if (f >= 0) {
            const db::FieldDef& def = data_.fields()[f];
            if (title.empty()) title = def.label.empty() ? def.name : def.label;
            if (align.empty()) align = isNumber(def.kind) ? "right" : "left";
        }
        cols.push_back({{"field", c.field}, {"title", title.empty() ? c.field : title},
                        {"width", c.width}, {"align", align.empty() ? "left" : align}});
    }
    for (int r = 0; data_.active() && r < data_.recordCount(); ++r) {
        nlohmann::json cells = nlohmann::json::array();
        for (int f : index) cells.push_back(f >= 0 ? cellText(data_, r, f) : std::string());
        rows.push_back(std::move(cells));
    }
    set("columns", std::move(cols));
    if (props_["rows"] != rows) {
        set("rows", std::move(rows));
        set("rowsVersion", std::to_string(++rowsVersion_));
    }
    set("current", data_.active() ? data_.recNo() : -1);
}

}  // namespace ui

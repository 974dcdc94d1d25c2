/*
 * Turns a dataset's records into a grid's headers and cells. buildRows resolves each configured
 * column to a field index once, publishes the headers through the "columns" property and returns
 * one array of cell strings per record. setColumns swaps the column list and calls redraw, so the
 * next refresh builds the rows again.
 */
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
    // A display pattern is used only for numbers. Integers go through asDecimal like decimals, so
    // every number that is not a float is formatted from its scaled digits and scale.
    if (!f.displayFormat.empty() && isNumber(v.kind())) {
        if (v.kind() == db::Kind::Float) return numbers::formatAmount(v.asFloat(), f.displayFormat);
        db::Decimal d = v.asDecimal();
        return numbers::formatDecimal(d.scaled, d.scale, f.displayFormat);
    }
    if (v.kind() == db::Kind::Bytes) return {};
    return v.asString();
}

void DataGrid::setColumns(std::vector<Column> columns) {
    columns_ = std::move(columns);
    redraw();
}

nlohmann::json DataGrid::buildRows() {
    const db::Query& q = data();
    nlohmann::json cols = nlohmann::json::array();
    std::vector<int> index;
    for (const auto& c : columns_) {
        // -1 marks a column whose field the query lacks, or any column while the query is closed.
        // Such a column keeps its header and gets empty cells.
        int f = q.active() ? q.fieldIndex(c.field) : -1;
        index.push_back(f);
        std::string title = c.title;
        std::string align = c.align;
        if (f >= 0) {
            const db::FieldDef& def = q.fields()[f];
            if (title.empty()) title = def.label.empty() ? def.name : def.label;
            if (align.empty()) align = isNumber(def.kind) ? "right" : "left";
        }
        cols.push_back({{"field", c.field},
                        {"title", title.empty() ? c.field : title},
                        {"width", c.width},
                        {"align", align.empty() ? "left" : align}});
    }
    set("columns", std::move(cols));

    nlohmann::json rows = nlohmann::json::array();
    for (int r = 0; q.active() && r < q.recordCount(); ++r) {
        nlohmann::json cells = nlohmann::json::array();
        for (int f : index) cells.push_back(f >= 0 ? cellText(q, r, f) : std::string());
        rows.push_back(std::move(cells));
    }
    return rows;
}

}  // namespace ui

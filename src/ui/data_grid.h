#pragma once
// A grid of a dataset's rows: the rows the browser sees are the dataset's, and touching a
// row moves the dataset's current row.

#include <string>
#include <vector>

#include "ui/control.h"

namespace db {
class Query;
}

namespace ui {

// How a dataset value is written in a cell: the field's display pattern where it has one.
std::string cellText(const db::Query& q, int row, int field);

class DataGrid : public Control {
public:
    struct Column {
        Column(std::string f, std::string t = {}, int w = 0, std::string a = {})
            : field(std::move(f)), title(std::move(t)), width(w), align(std::move(a)) {}
        std::string field;
        std::string title;  // empty: the field's label, else its name
        int width = 0;      // px; 0: shares the rest
        std::string align;  // "left", "right", "center"; empty: right for numbers
    };
    DataGrid(Container& parent, std::string name, db::Query& data);
    void setColumns(std::vector<Column> columns);
    void onRow(std::function<void()> h) { on("row", std::move(h)); }
    void onDblClick(std::function<void()> h) { on("dblclick", std::move(h)); }

    db::Query& data() const { return data_; }
    // A touched row counts only while the grid still shows the rows the browser saw.
    bool touch(int row, const std::string& rowsVersion);
    void refresh() override;

private:
    db::Query& data_;
    std::vector<Column> columns_;
    std::uint64_t seen_ = ~std::uint64_t{0};
    int rowsVersion_ = 0;
};

}  // namespace ui

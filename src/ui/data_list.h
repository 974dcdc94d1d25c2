#pragma once
// A list of a dataset's rows drawn with a row template: a picture, a title and a few lines
// (the product list with its pictures).

#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"

namespace db {
class Query;
}

namespace ui {

struct ListRow {
    std::string title;
    std::vector<std::string> lines;
    std::string picture;  // the picture's bytes; empty: none
};

class DataList : public Control {
public:
    using RowTemplate = std::function<ListRow(const db::Query&, int row)>;
    DataList(Container& parent, std::string name, db::Query& data, RowTemplate rowTemplate);
    void onRow(std::function<void()> h) { on("row", std::move(h)); }
    void onDblClick(std::function<void()> h) { on("dblclick", std::move(h)); }

    db::Query& data() const { return data_; }
    bool touch(int row, const std::string& rowsVersion);
    void refresh() override;

private:
    db::Query& data_;
    RowTemplate template_;
    std::uint64_t seen_ = ~std::uint64_t{0};
    int rowsVersion_ = 0;
};

}  // namespace ui

#pragma once
// A grid of a dataset's rows, with columns.

#include <string>
#include <vector>

#include "ui/dataset_view.h"

namespace ui {

// How a dataset value is written in a cell: the field's display pattern where it has one.
std::string cellText(const db::Query& q, int row, int field);

class DataGrid : public DatasetView {
  public:
    struct Column {
        Column(std::string f, std::string t = {}, int w = 0, std::string a = {})
            : field(std::move(f)), title(std::move(t)), width(w), align(std::move(a)) {}
        std::string field;
        std::string title;  // empty: the field's label, else its name
        int width = 0;      // px; 0: shares the rest
        std::string align;  // "left", "right", "center"; empty: right for numbers
    };
    DataGrid(Container& parent, std::string name, db::Query& data)
        : DatasetView(parent, std::move(name), "grid", data) {}
    void setColumns(std::vector<Column> columns);

  protected:
    nlohmann::json buildRows() override;

  private:
    std::vector<Column> columns_;
};

}  // namespace ui

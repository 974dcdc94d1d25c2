#pragma once
// A list of a dataset's rows drawn with a row template: a picture, a title and a few lines
// (the product list with its pictures).

#include <functional>
#include <string>
#include <vector>

#include "ui/dataset_view.h"

namespace ui {

struct ListRow {
    std::string title;
    std::vector<std::string> lines;
    std::string picture;  // the picture's bytes; empty: none
};

class DataList : public DatasetView {
  public:
    using RowTemplate = std::function<ListRow(const db::Query&, int row)>;
    DataList(Container& parent, std::string name, db::Query& data, RowTemplate rowTemplate)
        : DatasetView(parent, std::move(name), "list", data), template_(std::move(rowTemplate)) {}

  protected:
    nlohmann::json buildRows() override;

  private:
    RowTemplate template_;
};

}  // namespace ui

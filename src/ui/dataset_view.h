#pragma once
// A control that shows a dataset's rows (grid or list): the rows the browser sees are the
// dataset's, and touching a row moves the dataset's current row.

#include <cstdint>
#include <functional>
#include <string>

#include "ui/control.h"

namespace db {
class Query;
}

namespace ui {

class DatasetView : public Control {
  public:
    DatasetView(Container& parent, std::string name, std::string kind, db::Query& data);
    db::Query& data() const { return data_; }
    void onRow(std::function<void()> h) { on("row", std::move(h)); }
    void onDblClick(std::function<void()> h) { on("dblclick", std::move(h)); }

    // A touched row counts only while the browser still shows the rows it touched.
    bool touch(int row, const std::string& rowsVersion);
    void refresh() override;

  protected:
    // The rows as the browser draws them, built afresh from the dataset.
    virtual nlohmann::json buildRows() = 0;
    // The way rows are drawn changed: build them again at the next answer.
    void redraw() { seen_ = ~std::uint64_t{0}; }

  private:
    db::Query& data_;
    std::uint64_t seen_ = ~std::uint64_t{0};
    int rowsVersion_ = 0;
};

}  // namespace ui

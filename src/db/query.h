#pragma once
// A dataset: a named statement on the session's connection with its rows, a current row,
// and row editing that writes back to one table by its key.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/field_def.h"
#include "db/value.h"

namespace db {

class Query {
  public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Query(Connection& conn, std::string sql = {});

    // How the dataset is declared: where its rows are written, and how its fields show.
    void setUpdateTable(std::string table, std::vector<std::string> keyFields);
    // A new row takes `field` from the generator the moment it is started.
    void setKeyGenerator(std::string field, std::string generator);
    void setFieldLabel(const std::string& field, std::string label);
    void setFieldDisplayFormat(const std::string& field, std::string pattern);
    // Computed and joined fields are never written back.
    void setFieldReadOnly(const std::string& field);

    // The statement. Changing it closes the dataset and forgets the parameters.
    void setSql(std::string sql);
    const std::string& sql() const { return sql_; }
    void setParam(std::string_view name, Value value);

    void open();
    // Insert, update, delete; a RETURNING clause leaves its values as the current row.
    void execSql();
    void close();
    bool active() const { return state_ != State::Inactive; }
    State state() const { return state_; }
    unsigned rowsAffected() const { return affected_; }

    // Rows and the current row.
    bool isEmpty() const { return rows_.empty(); }
    int recordCount() const { return static_cast<int>(rows_.size()); }
    bool eof() const { return eof_; }
    void first();
    void next();
    void last();
    int recNo() const { return current_; }  // 0-based; -1 when there is no row
    void moveTo(int row);
    bool locate(std::string_view field, const Value& value);

    const std::vector<FieldDef>& fields() const { return fields_; }
    int fieldIndex(std::string_view name) const;  // -1 when the dataset has no such field
    const FieldDef& fieldDef(std::string_view name) const;
    // The current row's value (the edit buffer while editing); null on an empty dataset.
    const Value& fieldByName(std::string_view name) const;
    const Value& valueAt(int row, int field) const;

    // Row editing.
    void edit();
    void append();
    void setField(std::string_view name, Value value);
    void post();
    void cancel();

    // Changes whenever the rows or the current row change, for the grids bound to it.
    std::uint64_t version() const { return version_; }

  private:
    struct FieldSetting {
        std::string label, displayFormat;
        bool readOnly = false;
    };
    void requireActive(const char* what) const;
    void load(std::vector<FieldDef> fields, std::vector<std::vector<Value>> rows);
    std::vector<Value> boundParams(const std::vector<std::string>& names) const;
    void postInsert();
    void postUpdate();
    void changed() { ++version_; }

    Connection& conn_;
    std::string sql_;
    std::map<std::string, Value> params_;
    std::string updateTable_;
    std::vector<std::string> keyFields_;
    std::string keyGeneratorField_, keyGenerator_;
    std::map<std::string, FieldSetting> settings_;

    State state_ = State::Inactive;
    std::vector<FieldDef> fields_;
    std::vector<std::vector<Value>> rows_;
    int current_ = -1;
    bool eof_ = true;
    unsigned affected_ = 0;
    std::vector<Value> buffer_;
    std::vector<bool> assigned_;
    std::uint64_t version_ = 0;
};

}  // namespace db

/*
 * Keeps a statement's whole result in memory as rows of Values with a current row. Edited or new
 * rows are written back to one table with generated insert and update statements run through
 * runStatement. open and execSql bind the values set with setParam to the statement's positional
 * parameters, and load then applies each field's label, format and read-only setting. edit and
 * append fill buffer_ and assigned_, setField changes them, and post writes only the assigned
 * columns before copying buffer_ into rows_. Every change of the rows or of the current row bumps
 * version_.
 */
#include "db/query.h"

#include <algorithm>
#include <cctype>

#include "db/error.h"
#include "db/named_params.h"
#include "db/statement.h"

namespace db {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Names come from the database's own metadata; quoting keeps names such as LOCAL working.
std::string quoted(std::string_view name) {
    // Doubling each embedded quote keeps such a name valid: a"b becomes "a""b".
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

bool sameValue(const Value& a, const Value& b) {
    auto numeric = [](const Value& v) {
        return v.kind() == Kind::Integer || v.kind() == Kind::Float || v.kind() == Kind::Decimal;
    };
    if (a.isNull() || b.isNull()) return a.isNull() && b.isNull();
    // Numbers of any kind compare as doubles, so Integer 5 matches Float 5.0. Other kinds compare
    // by their text, and null matches only null.
    if (numeric(a) && numeric(b)) return a.asFloat() == b.asFloat();
    return a.asString() == b.asString();
}

// fieldByName returns this by reference when there is no current row.
const Value kNull;

}  // namespace

Query::Query(Connection& conn, std::string sql) : conn_(conn), sql_(std::move(sql)) {}

void Query::setUpdateTable(std::string table, std::vector<std::string> keyFields) {
    updateTable_ = upper(table);
    keyFields_.clear();
    for (auto& k : keyFields) keyFields_.push_back(upper(k));
}

void Query::setKeyGenerator(std::string field, std::string generator) {
    keyGeneratorField_ = upper(field);
    keyGenerator_ = upper(generator);
}

void Query::setFieldLabel(const std::string& field, std::string label) {
    settings_[upper(field)].label = std::move(label);
}

void Query::setFieldDisplayFormat(const std::string& field, std::string pattern) {
    settings_[upper(field)].displayFormat = std::move(pattern);
}

void Query::setFieldReadOnly(const std::string& field) { settings_[upper(field)].readOnly = true; }

void Query::setSql(std::string sql) {
    close();
    sql_ = std::move(sql);
    params_.clear();
}

void Query::setParam(std::string_view name, Value value) {
    // Names are upper-cased both here and by toPositional, so ":id" and setParam("Id") meet. A
    // parameter never set binds as null in boundParams.
    params_[upper(name)] = std::move(value);
}

std::vector<Value> Query::boundParams(const std::vector<std::string>& names) const {
    std::vector<Value> values;
    values.reserve(names.size());
    for (const auto& n : names) {
        auto it = params_.find(n);
        values.push_back(it == params_.end() ? Value{} : it->second);
    }
    return values;
}

void Query::open() {
    // An open dataset is not run again; close() it first to refresh it.
    if (active()) return;
    PositionalSql p = toPositional(sql_);
    StatementResult r = runStatement(conn_, p.sql, boundParams(p.names));
    load(std::move(r.fields), std::move(r.rows));
}

void Query::execSql() {
    close();
    PositionalSql p = toPositional(sql_);
    StatementResult r = runStatement(conn_, p.sql, boundParams(p.names));
    affected_ = r.affected;
    // Only a RETURNING clause brings columns, so a plain insert or update leaves the dataset
    // closed, with only rowsAffected set.
    if (!r.fields.empty()) load(std::move(r.fields), std::move(r.rows));
}

void Query::load(std::vector<FieldDef> fields, std::vector<std::vector<Value>> rows) {
    fields_ = std::move(fields);
    for (auto& f : fields_) {
        auto it = settings_.find(f.name);
        if (it == settings_.end()) continue;
        f.label = it->second.label;
        f.displayFormat = it->second.displayFormat;
        f.readOnly = it->second.readOnly;
    }
    rows_ = std::move(rows);
    state_ = State::Browse;
    // An empty result opens with no current row and eof set.
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
    changed();
}

void Query::close() {
    if (!active()) return;
    state_ = State::Inactive;
    rows_.clear();
    fields_.clear();
    buffer_.clear();
    assigned_.clear();
    current_ = -1;
    eof_ = true;
    changed();
}

void Query::requireActive(const char* what) const {
    if (!active()) throw Error(std::string("cannot ") + what + ": the dataset is closed");
}

void Query::first() {
    requireActive("move");
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
    changed();
}

void Query::next() {
    requireActive("move");
    // On the last row, next() only sets eof; current_ stays on that row.
    if (current_ + 1 < recordCount())
        ++current_;
    else
        eof_ = true;
    changed();
}

void Query::last() {
    requireActive("move");
    // On an empty dataset this leaves current_ at -1.
    current_ = recordCount() - 1;
    eof_ = rows_.empty();
    changed();
}

void Query::moveTo(int row) {
    requireActive("move");
    if (row < 0 || row >= recordCount())
        throw Error("row " + std::to_string(row) + " does not exist");
    current_ = row;
    eof_ = false;
    changed();
}

bool Query::locate(std::string_view field, const Value& value) {
    requireActive("locate");
    int f = fieldIndex(field);
    if (f < 0) throw Error("Field '" + std::string(field) + "' not found");
    for (int r = 0; r < recordCount(); ++r) {
        // The first matching row becomes current; with no match the position is unchanged.
        if (sameValue(rows_[r][f], value)) {
            moveTo(r);
            return true;
        }
    }
    return false;
}

int Query::fieldIndex(std::string_view name) const {
    std::string n = upper(name);
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == n) return static_cast<int>(i);
    return -1;
}

const FieldDef& Query::fieldDef(std::string_view name) const {
    int f = fieldIndex(name);
    if (f < 0) throw Error("Field '" + std::string(name) + "' not found");
    return fields_[f];
}

const Value& Query::fieldByName(std::string_view name) const {
    int f = fieldIndex(name);
    if (f < 0) throw Error("Field '" + std::string(name) + "' not found");
    // While editing, reads come from the buffer, so a screen sees its own unposted changes.
    if (state_ == State::Edit || state_ == State::Insert) return buffer_[f];
    if (current_ < 0) return kNull;
    return rows_[current_][f];
}

const Value& Query::valueAt(int row, int field) const { return rows_.at(row).at(field); }

void Query::edit() {
    requireActive("edit");
    if (state_ == State::Edit || state_ == State::Insert) return;
    // Editing an empty dataset starts a new row instead.
    if (rows_.empty()) return append();
    buffer_ = rows_[current_];
    assigned_.assign(fields_.size(), false);
    state_ = State::Edit;
}

void Query::append() {
    requireActive("append");
    if (state_ == State::Edit || state_ == State::Insert) cancel();
    buffer_.assign(fields_.size(), Value{});
    assigned_.assign(fields_.size(), false);
    state_ = State::Insert;
    // The generator's value goes in through setField, so it is marked assigned and is sent with
    // the insert.
    if (!keyGenerator_.empty() && fieldIndex(keyGeneratorField_) >= 0) {
        StatementResult r = runStatement(
            conn_, "select gen_id(" + quoted(keyGenerator_) + ", 1) from rdb$database", {});
        setField(keyGeneratorField_, r.rows.at(0).at(0));
    }
}

void Query::setField(std::string_view name, Value value) {
    if (state_ != State::Edit && state_ != State::Insert)
        throw Error("cannot change field '" + std::string(name) + "': not editing a row");
    int f = fieldIndex(name);
    if (f < 0) throw Error("Field '" + std::string(name) + "' not found");
    buffer_[f] = std::move(value);
    assigned_[f] = true;
}

void Query::post() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    // Checked before anything is written, so a dataset with no update table stays in Edit or
    // Insert with its buffer.
    if (updateTable_.empty()) throw Error("this dataset has no table to write its rows to");
    // rows_ changes only after the statement succeeded, so a failed post leaves the rows and the
    // edit buffer as they were.
    if (state_ == State::Insert) {
        postInsert();
        // The new row is kept locally as the buffer holds it; it is not read back from the table.
        rows_.push_back(buffer_);
        current_ = recordCount() - 1;
    } else {
        postUpdate();
        rows_[current_] = buffer_;
    }
    eof_ = false;
    state_ = State::Browse;
    buffer_.clear();
    assigned_.clear();
    changed();
}

void Query::cancel() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    state_ = State::Browse;
    buffer_.clear();
    assigned_.clear();
}

// Only the columns a screen assigned go out; the rest keep what the database holds.
void Query::postInsert() {
    std::string columns, marks;
    std::vector<Value> values;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FieldDef& f = fields_[i];
        // Skips unassigned and read-only columns, and columns whose relation is not the update
        // table, which covers joined and computed ones. If no column is left, the insert uses
        // default values.
        if (!assigned_[i] || f.readOnly || f.relation != updateTable_) continue;
        columns += (columns.empty() ? "" : ", ") + quoted(f.name);
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(buffer_[i]);
    }
    std::string sql =
        "insert into " + quoted(updateTable_) +
        (values.empty() ? " default values" : " (" + columns + ") values (" + marks + ")");
    runStatement(conn_, sql, values);
}

void Query::postUpdate() {
    std::string set, where;
    std::vector<Value> values;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const FieldDef& f = fields_[i];
        if (!assigned_[i] || f.readOnly || f.relation != updateTable_) continue;
        set += (set.empty() ? "" : ", ") + quoted(f.name) + " = ?";
        values.push_back(buffer_[i]);
    }
    // When nothing was assigned there is nothing to write, and no statement runs.
    if (values.empty()) return;
    if (keyFields_.empty()) throw Error("this dataset has no key to find its row by");
    for (const auto& k : keyFields_) {
        int f = fieldIndex(k);
        if (f < 0) throw Error("key field '" + k + "' is not among the dataset's fields");
        where += (where.empty() ? "" : " and ") + quoted(k) + " = ?";
        // Key values come from the stored row, not the buffer, so an edited key still finds the
        // row it started from.
        values.push_back(rows_[current_][f]);
    }
    StatementResult r = runStatement(
        conn_, "update " + quoted(updateTable_) + " set " + set + " where " + where, values);
    // No row matched the old key values.
    if (r.affected == 0)
        throw Error("the row was removed by another user meanwhile; nothing was written");
}

}  // namespace db

#pragma once
// Runs one statement on a connection; the datasets build on it.

#include <string_view>
#include <vector>

#include "db/connection.h"
#include "db/field_def.h"
#include "db/value.h"

namespace db {

struct StatementResult {
    std::vector<FieldDef> fields;
    std::vector<std::vector<Value>> rows;  // a select's rows, or the one row of RETURNING
    unsigned affected = 0;                 // rows inserted, updated or deleted
};

// `sql` uses positional "?" parameters, one value each. Runs in its own read-committed
// transaction committed when it ends, or in the connection's Transaction scope.
StatementResult runStatement(Connection& conn, std::string_view sql,
                             const std::vector<Value>& params);

}  // namespace db

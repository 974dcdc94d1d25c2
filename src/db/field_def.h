#pragma once
#include <string>

#include "db/value.h"

namespace db {

// What a dataset knows of one of its fields: from the statement's metadata, plus the
// label, display pattern and read-only mark that the dataset's declaration gives it.
struct FieldDef {
    std::string name;      // upper case, as Firebird reports it (the alias where one is given)
    std::string relation;  // table the column comes from; empty for a computed column
    Kind kind = Kind::Null;
    int size = 0;   // characters of a text field
    int scale = 0;  // decimals of an exact decimal
    bool nullable = true;
    std::string label;
    std::string displayFormat;
    bool readOnly = false;
};

}  // namespace db

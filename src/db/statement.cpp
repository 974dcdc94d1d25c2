/*
 * Runs one SQL statement through Firebird's OO API and returns its columns, rows and affected
 * count as FieldDefs and Values. runStatement chooses the transactions, prepares the statement and
 * calls run. run rebuilds the input metadata so that each parameter travels in its own Value kind,
 * and fills the input buffer with putParam. It then reads each fetched row with readColumn,
 * against output metadata that describeColumns has turned into FieldDefs. Blob parameters and
 * columns go through writeBlob and readBlob in the statement's own transaction. finish ends each
 * transaction the runner started itself, committing on success and rolling back otherwise.
 */
#include "db/statement.h"

#include <cstring>
#include <string>

#include "db/firebird_api.h"
#include "db/text_encoding.h"

namespace db {

using namespace Firebird;

namespace {

constexpr unsigned kCharsetNone = 0;
constexpr unsigned kCharsetOctets = 1;
constexpr unsigned kCharsetUtf8 = 4;
// Text longer than this many bytes goes as a blob when the column is one; shorter text goes as
// VARCHAR and the engine converts it.
constexpr unsigned kMaxVarchar = 32765;
// The size of one blob segment, used both for the read buffer and as the largest piece passed to
// putSegment.
constexpr unsigned kSegment = 32768;

// Holds one reference to a Firebird interface for the length of a call.
template <typename T>
class Ref {
  public:
    // The pointer is released when the Ref goes out of scope, unless take() gave it up first.
    explicit Ref(T* p = nullptr) : p_(p) {}
    ~Ref() {
        if (p_) p_->release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // Gives up the pointer without releasing it. It follows each successful close(), which in
    // Firebird's interface already releases the object.
    T* take() { return std::exchange(p_, nullptr); }
    void reset() {
        if (p_) std::exchange(p_, nullptr)->release();
    }

  private:
    T* p_;
};

// The bytes the engine reserves per character in a charset, used to turn a column's byte length
// back into characters. Unknown charsets count as one byte.
int bytesPerChar(unsigned charset) {
    switch (charset) {
        case 3:
            return 3;  // UNICODE_FSS
        case kCharsetUtf8:
            return 4;  // UTF8
        case 5:
        case 6:
        case 44:
        case 56:
        case 57:
        case 64:
        case 67:
        case 68:
            return 2;
        default:
            return 1;
    }
}

Kind kindOf(unsigned type, int scale, int subType, unsigned charset) {
    switch (type) {
        case SQL_TEXT:
        case SQL_VARYING:
            // Text in OCTETS is raw bytes.
            return charset == kCharsetOctets ? Kind::Bytes : Kind::Text;
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            // A negative scale marks an exact decimal stored as a scaled integer, such as
            // NUMERIC(9,2) with scale -2.
            return scale < 0 ? Kind::Decimal : Kind::Integer;
        case SQL_FLOAT:
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            return Kind::Float;
        case SQL_TYPE_DATE:
            return Kind::Date;
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP:
            // A TIME column becomes a Timestamp whose date part is left empty.
            return Kind::Timestamp;
        case SQL_BOOLEAN:
            // readColumn turns a boolean into 0 or 1.
            return Kind::Integer;
        case SQL_BLOB:
            // Blob subtype 1 is text; every other subtype is bytes.
            return subType == 1 ? Kind::Text : Kind::Bytes;
        case SQL_NULL:
            return Kind::Null;
        default:
            throw Error("column type " + std::to_string(type) + " is not supported");
    }
}

Date decodeDate(ISC_DATE d) {
    unsigned y, m, day;
    fb::util()->decodeDate(d, &y, &m, &day);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(day)};
}

std::string readBlob(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, ISC_QUAD id) {
    Ref<IBlob> blob(att->openBlob(st, tra, &id, 0, nullptr));
    std::string data;
    char buf[kSegment];
    for (;;) {
        unsigned got = 0;
        // getSegment reports RESULT_NO_DATA at the end; any other result appends the bytes it
        // delivered, including a partial segment.
        int rc = blob->getSegment(st, sizeof buf, buf, &got);
        if (rc == IStatus::RESULT_NO_DATA) break;
        data.append(buf, got);
    }
    blob->close(st);
    blob.take();
    return data;
}

ISC_QUAD writeBlob(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra,
                   const std::string& data) {
    // The engine writes the new blob's id here, and putParam copies it into the parameter slot.
    ISC_QUAD id{};
    Ref<IBlob> blob(att->createBlob(st, tra, &id, 0, nullptr));
    // For example, 70000 bytes go as segments of 32768, 32768 and 4464.
    for (std::size_t pos = 0; pos < data.size(); pos += kSegment) {
        auto len = static_cast<unsigned>(std::min<std::size_t>(kSegment, data.size() - pos));
        blob->putSegment(st, len, data.data() + pos);
    }
    blob->close(st);
    blob.take();
    return id;
}

// Each value goes over in its own kind; the engine converts it to the column's.
void describeParam(ThrowStatusWrapper* st, IMetadataBuilder* b, unsigned i, unsigned original,
                   const Value& v) {
    auto set = [&](unsigned type, unsigned length, int scale = 0) {
        b->setType(st, i, type);
        b->setLength(st, i, length);
        b->setScale(st, i, scale);
    };
    switch (v.kind()) {
        // A null keeps the type the statement declared; putParam sets only its null flag.
        case Kind::Null:
            break;
        case Kind::Integer:
            set(SQL_INT64, 8);
            break;
        case Kind::Float:
            set(SQL_DOUBLE, 8);
            break;
        case Kind::Decimal:
            set(SQL_INT64, 8, -v.asDecimal().scale);
            break;
        case Kind::Date:
            set(SQL_TYPE_DATE, 4);
            break;
        case Kind::Timestamp:
            set(SQL_TIMESTAMP, 8);
            break;
        case Kind::Text:
        case Kind::Bytes: {
            bool binary = v.kind() == Kind::Bytes;
            // Text goes as a blob only into a blob column, and only when it is binary or longer
            // than kMaxVarchar. Otherwise it goes as VARCHAR in UTF8 or OCTETS.
            if (original == SQL_BLOB && (binary || v.bytes().size() > kMaxVarchar)) {
                set(SQL_BLOB, 8);
                b->setSubType(st, i, binary ? 0 : 1);
                break;
            }
            set(SQL_VARYING, std::max<unsigned>(1, static_cast<unsigned>(v.bytes().size())));
            b->setCharSet(st, i, binary ? kCharsetOctets : kCharsetUtf8);
            break;
        }
    }
}

void putParam(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, IMessageMetadata* m,
              unsigned i, const Value& v, unsigned char* buf) {
    auto* data = buf + m->getOffset(st, i);
    auto* nullFlag = reinterpret_cast<short*>(buf + m->getNullOffset(st, i));
    *nullFlag = v.isNull() ? -1 : 0;
    switch (v.kind()) {
        case Kind::Null:
            break;
        case Kind::Integer: {
            ISC_INT64 n = v.asInteger();
            std::memcpy(data, &n, sizeof n);
            break;
        }
        case Kind::Float: {
            double d = v.asFloat();
            std::memcpy(data, &d, sizeof d);
            break;
        }
        case Kind::Decimal: {
            // The scaled integer goes out as is: a Decimal with scaled 1234 and scale 2 (12.34) is
            // sent as 1234, with scale -2 in the metadata.
            ISC_INT64 n = v.asDecimal().scaled;
            std::memcpy(data, &n, sizeof n);
            break;
        }
        case Kind::Date: {
            Date d = v.asDate();
            ISC_DATE x = fb::util()->encodeDate(d.year, d.month, d.day);
            std::memcpy(data, &x, sizeof x);
            break;
        }
        case Kind::Timestamp: {
            Timestamp t = v.asTimestamp();
            ISC_TIMESTAMP x{fb::util()->encodeDate(t.date.year, t.date.month, t.date.day),
                            fb::util()->encodeTime(t.hour, t.minute, t.second, t.fraction)};
            std::memcpy(data, &x, sizeof x);
            break;
        }
        case Kind::Text:
        case Kind::Bytes: {
            const std::string& s = v.bytes();
            // The type is read from the rebuilt metadata, so it matches what describeParam chose
            // for this value.
            if (m->getType(st, i) == SQL_BLOB) {
                ISC_QUAD id = writeBlob(st, att, tra, s);
                std::memcpy(data, &id, sizeof id);
            } else {
                auto len = static_cast<ISC_USHORT>(s.size());
                // A VARCHAR is laid out as a 2-byte length followed by the bytes, which fit
                // because describeParam sized the field to them.
                std::memcpy(data, &len, sizeof len);
                std::memcpy(data + sizeof len, s.data(), s.size());
            }
            break;
        }
    }
}

std::vector<FieldDef> describeColumns(ThrowStatusWrapper* st, IMessageMetadata* m) {
    std::vector<FieldDef> fields;
    unsigned n = m->getCount(st);
    for (unsigned i = 0; i < n; ++i) {
        FieldDef f;
        f.name = m->getAlias(st, i);
        // An empty alias falls back to the column's field name.
        if (f.name.empty()) f.name = m->getField(st, i);
        // Two columns of one name: the second answers as NAME_1, as datasets do.
        for (int k = 1;; ++k) {
            bool taken = false;
            for (const auto& other : fields) taken = taken || other.name == f.name;
            if (!taken) break;
            // Suffixes count up until one is free: a third column aliased AMOUNT becomes AMOUNT_2,
            // since AMOUNT_1 is taken.
            f.name = std::string(m->getAlias(st, i)) + "_" + std::to_string(k);
        }
        f.relation = m->getRelation(st, i);
        unsigned type = m->getType(st, i);
        unsigned charset = m->getCharSet(st, i) & 0xFF;  // the collation rides above
        // Stored as a positive count of decimals: a metadata scale of -2 gives f.scale 2, and
        // kindOf is passed the original -2.
        f.scale = -m->getScale(st, i);
        f.kind = kindOf(type, -f.scale, m->getSubType(st, i), charset);
        if (type == SQL_TEXT || type == SQL_VARYING)
            f.size = static_cast<int>(m->getLength(st, i)) / bytesPerChar(charset);
        f.nullable = m->isNullable(st, i);
        fields.push_back(std::move(f));
    }
    return fields;
}

Value readColumn(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, IMessageMetadata* m,
                 unsigned i, const unsigned char* buf) {
    // A nonzero null flag means SQL NULL, returned as an empty Value.
    if (*reinterpret_cast<const short*>(buf + m->getNullOffset(st, i))) return {};
    const unsigned char* data = buf + m->getOffset(st, i);
    unsigned type = m->getType(st, i);
    unsigned charset = m->getCharSet(st, i) & 0xFF;
    int scale = m->getScale(st, i);
    auto integer = [&](ISC_INT64 n) -> Value {
        // For example, 1234 with scale -2 becomes a Decimal of 12.34.
        if (scale < 0) return Decimal{n, -scale};
        return n;
    };
    switch (type) {
        case SQL_TEXT: {
            std::string s(reinterpret_cast<const char*>(data), m->getLength(st, i));
            if (charset == kCharsetOctets) return Bytes{std::move(s)};
            // Fixed-length text comes padded with blanks.
            s.erase(s.find_last_not_of(' ') + 1);
            return toUtf8(s);
        }
        case SQL_VARYING: {
            ISC_USHORT len;
            std::memcpy(&len, data, sizeof len);
            std::string s(reinterpret_cast<const char*>(data + sizeof len), len);
            if (charset == kCharsetOctets) return Bytes{std::move(s)};
            return toUtf8(s);
        }
        case SQL_SHORT: {
            ISC_SHORT n;
            std::memcpy(&n, data, sizeof n);
            return integer(n);
        }
        case SQL_LONG: {
            ISC_LONG n;
            std::memcpy(&n, data, sizeof n);
            return integer(n);
        }
        case SQL_INT64: {
            ISC_INT64 n;
            std::memcpy(&n, data, sizeof n);
            return integer(n);
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, data, sizeof f);
            return static_cast<double>(f);
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, data, sizeof d);
            return d;
        }
        case SQL_BOOLEAN:
            return std::int64_t{*data ? 1 : 0};
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, data, sizeof d);
            return decodeDate(d);
        }
        case SQL_TYPE_TIME:
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP t{};
            if (type == SQL_TIMESTAMP)
                std::memcpy(&t, data, sizeof t);
            else
                std::memcpy(&t.timestamp_time, data, sizeof t.timestamp_time);
            unsigned h, mi, s, frac;
            // For a TIME the date half of t stays zeroed, and the Timestamp gets an empty Date.
            fb::util()->decodeTime(t.timestamp_time, &h, &mi, &s, &frac);
            Timestamp ts{type == SQL_TIMESTAMP ? decodeDate(t.timestamp_date) : Date{},
                         static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s),
                         static_cast<int>(frac)};
            return ts;
        }
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, data, sizeof id);
            // The blob is read in the statement's transaction while its row is being taken.
            std::string bytes = readBlob(st, att, tra, id);
            if (m->getSubType(st, i) == 1) return toUtf8(bytes);
            return Bytes{std::move(bytes)};
        }
        default:
            throw Error("column type " + std::to_string(type) + " is not supported");
    }
}

bool isSelect(ThrowStatusWrapper* st, IStatement* stmt) {
    unsigned type = stmt->getType(st);
    // Only these statement types return rows through a cursor; every other type goes through
    // execute.
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

StatementResult run(ThrowStatusWrapper* st, IAttachment* att, ITransaction* tra, IStatement* stmt,
                    const std::vector<Value>& params) {
    StatementResult result;
    Ref<IMessageMetadata> declared(stmt->getInputMetadata(st));
    unsigned count = declared->getCount(st);
    // The count must match the placeholders exactly. toPositional yields one name per occurrence,
    // so a name used twice is bound twice.
    if (count != params.size())
        throw Error("statement expects " + std::to_string(count) + " parameters, got " +
                    std::to_string(params.size()));
    // The builder starts from the declared metadata, and describeParam overrides each slot with
    // the type of that slot's Value.
    Ref<IMetadataBuilder> builder(declared->getBuilder(st));
    for (unsigned i = 0; i < count; ++i)
        describeParam(st, builder.get(), i, declared->getType(st, i), params[i]);
    Ref<IMessageMetadata> in(builder->getMetadata(st));
    // Sized by the rebuilt metadata and zero-filled.
    std::vector<unsigned char> inBuf(in->getMessageLength(st));
    for (unsigned i = 0; i < count; ++i)
        putParam(st, att, tra, in.get(), i, params[i], inBuf.data());

    Ref<IMessageMetadata> out(stmt->getOutputMetadata(st));
    result.fields = describeColumns(st, out.get());
    std::vector<unsigned char> outBuf(out->getMessageLength(st));
    auto takeRow = [&] {
        std::vector<Value> row;
        row.reserve(result.fields.size());
        for (unsigned i = 0; i < result.fields.size(); ++i)
            row.push_back(readColumn(st, att, tra, out.get(), i, outBuf.data()));
        result.rows.push_back(std::move(row));
    };

    if (isSelect(st, stmt)) {
        Ref<IResultSet> rs(stmt->openCursor(st, tra, in.get(), inBuf.data(), out.get(), 0));
        while (rs->fetchNext(st, outBuf.data()) == IStatus::RESULT_OK) takeRow();
        rs->close(st);
        rs.take();
    } else {
        // A write statement with output columns has a RETURNING clause and yields exactly one row.
        bool returns = !result.fields.empty();
        stmt->execute(st, tra, in.get(), inBuf.data(), returns ? out.get() : nullptr,
                      returns ? outBuf.data() : nullptr);
        if (returns) takeRow();
        result.affected = static_cast<unsigned>(stmt->getAffectedRecords(st));
    }
    return result;
}

// Ends a transaction the statement runner started: committed, or rolled back when it fails
// or the statement did; nothing of a failed statement stays half-written.
void finish(ThrowStatusWrapper* st, ITransaction*& tra, bool commit) {
    if (!tra) return;
    // Cleared first, so a later finish on the same variable does nothing, as in runStatement's
    // catch after a failed commit.
    ITransaction* t = std::exchange(tra, nullptr);
    try {
        // A successful commit returns here; the rollback below runs only when commit is false.
        if (commit) return t->commit(st);
    } catch (...) {
        try {
            t->rollback(st);
        } catch (...) {
            // If the rollback fails too, the reference is just dropped, and the commit's error is
            // rethrown.
            t->release();
        }
        throw;
    }
    try {
        t->rollback(st);
    } catch (...) {
        t->release();
    }
}

}  // namespace

StatementResult runStatement(Connection& conn, std::string_view sql,
                             const std::vector<Value>& params) {
    IAttachment* att = conn.attachment();
    // Inside a Transaction scope the statement runs in the scope's transaction, and nothing here
    // commits or rolls it back.
    ITransaction* scope = conn.scopeTransaction();
    return fb::guarded([&] {
        fb::Status st;
        // Reads run in a read-only transaction; only a write starts a read/write one.
        ITransaction* reading = nullptr;
        ITransaction* writing = nullptr;
        try {
            // Without a scope, a read-only transaction serves for the prepare and for selects.
            if (!scope) reading = fb::startTransaction(&st, att, fb::Access::ReadOnly);
            ITransaction* prepareIn = scope ? scope : reading;
            Ref<IStatement> stmt(att->prepare(&st, prepareIn, static_cast<unsigned>(sql.size()),
                                              sql.data(), SQL_DIALECT_V6,
                                              IStatement::PREPARE_PREFETCH_METADATA));
            ITransaction* tra = prepareIn;
            if (!scope && !isSelect(&st, stmt.get()))
                tra = writing = fb::startTransaction(&st, att, fb::Access::ReadWrite);
            StatementResult result = run(&st, att, tra, stmt.get(), params);
            stmt.reset();
            // The write is committed before the read-only transaction ends. If that commit throws,
            // the catch below rolls back whatever is still open.
            finish(&st, writing, true);
            finish(&st, reading, true);
            return result;
        } catch (...) {
            // finish with false rolls back, and skips any pointer that an earlier finish already
            // cleared.
            finish(&st, writing, false);
            finish(&st, reading, false);
            throw;
        }
    });
}

}  // namespace db

/*
 * Turns one statement into the engine's text in a single pass from left to right, without parsing
 * SQL in full. rewrite() runs a Rewriter, whose step() looks at the next character and hands
 * quoted texts, numbers, words and placeholders to their own readers. These share one read
 * position, one growing output and a few flags, so what one leaves behind steers the next: LIKE
 * prepares the suffix of its pattern, and a clause word ends the binding of literals. A top-level
 * ORDER BY has its terms rewritten by order_term(), and the rest is copied to the end.
 */
#include "core/catalog_sql.h"

#include <QRegularExpression>

#include "core/catalog/errors.h"

namespace core::sql {

namespace {

bool is_ident_char(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

bool is_name_column(const QString& name) {
    return name.compare(u"song_name", Qt::CaseInsensitive) == 0 ||
           name.compare(u"singer_name", Qt::CaseInsensitive) == 0;
}

// One term of an ORDER BY list, rewritten for the engine.
QString order_term(const QString& term, const Options& options, bool& names) {
    // Only a plain column, with or without a table prefix, matches; COALESCE(song_name, '') does
    // not. The groups keep blanks, prefix, name, direction and NULLS part separate, so that only
    // the name is replaced: on SQLite with keys " s.song_name DESC" becomes " s.song_name_key
    // DESC".
    static const QRegularExpression kColumn(
        QStringLiteral(R"(^(\s*)((?:\w+\.)?)(\w+)(\s+(?:ASC|DESC))?(\s+NULLS\s+(?:FIRST|LAST))?(\s*)$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kDirection(QStringLiteral(R"(\s(ASC|DESC)\s*$)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kNulls(QStringLiteral(R"(\sNULLS\s+(FIRST|LAST)\s*$)"),
                                           QRegularExpression::CaseInsensitiveOption);
    QString out = term;
    const QRegularExpressionMatch column = kColumn.match(term);
    if (column.hasMatch() && is_name_column(column.captured(3))) {
        names = true;
        QString name = column.captured(2) + column.captured(3);
        if (options.dialect == Dialect::Sqlite && options.names == NameOrder::Keys)
            name += QStringLiteral("_key");
        if (options.dialect == Dialect::Sqlite && options.names == NameOrder::Collation)
            name += QStringLiteral(" COLLATE stroke");
        out = column.captured(1) + name + column.captured(4) + column.captured(5) + column.captured(6);
    }
    // A term that states its own NULLS order is left alone; one without a direction counts as
    // ascending, the SQL default.
    if (options.dialect == Dialect::Postgres && !kNulls.match(out).hasMatch()) {
        // SQLite holds NULL smaller than any value; PostgreSQL larger.
        const QRegularExpressionMatch direction = kDirection.match(out);
        const bool descending = direction.hasMatch() && direction.captured(1).toUpper() == u"DESC";
        // The words go in before the trailing blanks, which keep the term apart from a LIMIT after
        // it: "song_num DESC " becomes "song_num DESC NULLS LAST ".
        qsizetype end = out.size();
        while (end > 0 && out[end - 1].isSpace()) --end;
        out.insert(end, descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"));
    }
    return out;
}

// Reads one statement once: run() moves the result out, so an object serves a single call. The
// statement and the values are held by reference and must outlive it.
class Rewriter {
  public:
    Rewriter(const QString& sql, const Options& options, const QVariantList& values)
        : sql_(sql), n_(sql.size()), options_(options), given_(values) {
        out_.text.reserve(sql.size() + 16);
    }

    Statement run() {
        while (i_ < n_) step();
        // Compared only once the whole text is read, so that the message can give both numbers;
        // too few and too many values are both refused.
        if (used_ != given_.size()) {
            throw CatalogError(QStringLiteral("the statement has %1 placeholders for %2 values")
                                   .arg(used_)
                                   .arg(given_.size())
                                   .toStdString());
        }
        return std::move(out_);
    }

  private:
    // The value is stored before its number is written, so the first is $1. Values must be added
    // in the order of the text, because SQLite's "?" takes them by position.
    void placeholder(const QVariant& value) {
        out_.values.push_back(value);
        if (options_.dialect == Dialect::Sqlite) {
            out_.text += u'?';
        } else {
            out_.text += u'$' + QString::number(out_.values.size());
        }
    }

    // A "?" of the caller's: the next of the caller's values.
    void given_value() {
        if (used_ < given_.size()) {
            placeholder(given_[used_]);
        } else {
            out_.text += u'?';  // counted, and reported once the statement is read
        }
        ++used_;
    }

    qsizetype skip_blanks(qsizetype at) const {
        while (at < n_ && sql_[at].isSpace()) ++at;
        return at;
    }

    QString word_at(qsizetype at) const {
        qsizetype end = at;
        while (end < n_ && is_ident_char(sql_[end])) ++end;
        return sql_.mid(at, end - at);
    }

    // After a LIKE pattern on PostgreSQL: fold ASCII letters only, and no escape character.
    void finish_like() {
        // Does nothing unless word() has announced a LIKE pattern. On PostgreSQL LIKE 'a%' ends as
        // ILIKE $1 COLLATE "C" ESCAPE ''; when the statement names its own ESCAPE, only the
        // collation is added.
        if (!like_pending_) return;
        like_pending_ = false;
        out_.text += QStringLiteral(" COLLATE \"C\"");
        const qsizetype next = skip_blanks(i_);
        if (word_at(next).compare(u"ESCAPE", Qt::CaseInsensitive) != 0)
            out_.text += QStringLiteral(" ESCAPE ''");
    }

    void step() {
        const QChar c = sql_[i_];
        if (c == u'\'') {
            quoted_text();
        } else if (c == u'?') {
            parameter();
        } else if (c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = sql_.indexOf(close, i_ + 1);
            if (j < 0) j = n_ - 1;
            if (options_.dialect == Dialect::Postgres && c != u'"') {
                out_.text += u'"' + sql_.mid(i_ + 1, j - i_ - 1) + u'"';
            } else {
                out_.text += sql_.mid(i_, j - i_ + 1);
            }
            i_ = j + 1;
            like_pending_ = false;
        } else if (c.isDigit() && (i_ == 0 || (!is_ident_char(sql_[i_ - 1]) && sql_[i_ - 1] != u'.'))) {
            number();
        } else if (is_ident_char(c)) {
            word();
        } else {
            // Counts parentheses outside quotes only; word() needs the depth to tell a top-level
            // ORDER BY from one in a subquery.
            if (c == u'(') ++depth_;
            if (c == u')') --depth_;
            if (!c.isSpace()) like_pending_ = false;
            out_.text += c;
            ++i_;
        }
    }

    void quoted_text() {
        QString value;
        qsizetype j = i_ + 1;
        bool closed = false;
        while (j < n_) {
            if (sql_[j] == u'\'') {
                // A doubled quote stands for one: 'it''s' is bound as it's, whereas a literal left
                // in place keeps its own spelling.
                if (j + 1 < n_ && sql_[j + 1] == u'\'') {
                    value += u'\'';
                    j += 2;
                    continue;
                }
                closed = true;
                break;
            }
            value += sql_[j++];
        }
        if (!closed) {  // leave a broken literal to the engine, which reports it
            out_.text += sql_.mid(i_);
            i_ = n_;
            return;
        }
        // Asked before the value is written, because ordering_before() looks at the end of the
        // output. A LIKE pattern is left out, since finish_like() adds its own collation.
        const bool ordered = options_.dialect == Dialect::Postgres && !like_pending_ && ordering_before();
        if (binding()) {
            placeholder(value);
        } else {
            out_.text += sql_.mid(i_, j + 1 - i_);
        }
        // Moved on first: ordering_after() and finish_like() look from i_ for what follows the
        // literal.
        i_ = j + 1;
        if (ordered || (options_.dialect == Dialect::Postgres && !like_pending_ && ordering_after())) {
            // SQLite orders texts by their character codes; a title or name column on PostgreSQL has
            // the stroke collation, under which "<" would bound another range.
            out_.text += QStringLiteral(" COLLATE \"C\"");
        }
        finish_like();
    }

    void parameter() {
        const bool ordered = options_.dialect == Dialect::Postgres && !like_pending_ && ordering_before();
        given_value();
        ++i_;
        if (ordered || (options_.dialect == Dialect::Postgres && !like_pending_ && ordering_after()))
            out_.text += QStringLiteral(" COLLATE \"C\"");
        finish_like();
    }

    // An ordering comparison ("<", "<=", ">", ">=", not "<>") was written just before the value.
    bool ordering_before() const {
        qsizetype k = out_.text.size() - 1;
        while (k >= 0 && out_.text[k].isSpace()) --k;
        if (k < 0) return false;
        // "<=" and ">=" count, "=" and "!=" do not; the next line tells a real ">" from the end of
        // "<>".
        if (out_.text[k] == u'=') return k > 0 && (out_.text[k - 1] == u'<' || out_.text[k - 1] == u'>');
        if (out_.text[k] == u'>') return !(k > 0 && out_.text[k - 1] == u'<');
        return out_.text[k] == u'<';
    }

    // An ordering comparison follows the value at i_.
    bool ordering_after() const {
        const qsizetype k = skip_blanks(i_);
        if (k >= n_ || (sql_[k] != u'<' && sql_[k] != u'>')) return false;
        return !(sql_[k] == u'<' && k + 1 < n_ && sql_[k + 1] == u'>');
    }

    void number() {
        qsizetype j = i_;
        while (j < n_ && sql_[j].isDigit()) ++j;
        bool real = false;
        if (j + 1 < n_ && sql_[j] == u'.' && sql_[j + 1].isDigit()) {
            real = true;
            ++j;
            while (j < n_ && sql_[j].isDigit()) ++j;
        }
        const QString digits = sql_.mid(i_, j - i_);
        const bool plain = !(j < n_ && (is_ident_char(sql_[j]) || sql_[j] == u'.'));  // not 1e5, 1.x
        // PostgreSQL would take an unknown-typed real for the integer column it is compared with.
        const bool bind = binding() && plain && !(real && options_.dialect == Dialect::Postgres);
        bool ok = false;
        // Digits too many for 64 bits leave ok false, and the number stays in the text as written.
        const QVariant value = real ? QVariant(digits.toDouble(&ok)) : QVariant(digits.toLongLong(&ok));
        if (!bind || !ok) {
            out_.text += digits;
        } else if (options_.dialect == Dialect::Postgres && out_.text.endsWith(u'-') && unary_minus()) {
            // A negative number is one value: "-$1" of an unknown-typed value has no operator.
            out_.text.chop(1);
            // Only whole numbers get here, since reals are not bound on PostgreSQL: "= -5" becomes
            // "= $1" with the value -5, while "a -5" stays a subtraction, "a -$1".
            placeholder(-value.toLongLong());
        } else {
            placeholder(value);
        }
        i_ = j;
        finish_like();
    }

    // The "-" just written stands before a number as its sign, not as a subtraction.
    bool unary_minus() const {
        // Starts one character before the minus itself and skips blanks; a comparison sign, an
        // opening parenthesis or a comma makes it a sign, as does having nothing before it.
        for (qsizetype k = out_.text.size() - 2; k >= 0; --k) {
            const QChar before = out_.text[k];
            if (before.isSpace()) continue;
            return QStringLiteral("=<>(,").contains(before);
        }
        return true;
    }

    void word() {
        qsizetype j = i_;
        while (j < n_ && is_ident_char(sql_[j])) ++j;
        const QString word = sql_.mid(i_, j - i_);
        i_ = j;
        like_pending_ = false;
        if (word.compare(u"ORDER", Qt::CaseInsensitive) == 0) {
            const qsizetype by = skip_blanks(i_);
            // Only depth 0 counts: the ORDER BY of a subquery or window goes on through step() and
            // still stops the binding of literals by way of kStopWords.
            if (depth_ == 0 && word_at(by).compare(u"BY", Qt::CaseInsensitive) == 0) {
                out_.text += word + sql_.mid(i_, by + 2 - i_);
                i_ = by + 2;
                stopped_ = true;
                order_list();
                return;
            }
        }
        static const QStringList kStopWords = {QStringLiteral("GROUP"), QStringLiteral("HAVING"),
                                               QStringLiteral("ORDER"), QStringLiteral("LIMIT")};
        // Not set back at a closing parenthesis, so a LIMIT in a subquery also keeps the literals
        // after it in place.
        if (kStopWords.contains(word, Qt::CaseInsensitive)) stopped_ = true;
        if (options_.dialect == Dialect::Postgres && word.compare(u"LIKE", Qt::CaseInsensitive) == 0) {
            out_.text += QStringLiteral("ILIKE");
            const qsizetype next = skip_blanks(i_);
            // Raised only when the pattern itself follows, so that no suffix lands on a later
            // value.
            like_pending_ = next < n_ && (sql_[next] == u'\'' || sql_[next] == u'?' || sql_[next].isDigit());
            return;
        }
        out_.text += word;
    }

    // The terms of a top-level ORDER BY, up to LIMIT, OFFSET, a semicolon or the end.
    void order_list() {
        int depth = 0;
        qsizetype start = i_;
        auto flush = [&](qsizetype end) {
            out_.text += order_term(sql_.mid(start, end - start), options_, out_.orders_by_name);
        };
        while (i_ < n_) {
            const QChar c = sql_[i_];
            if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
                const QChar close = c == u'[' ? QChar(u']') : c;
                const qsizetype j = sql_.indexOf(close, i_ + 1);
                i_ = j < 0 ? n_ : j + 1;
                continue;
            }
            if (c == u'(') ++depth;
            if (c == u')') {
                if (depth == 0) break;
                --depth;
            }
            // Commas inside parentheses belong to a function call: "COALESCE(a, b), c" is two
            // terms.
            if (depth == 0 && c == u',') {
                flush(i_);
                out_.text += u',';
                start = ++i_;
                continue;
            }
            if (depth == 0 && c == u';') break;
            if (is_ident_char(c) && (i_ == 0 || !is_ident_char(sql_[i_ - 1]))) {
                // Whole words are compared and stepped over, so a column such as song_limit does
                // not end the list.
                const QString w = word_at(i_);
                if (depth == 0 && (w.compare(u"LIMIT", Qt::CaseInsensitive) == 0 ||
                                   w.compare(u"OFFSET", Qt::CaseInsensitive) == 0)) {
                    break;
                }
                i_ += w.size();
                continue;
            }
            ++i_;
        }
        flush(i_);
        tail();
    }

    // What follows the ORDER BY list (LIMIT, OFFSET): as written, the caller's placeholders numbered.
    void tail() {
        while (i_ < n_) {
            const QChar c = sql_[i_];
            // Text in quotes is copied whole, so that a "?" in it takes no value. A doubled quote
            // reads as two texts side by side, which gives the same output.
            if (c == u'\'' || c == u'"' || c == u'[' || c == u'`') {
                const QChar close = c == u'[' ? QChar(u']') : c;
                const qsizetype j = sql_.indexOf(close, i_ + 1);
                const qsizetype end = j < 0 ? n_ : j + 1;
                out_.text += sql_.mid(i_, end - i_);
                i_ = end;
            } else if (c == u'?') {
                given_value();
                ++i_;
            } else {
                out_.text += c;
                ++i_;
            }
        }
    }

    bool binding() const { return options_.bind && !stopped_; }

    const QString& sql_;
    const qsizetype n_;
    const Options options_;
    const QVariantList& given_;  // the caller's values, for its "?" placeholders
    qsizetype used_ = 0;         // the caller's placeholders met so far
    Statement out_;
    // The next character to read; each reader has to move it on, or run() would not end.
    qsizetype i_ = 0;
    int depth_ = 0;
    bool stopped_ = false;       // past GROUP BY, HAVING, ORDER BY or LIMIT: values stay in place
    bool like_pending_ = false;  // a PostgreSQL LIKE pattern comes next
};

}  // namespace

Statement rewrite(const QString& sql, const Options& options, const QVariantList& values) {
    return Rewriter(sql, options, values).run();
}

bool is_sort_key_column(const QString& name) {
    // These are the names order_term() builds by adding "_key"; the two have to agree.
    return name.compare(u"song_name_key", Qt::CaseInsensitive) == 0 ||
           name.compare(u"singer_name_key", Qt::CaseInsensitive) == 0;
}

}  // namespace core::sql

#include "filter_expression.h"

#include "field_value.h"

#include <utility>

namespace veldrin {

namespace {

enum class Op { Eq, Ne, Lt, Gt, Le, Ge };

struct PatternElem {
    enum Kind : quint8 { Lit, One, Many } kind;
    QChar ch;
};

struct Operand {
    bool isField = false;
    QString name;     // field name as written
    int index = -1;   // bound field
    FieldType type = FieldType::Text;
    QVariant literal; // QString, double, bool or null
    QVariant bound;   // literal read as the compared field's kind
};

enum class TokKind { End, Ident, Bracket, String, Number, LParen, RParen, Comma, Minus, Oper };

struct Token {
    TokKind kind = TokKind::End;
    QString text;
    int pos = 0;
};

} // namespace

struct FilterExpression::Node {
    enum Kind { And, Or, Not, Compare, IsNull, Like, In, BoolField };
    Kind kind = Compare;
    std::unique_ptr<Node> a, b;
    Operand left, right;
    Op op = Op::Eq;
    bool negate = false;
    QVector<Operand> list;
    FieldType cmpType = FieldType::Text;
    QVector<PatternElem> pattern;
};

namespace {

using Node = FilterExpression::Node;

[[noreturn]] void fail(const QString &text, int pos, const QString &what)
{
    throw DatasetError(QStringLiteral("篩選條件錯誤：%1（第 %2 個字）：%3").arg(what).arg(pos + 1).arg(text));
}

bool isIdentChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c.isSurrogate() || c == u'$' || c == u'#';
}

QVector<Token> tokenize(const QString &s)
{
    QVector<Token> out;
    const int n = int(s.size());
    int i = 0;
    while (true) {
        while (i < n && s[i].isSpace())
            ++i;
        Token t;
        t.pos = i;
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        const QChar c = s[i];
        if (c == u'\'') {
            QString lit;
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == u'\'') {
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        lit += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                lit += s[i++];
            }
            if (!closed)
                fail(s, t.pos, QStringLiteral("引號沒有結束"));
            t.kind = TokKind::String;
            t.text = lit;
        } else if (c == u'[' || c == u'"') {
            const QChar close = c == u'[' ? QChar(u']') : QChar(u'"');
            const int end = int(s.indexOf(close, i + 1));
            if (end < 0)
                fail(s, t.pos, QStringLiteral("欄位名稱沒有結束"));
            t.kind = TokKind::Bracket;
            t.text = s.mid(i + 1, end - i - 1).trimmed();
            if (t.text.isEmpty())
                fail(s, t.pos, QStringLiteral("欄位名稱是空的"));
            i = end + 1;
        } else if (c.isDigit() && c.unicode() < 128) {
            int j = i;
            while (j < n && s[j].unicode() < 128 && s[j].isDigit())
                ++j;
            if (j < n && s[j] == u'.') {
                ++j;
                while (j < n && s[j].unicode() < 128 && s[j].isDigit())
                    ++j;
            }
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-'))
                    ++k;
                if (k < n && s[k].unicode() < 128 && s[k].isDigit()) {
                    while (k < n && s[k].unicode() < 128 && s[k].isDigit())
                        ++k;
                    j = k;
                }
            }
            if (j < n && isIdentChar(s[j]) && !(s[j].unicode() < 128 && s[j].isDigit())) {
                // a name that starts with digits, e.g. a column called 3C
                while (j < n && isIdentChar(s[j]))
                    ++j;
                t.kind = TokKind::Ident;
            } else {
                t.kind = TokKind::Number;
            }
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == u'.' && i + 1 < n && s[i + 1].isDigit()) {
            int j = i + 1;
            while (j < n && s[j].unicode() < 128 && s[j].isDigit())
                ++j;
            t.kind = TokKind::Number;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (isIdentChar(c)) {
            int j = i;
            while (j < n && isIdentChar(s[j]))
                ++j;
            t.kind = TokKind::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c == u'(') {
            t.kind = TokKind::LParen;
            ++i;
        } else if (c == u')') {
            t.kind = TokKind::RParen;
            ++i;
        } else if (c == u',') {
            t.kind = TokKind::Comma;
            ++i;
        } else if (c == u'-') {
            t.kind = TokKind::Minus;
            ++i;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            const QChar next = i + 1 < n ? s[i + 1] : QChar();
            QString op(c);
            if (next == u'=' || (c == u'<' && next == u'>'))
                op += next;
            if (op == QStringLiteral("!"))
                fail(s, t.pos, QStringLiteral("無法辨識的符號「!」"));
            i += int(op.size());
            if (op == QStringLiteral("=="))
                op = QStringLiteral("=");
            t.kind = TokKind::Oper;
            t.text = op;
        } else {
            fail(s, t.pos, QStringLiteral("無法辨識的符號「%1」").arg(c));
        }
        out.push_back(t);
    }
}

class Parser {
public:
    Parser(const QString &text) : m_text(text), m_toks(tokenize(text)) {}

    std::unique_ptr<Node> parse()
    {
        if (peek().kind == TokKind::End)
            return nullptr;
        auto n = parseOr();
        if (peek().kind != TokKind::End)
            fail(m_text, peek().pos, QStringLiteral("多餘的內容"));
        return n;
    }

private:
    const QString &m_text;
    QVector<Token> m_toks;
    int m_pos = 0;

    const Token &peek() const { return m_toks[m_pos]; }
    Token take() { return m_toks[m_pos < m_toks.size() - 1 ? m_pos++ : m_pos]; }

    bool isKeyword(const Token &t, const char *kw) const
    {
        return t.kind == TokKind::Ident && t.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    bool acceptKeyword(const char *kw)
    {
        if (isKeyword(peek(), kw)) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool isReserved(const Token &t) const
    {
        static const char *const words[] = {"and", "or", "not", "like", "is", "null", "true", "false", "in"};
        for (const char *w : words)
            if (isKeyword(t, w))
                return true;
        return false;
    }

    static std::unique_ptr<Node> join(Node::Kind k, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = k;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto n = parseAnd();
        while (acceptKeyword("or"))
            n = join(Node::Or, std::move(n), parseAnd());
        return n;
    }
    std::unique_ptr<Node> parseAnd()
    {
        auto n = parseNot();
        while (acceptKeyword("and"))
            n = join(Node::And, std::move(n), parseNot());
        return n;
    }
    std::unique_ptr<Node> parseNot()
    {
        if (acceptKeyword("not"))
            return join(Node::Not, parseNot(), nullptr);
        if (peek().kind == TokKind::LParen) {
            ++m_pos;
            auto n = parseOr();
            if (peek().kind != TokKind::RParen)
                fail(m_text, peek().pos, QStringLiteral("缺少右括號"));
            ++m_pos;
            return n;
        }
        return parseCondition();
    }

    Operand parseOperand()
    {
        const Token t = take();
        Operand o;
        switch (t.kind) {
        case TokKind::String:
            o.literal = t.text;
            return o;
        case TokKind::Number:
            o.literal = t.text.toDouble();
            return o;
        case TokKind::Minus: {
            const Token num = take();
            if (num.kind != TokKind::Number)
                fail(m_text, num.pos, QStringLiteral("負號後面應為數字"));
            o.literal = -num.text.toDouble();
            return o;
        }
        case TokKind::Bracket:
            o.isField = true;
            o.name = t.text;
            return o;
        case TokKind::Ident:
            if (isKeyword(t, "true") || isKeyword(t, "false")) {
                o.literal = isKeyword(t, "true");
                return o;
            }
            if (isKeyword(t, "null"))
                return o; // null literal
            if (isReserved(t))
                fail(m_text, t.pos, QStringLiteral("此處不能用「%1」").arg(t.text));
            o.isField = true;
            o.name = t.text;
            return o;
        case TokKind::End:
            fail(m_text, t.pos, QStringLiteral("條件不完整"));
        default:
            fail(m_text, t.pos, QStringLiteral("此處應為欄位或值"));
        }
    }

    std::unique_ptr<Node> parseCondition()
    {
        auto n = std::make_unique<Node>();
        n->left = parseOperand();
        if (acceptKeyword("is")) {
            n->kind = Node::IsNull;
            n->negate = acceptKeyword("not");
            if (!acceptKeyword("null"))
                fail(m_text, peek().pos, QStringLiteral("is 後面應為 null"));
            return n;
        }
        bool negate = false;
        if (isKeyword(peek(), "not")) {
            const Token &next = m_toks[qMin(m_pos + 1, int(m_toks.size()) - 1)];
            if (isKeyword(next, "like") || isKeyword(next, "in")) {
                ++m_pos;
                negate = true;
            }
        }
        if (acceptKeyword("like")) {
            n->kind = Node::Like;
            n->negate = negate;
            const Token &t = peek();
            n->right = parseOperand();
            if (n->right.isField || n->right.literal.typeId() != QMetaType::QString)
                fail(m_text, t.pos, QStringLiteral("like 後面應為引號括住的樣式"));
            return n;
        }
        if (acceptKeyword("in")) {
            n->kind = Node::In;
            n->negate = negate;
            if (peek().kind != TokKind::LParen)
                fail(m_text, peek().pos, QStringLiteral("in 後面應為左括號"));
            ++m_pos;
            while (true) {
                const Token &t = peek();
                Operand o = parseOperand();
                if (o.isField)
                    fail(m_text, t.pos, QStringLiteral("in 的清單只能放值"));
                n->list.push_back(o);
                if (peek().kind == TokKind::Comma) {
                    ++m_pos;
                    continue;
                }
                if (peek().kind != TokKind::RParen)
                    fail(m_text, peek().pos, QStringLiteral("缺少右括號"));
                ++m_pos;
                break;
            }
            return n;
        }
        if (negate)
            fail(m_text, peek().pos, QStringLiteral("not 後面應為 like 或 in"));
        if (peek().kind == TokKind::Oper) {
            const QString op = take().text;
            n->kind = Node::Compare;
            if (op == QStringLiteral("="))
                n->op = Op::Eq;
            else if (op == QStringLiteral("<>") || op == QStringLiteral("!="))
                n->op = Op::Ne;
            else if (op == QStringLiteral("<"))
                n->op = Op::Lt;
            else if (op == QStringLiteral(">"))
                n->op = Op::Gt;
            else if (op == QStringLiteral("<="))
                n->op = Op::Le;
            else
                n->op = Op::Ge;
            n->right = parseOperand();
            return n;
        }
        if (n->left.isField) {
            n->kind = Node::BoolField;
            return n;
        }
        fail(m_text, peek().pos, QStringLiteral("缺少比較運算子"));
    }
};

QVector<PatternElem> compilePattern(const QString &p)
{
    QVector<PatternElem> out;
    out.reserve(p.size());
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == u'\\' && i + 1 < p.size() && (p[i + 1] == u'%' || p[i + 1] == u'_' || p[i + 1] == u'\\')) {
            out.push_back({PatternElem::Lit, p[++i].toCaseFolded()});
        } else if (c == u'%') {
            if (out.isEmpty() || out.last().kind != PatternElem::Many)
                out.push_back({PatternElem::Many, QChar()});
        } else if (c == u'_') {
            out.push_back({PatternElem::One, QChar()});
        } else {
            out.push_back({PatternElem::Lit, c.toCaseFolded()});
        }
    }
    return out;
}

// Length in UTF-16 units of the character at i (a surrogate pair is one character).
inline qsizetype charLen(const QChar *v, qsizetype i, qsizetype n)
{
    return (v[i].isHighSurrogate() && i + 1 < n && v[i + 1].isLowSurrogate()) ? 2 : 1;
}

bool matchPattern(const QString &value, const QVector<PatternElem> &pat)
{
    const QChar *v = value.constData();
    const qsizetype n = value.size();
    const qsizetype m = pat.size();
    qsizetype i = 0;
    qsizetype p = 0;
    qsizetype star = -1;
    qsizetype mark = 0;
    while (i < n) {
        if (p < m) {
            const PatternElem &e = pat[p];
            if (e.kind == PatternElem::Lit && v[i].toCaseFolded() == e.ch) {
                ++i;
                ++p;
                continue;
            }
            if (e.kind == PatternElem::One) {
                i += charLen(v, i, n);
                ++p;
                continue;
            }
            if (e.kind == PatternElem::Many) {
                star = p++;
                mark = i;
                continue;
            }
        }
        if (star >= 0) {
            p = star + 1;
            mark += charLen(v, mark, n);
            i = mark;
            continue;
        }
        return false;
    }
    while (p < m && pat[p].kind == PatternElem::Many)
        ++p;
    return p == m;
}

FieldType literalType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        return FieldType::Double;
    case QMetaType::Bool:
        return FieldType::Bool;
    default:
        return FieldType::Text;
    }
}

void bindOperand(Operand &o, const QVector<FieldDef> &fields, const QString &text)
{
    if (!o.isField)
        return;
    o.index = fieldvalue::indexOf(fields, o.name);
    if (o.index < 0)
        throw DatasetError(QStringLiteral("篩選條件錯誤：找不到欄位 %1：%2").arg(o.name, text));
    o.type = fields[o.index].type;
}

// Reads a literal as the kind it is compared with. Numbers compare as
// doubles whatever the field's width, so "序號 > 1.5" keeps its meaning.
QVariant bindLiteral(const QVariant &lit, FieldType type, const QString &fieldName, const QString &text)
{
    if (lit.isNull())
        return QVariant();
    FieldType as = type;
    if (fieldvalue::isNumeric(type))
        as = FieldType::Double;
    if (fieldvalue::isText(type))
        return lit.typeId() == QMetaType::QString ? lit : QVariant(fieldvalue::text(lit));
    bool ok = true;
    QVariant v = fieldvalue::convert(as, 0, lit, &ok);
    if (!ok || (v.isNull() && !(lit.typeId() == QMetaType::QString && lit.toString().trimmed().isEmpty())))
        throw DatasetError(QStringLiteral("篩選條件錯誤：欄位 %1 不能與「%2」比較：%3")
                               .arg(fieldName, fieldvalue::text(lit), text));
    return v;
}

inline const QVariant &valueOf(const Operand &o, const QVector<QVariant> &row)
{
    return o.isField ? row[o.index] : o.bound;
}

int compareAs(const QVariant &a, const QVariant &b, FieldType type)
{
    if (fieldvalue::isText(type)) {
        const QString *sa = fieldvalue::stringPtr(a);
        const QString *sb = fieldvalue::stringPtr(b);
        if (sa && sb)
            return QString::compare(*sa, *sb, Qt::CaseInsensitive);
        return QString::compare(fieldvalue::text(a), fieldvalue::text(b), Qt::CaseInsensitive);
    }
    if (fieldvalue::isNumeric(type)) {
        bool oka = false;
        bool okb = false;
        const double x = a.toDouble(&oka);
        const double y = b.toDouble(&okb);
        if (oka && okb)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    return fieldvalue::compare(a, b, type);
}

bool evaluate(const Node &n, const QVector<QVariant> &row)
{
    switch (n.kind) {
    case Node::And:
        return evaluate(*n.a, row) && evaluate(*n.b, row);
    case Node::Or:
        return evaluate(*n.a, row) || evaluate(*n.b, row);
    case Node::Not:
        return !evaluate(*n.a, row);
    case Node::IsNull:
        return valueOf(n.left, row).isNull() != n.negate;
    case Node::BoolField: {
        const QVariant &v = valueOf(n.left, row);
        return !v.isNull() && v.toBool();
    }
    case Node::Like: {
        const QVariant &v = valueOf(n.left, row);
        if (v.isNull())
            return n.negate;
        const QString *s = fieldvalue::stringPtr(v);
        const bool m = s ? matchPattern(*s, n.pattern) : matchPattern(fieldvalue::text(v), n.pattern);
        return m != n.negate;
    }
    case Node::In: {
        const QVariant &v = valueOf(n.left, row);
        bool found = false;
        if (!v.isNull()) {
            for (const Operand &o : n.list) {
                if (!o.bound.isNull() && compareAs(v, o.bound, n.cmpType) == 0) {
                    found = true;
                    break;
                }
            }
        }
        return found != n.negate;
    }
    case Node::Compare: {
        const QVariant &a = valueOf(n.left, row);
        const QVariant &b = valueOf(n.right, row);
        const bool an = a.isNull();
        const bool bn = b.isNull();
        if (an || bn) {
            if (n.op == Op::Eq)
                return an && bn;
            if (n.op == Op::Ne)
                return an != bn;
            return false;
        }
        const int c = compareAs(a, b, n.cmpType);
        switch (n.op) {
        case Op::Eq:
            return c == 0;
        case Op::Ne:
            return c != 0;
        case Op::Lt:
            return c < 0;
        case Op::Gt:
            return c > 0;
        case Op::Le:
            return c <= 0;
        case Op::Ge:
            return c >= 0;
        }
    }
    }
    return false;
}

void bindNode(Node &n, const QVector<FieldDef> &fields, const QString &text)
{
    switch (n.kind) {
    case Node::And:
    case Node::Or:
        bindNode(*n.a, fields, text);
        bindNode(*n.b, fields, text);
        return;
    case Node::Not:
        bindNode(*n.a, fields, text);
        return;
    case Node::IsNull:
        bindOperand(n.left, fields, text);
        n.left.bound = n.left.literal;
        return;
    case Node::BoolField:
        bindOperand(n.left, fields, text);
        if (n.left.type != FieldType::Bool)
            throw DatasetError(QStringLiteral("篩選條件錯誤：欄位 %1 不是是非欄位，須寫出比較：%2").arg(n.left.name, text));
        return;
    case Node::Like:
        bindOperand(n.left, fields, text);
        n.left.bound = n.left.literal;
        n.pattern = compilePattern(n.right.literal.toString());
        return;
    case Node::In:
    case Node::Compare: {
        bindOperand(n.left, fields, text);
        if (n.kind == Node::Compare)
            bindOperand(n.right, fields, text);
        const Operand *field = n.left.isField ? &n.left : (n.right.isField ? &n.right : nullptr);
        n.cmpType = field ? field->type : literalType(n.left.literal);
        const QString fname = field ? field->name : QString();
        if (!n.left.isField)
            n.left.bound = bindLiteral(n.left.literal, n.cmpType, fname, text);
        if (n.kind == Node::Compare && !n.right.isField)
            n.right.bound = bindLiteral(n.right.literal, n.cmpType, fname, text);
        for (Operand &o : n.list)
            o.bound = bindLiteral(o.literal, n.cmpType, fname, text);
        return;
    }
    }
}

} // namespace

FilterExpression::FilterExpression(const QString &text) : m_text(text)
{
    Parser p(m_text);
    m_root = p.parse();
}

FilterExpression::~FilterExpression() = default;

bool FilterExpression::isEmpty() const
{
    return m_root == nullptr;
}

QString FilterExpression::text() const
{
    return m_text;
}

void FilterExpression::bind(const QVector<FieldDef> &fields)
{
    if (m_root)
        bindNode(*m_root, fields, m_text);
}

bool FilterExpression::matches(const QVector<QVariant> &row) const
{
    return !m_root || evaluate(*m_root, row);
}

bool FilterExpression::like(const QString &value, const QString &pattern)
{
    return matchPattern(value, compilePattern(pattern));
}

} // namespace veldrin

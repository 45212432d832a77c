#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

namespace kelu::backend
{

// A column callers may name. `type` is the SQL type a bound value is cast to, so that a
// comparison uses the column's own type (and its index) and a malformed value is refused by
// the database instead of silently compared as text.
struct RestColumn {
    QString name;
    QByteArray type;

    bool isJson() const { return type == "jsonb"; }
    bool isArray() const { return type.endsWith("[]"); }
};

struct RestTable {
    QString name;
    QList<RestColumn> columns;

    const RestColumn* column(QStringView name) const;
};

struct RestParameter {
    QString name;
    QByteArray type;
};

// A remote procedure callers may run, with the names of its parameters.
struct RestProcedure {
    QString name;
    QList<RestParameter> parameters;

    const RestParameter* parameter(QStringView name) const;
};

// The fixed whitelist of what the table/procedure API exposes: every table, column and
// procedure name that reaches SQL comes from here, never from the request. Columns not
// listed (secrets such as an invitation's token hash) cannot be selected or filtered on.
class RestSchema
{
public:
    static const RestSchema& standard();

    RestSchema(QList<RestTable> tables, QList<RestProcedure> procedures);

    const RestTable* table(QStringView name) const;
    const RestProcedure* procedure(QStringView name) const;
    const QList<RestTable>& tables() const { return m_tables; }
    const QList<RestProcedure>& procedures() const { return m_procedures; }

private:
    QList<RestTable> m_tables;
    QList<RestProcedure> m_procedures;
};

} // namespace kelu::backend

#pragma once

#include "db/PgPool.h"
#include "rest/RestSchema.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace kelu::backend
{

// One statement ready for PgConnection::exec: whitelisted identifiers in the text, every
// value from the request a bound parameter. It answers one row with one JSON text.
struct RestStatement {
    QByteArray sql;
    QList<PgParam> params;
};

// A request the translator refuses, in the table API's error shape.
struct RestRefusal {
    int status = 400;
    QString code;
    QString message;
};

using RestTranslation = std::variant<RestStatement, RestRefusal>;

// What a path under /rest/v1/ names: one table (/rest/v1/<table>) or one procedure
// (/rest/v1/rpc/<procedure>). `name` points into the path it was read from.
struct RestTarget {
    bool procedure = false;
    QStringView name;
};

// Anything else than those two forms, the bare prefix included, names nothing.
std::optional<RestTarget> restTargetOf(const QString& path);

// A table read in the safe subset of the PostgREST query language:
//   select=col,alias:col,col->key,alias:col->>key   (required; no `*`)
//   col=op.value  with op eq neq gt gte lt lte, is (null|true|false), in.(a,b,"c,d"),
//                 cs.{…} (array columns only); several filters are ANDed
//   order=col[.asc|.desc][.nullsfirst|.nullslast],…   limit=0…10000   offset=n
// The statement answers a JSON array of objects built by PostgreSQL itself.
RestTranslation translateTableRead(const RestSchema& schema, QStringView table,
                                   const QList<std::pair<QString, QString>>& query);

// A remote procedure call with named arguments (a JSON object). Only whitelisted procedures
// and parameter names; every whitelisted parameter must be given.
RestTranslation translateProcedureCall(const RestSchema& schema, QStringView procedure,
                                       const QJsonObject& arguments);

} // namespace kelu::backend
